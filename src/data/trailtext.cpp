/*
 * Turns a stored trail row into the nine texts that trailHeader names, in the same order. Times
 * are rearranged to day.month.year, the server's login is set beside the reported account, and
 * number and finger changes are written with an arrow. Terminal identifiers are looked up in a map
 * that readTerminalNames fills from the terminal tree; the map is passed in, so one reading serves
 * many rows.
 */
#include "data/trailtext.h"

#include "data/tdm.h"
#include "data/trail.h"

#include <QSqlQuery>

namespace {

// A missing from yields only the arrow part: none and 7 gives " → 7", 5 and none gives "5", and 5
// and 7 gives "5 → 7".
QString numberChange(const std::optional<int32_t> &from, const std::optional<int32_t> &to)
{
    QString text = from ? QString::number(*from) : QString();
    if (to)
        text += QStringLiteral(" → ") + QString::number(*to);
    return text;
}

}  // namespace

QStringList data::trailHeader()
{
    return {QStringLiteral("Zeit"),   QStringLiteral("Zeit (UTC)"), QStringLiteral("Station"),
            QStringLiteral("Konto"),  QStringLiteral("Aktion"),     QStringLiteral("Personal-ID"),
            QStringLiteral("Finger"), QStringLiteral("Geräte"),     QStringLiteral("Einzelheiten")};
}

QString data::germanTime(const QString &stored)
{
    // Rearranged rather than parsed: a page of the list formats hundreds of
    // times, and parsing a date with a format costs more than reading the row.
    static const QString shape = QStringLiteral("0000-00-00 00:00:00");
    // Any other length, such as an empty value or one with fractions of a second, is shown as
    // stored.
    if (stored.size() != shape.size())
        return stored;
    // Each 0 of the shape must face a digit and every other character must match it exactly.
    for (qsizetype i = 0; i < shape.size(); ++i)
        if (shape[i] == QLatin1Char('0') ? !stored[i].isDigit() : stored[i] != shape[i])
            return stored;
    QString german;
    german.reserve(shape.size());
    // Day, month and year are taken by position; mid(10) keeps the space and the time, so the
    // result is as long as the input.
    german += QStringView(stored).mid(8, 2);
    german += QLatin1Char('.');
    german += QStringView(stored).mid(5, 2);
    german += QLatin1Char('.');
    german += QStringView(stored).left(4);
    german += QStringView(stored).mid(10);
    return german;
}

QStringList data::trailRowTexts(const TrailRow &row, const QHash<QString, QString> &terminalNames)
{
    QString fingers = row.fingers;
    fingers.replace(QLatin1Char(','), QStringLiteral(", "));
    if (row.fingerTo)
        fingers += QStringLiteral(" → ") + QString::number(*row.fingerTo);
    QStringList terminals;
    // Guards the split: an empty string would split into one empty identifier.
    if (!row.terminals.isEmpty())
        for (const QString &id : row.terminals.split(QLatin1Char(','))) {
            // An identifier missing from the map shows by itself; a known one shows as name with
            // the identifier in brackets.
            const auto name = terminalNames.constFind(id);
            terminals << (name == terminalNames.cend() ? id : QStringLiteral("%1 (%2)").arg(*name, id));
        }
    return {germanTime(row.localTime), germanTime(row.utcTime), row.station,
            // The server's login role where it stamped one, beside the
            // system account the station reported.
            row.login.isEmpty() ? row.account : QStringLiteral("%1 (%2)").arg(row.login, row.account),
            trailActionText(row.action), numberChange(row.pid, row.pidTo), fingers,
            terminals.join(QStringLiteral(", ")), row.details};
}

QHash<QString, QString> data::readTerminalNames(Tdm &dm)
{
    QHash<QString, QString> names;
    // Only rows of type G are taken; a second row with the same identifier replaces the first
    // one's name.
    dm.forEachRow(QStringLiteral("select typid, bezeichnung from geraetetree where typ='G'"), {},
                  [&](const QSqlQuery &q) { names.insert(q.value(0).toString(), q.value(1).toString()); });
    return names;
}
