/*
 * Builds the German texts that tell the operator which stored persons already hold a scanned
 * finger. namedHolders turns match hits into holders, looking up each name with personHolding, and
 * the other functions format those holders for the series message, scan details, store-anyway
 * question and search result. holdersAfterColon is shared so that the texts ending in a colon lay
 * out holders the same way.
 */
#include "enrol/duplicateholders.h"

#include "enrol/enrolmentstore.h"

namespace {

// A single holder follows the colon on the same line after a space; two or more start on a new
// line, one per line. An empty list yields just "\n".
QString holdersAfterColon(const std::vector<DuplicateHolder> &holders)
{
    QStringList lines;
    for (const DuplicateHolder &holder : holders)
        lines << enrol::holderText(holder);
    return holders.size() == 1 ? QStringLiteral(" ") + lines.front()
                               : QStringLiteral("\n") + lines.join(QLatin1Char('\n'));
}

}  // namespace

std::vector<DuplicateHolder> enrol::namedHolders(Tdm &dm, const std::vector<match::FingerHit> &hits)
{
    std::vector<DuplicateHolder> holders;
    for (const match::FingerHit &hit : hits)
        holders.push_back({hit.pid, hit.finger, hit.score, enrol::personHolding(dm, hit.pid)});
    return holders;
}

QString enrol::holderText(const DuplicateHolder &holder)
{
    // A number with no fingerid row has no name, so it is marked as having no person entry.
    const QString person = holder.name ? QStringLiteral("Personalid %1, %2").arg(holder.pid).arg(*holder.name)
                                       : QStringLiteral("Personalid %1 (ohne Personeneintrag)").arg(holder.pid);
    return person + QStringLiteral(", Finger %1").arg(holder.finger);
}

QString enrol::storedAlreadyText(const std::vector<DuplicateHolder> &holders)
{
    return QStringLiteral("Dieser Finger ist bereits gespeichert:") + holdersAfterColon(holders);
}

QStringList enrol::detailLines(const std::vector<DuplicateHolder> &holders)
{
    QStringList lines;
    for (const DuplicateHolder &holder : holders)
        lines << QStringLiteral("Bereits gespeichert: ") + holderText(holder);
    return lines;
}

QString enrol::storeAnywayQuestion(const std::vector<FingerDuplicates> &found)
{
    QStringList parts;
    for (const FingerDuplicates &f : found)
        parts << QStringLiteral("Finger %1 ist bereits gespeichert:").arg(f.finger) + holdersAfterColon(f.holders);
    return parts.join(QLatin1Char('\n')) + QStringLiteral("\nTrotzdem speichern ??");
}

QString enrol::notCheckedText(match::ReadStatus status, int dataFormat)
{
    return QStringLiteral("Keine Prüfung auf doppelte Finger: ") + match::readStatusText(status, dataFormat);
}

QString enrol::searchResultText(const std::vector<DuplicateHolder> &holders)
{
    if (holders.empty())
        return QStringLiteral("nicht gefunden");
    // One holder gets a plain heading; with several, the heading gives their count and says the
    // closest comes first.
    return holders.size() == 1 ? QStringLiteral("Dieser Finger ist gespeichert bei:")
                               : QStringLiteral("Dieser Finger ähnelt gespeicherten Fingern von %1 Einträgen, "
                                                "der ähnlichste zuerst:")
                                     .arg(holders.size());
}

QString enrol::uncomparedNote(int unread)
{
    // Zero or a negative count gives an empty string, so nothing is shown below the list.
    if (unread <= 0)
        return QString();
    return unread == 1 ? QStringLiteral("1 gespeicherte Vorlage konnte nicht gelesen werden und wurde nicht "
                                        "verglichen.")
                       : QStringLiteral("%1 gespeicherte Vorlagen konnten nicht gelesen werden und wurden nicht "
                                        "verglichen.")
                             .arg(unread);
}
