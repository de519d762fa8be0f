/*
 * Turns a stored template's bytes into a prepared finger for the duplicate check. Format 0 is
 * decoded directly; any other format first goes through the caller's conversion and is then
 * decoded the same way. Every path ends in a ReadTemplate whose status readStatusText turns into a
 * German reason.
 */
#include "match/storedtemplate.h"

#include "match/minutiaelayout.h"

namespace match {

namespace {

ReadTemplate decoded(const QByteArray &bytes)
{
    ReadTemplate result;
    std::vector<Minutia> minutiae;
    // decodeLayout fills minutiae from the compact layout, and any status other than Read counts
    // as Damaged, which leaves the finger empty.
    if (decodeLayout(reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size()), minutiae) !=
        LayoutStatus::Read) {
        result.status = ReadStatus::Damaged;
        return result;
    }
    result.status = ReadStatus::Read;
    result.finger = PreparedFinger(minutiae);
    return result;
}

}  // namespace

ReadTemplate readTemplate(int dataFormat, const QByteArray &bytes, const TemplateConversion &convert)
{
    // A negative format, or format-0 bytes of the wrong size, gives the default ReadTemplate:
    // WrongLength with an empty finger.
    if (dataFormat < 0 || (dataFormat == 0 && bytes.size() != kFormat0Length))
        return {};
    if (dataFormat == 0)
        return decoded(bytes);
    if (!convert)
        return {ReadStatus::NoConversion, {}};
    QByteArray compact;
    if (!convert(dataFormat, bytes, &compact))
        return {ReadStatus::ConversionFailed, {}};
    // The converted bytes go straight to the decoder, because the exact-length check applies only
    // to stored format-0 bytes.
    return decoded(compact);
}

QString readStatusText(ReadStatus status, int dataFormat)
{
    switch (status) {
    case ReadStatus::Read:
        return QString();
    case ReadStatus::WrongLength:
        return QStringLiteral("die Länge passt nicht zum Datentyp");
    case ReadStatus::Damaged:
        return QStringLiteral("die Zahl der Minuzien ist größer, als die Daten fassen");
    case ReadStatus::NoConversion:
        return QStringLiteral("die Modulbibliothek kann das Datenformat %1 nicht umwandeln").arg(dataFormat);
    case ReadStatus::ConversionFailed:
        return QStringLiteral("die Modulbibliothek hat die Umwandlung abgelehnt");
    }
    return QString();
}

}  // namespace match
