/*
 * Builds and rewrites the nine-byte header of fingerprint templates: eight bytes of person number
 * followed by one finger byte. Scans are stamped into a zeroed full-size buffer or a copy cut to
 * the scan's length, and stored templates are patched in place. It also matches a stored block's
 * length against the known data formats and formats the report line for blocks that fit none.
 */
#include "module/templateheader.h"

#include <algorithm>
#include <cstring>

namespace {

void putPid(uint8_t *header, int32_t pid)
{
    // Widening through int64_t sign-extends, and the loop writes the low byte first: pid 258 gives
    // 02 01 00 00 00 00 00 00, and pid -1 gives eight 0xFF bytes.
    const auto id = uint64_t(int64_t(pid));
    for (int i = 0; i < 8; ++i)
        header[i] = uint8_t(id >> (8 * i));
}

}  // namespace

void module::stampTemplate(const Tscan &scan, int32_t pid, uint8_t (&buffer)[TEMPLATE_SIZE])
{
    std::memset(buffer, 0, sizeof buffer);
    // A negative length copies nothing, and one above TEMPLATE_SIZE copies TEMPLATE_SIZE bytes, so
    // memcpy never reads or writes past the buffer.
    const int length = std::clamp(scan.TemplateLength, 0, int(TEMPLATE_SIZE));
    std::memcpy(buffer, scan.Template, size_t(length));
    putPid(buffer, pid);
    buffer[TEMPLATE_FINGER_BYTE] = uint8_t(scan.FingerNo);
}

QByteArray module::stampedTemplate(const Tscan &scan, int32_t pid)
{
    uint8_t buffer[TEMPLATE_SIZE];
    module::stampTemplate(scan, pid, buffer);
    // The same clamp as in stampTemplate, so a scan shorter than nine bytes comes back with its
    // header cut to that length.
    return QByteArray(reinterpret_cast<const char *>(buffer), std::clamp(scan.TemplateLength, 0, int(TEMPLATE_SIZE)));
}

void module::writeHeaderPid(QByteArray &templ, int32_t pid)
{
    if (templ.size() >= 8)
        putPid(reinterpret_cast<uint8_t *>(templ.data()), pid);
}

void module::writeHeaderFinger(QByteArray &templ, int fingerNo)
{
    if (templ.size() > TEMPLATE_FINGER_BYTE)
        templ[TEMPLATE_FINGER_BYTE] = char(uint8_t(fingerNo));
}

int module::templateLength(int dataType)
{
    switch (dataType) {
    case 0:
        return TEMPLATE_SIZE_FORMAT0;
    case 1:
        return TEMPLATE_SIZE;
    default:
        return -1;
    }
}

int module::storedTemplateFormat(const QVariant &dataType, const QByteArray &fdata)
{
    if (dataType.isNull()) {
        // Format 1 is tried first, so a block whose length fits both formats is read as format 1.
        for (int format : {1, 0})
            if (fdata.size() == module::templateLength(format))
                return format;
        return -1;
    }
    // Read through its text: a number such as 1.4 (which SQLite keeps as it
    // was stored) would otherwise be rounded to 1 and written back as that.
    bool ok = false;
    const int format = dataType.toString().toInt(&ok, 10);
    // An unknown format makes templateLength return -1, which no array size equals, so the result
    // is -1 as well.
    return ok && module::templateLength(format) == fdata.size() ? format : -1;
}

QString module::storedTemplateDescription(int fid, int scanNo, const QVariant &dataType, const QByteArray &fdata)
{
    // For example fid 3, scanNo 2, 216 bytes and Datatype 1 give "Finger 3, Scan 2: 216 Bytes,
    // Datentyp 1". A scanNo of 0 drops the scan part.
    QString text = QStringLiteral("Finger %1").arg(fid);
    if (scanNo > 0)
        text += QStringLiteral(", Scan %1").arg(scanNo);
    return text + QStringLiteral(": %1 Bytes, Datentyp %2")
                      .arg(fdata.size())
                      .arg(dataType.isNull() ? QStringLiteral("leer") : dataType.toString());
}
