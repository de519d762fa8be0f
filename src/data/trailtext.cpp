#include "data/trailtext.h"

#include "data/tdm.h"
#include "data/trail.h"

#include <QDateTime>
#include <QSqlQuery>

namespace {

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
    const QDateTime t = QDateTime::fromString(stored, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : stored;
}

QStringList data::trailRowTexts(const TrailRow &row, const QHash<QString, QString> &terminalNames)
{
    QString fingers = row.fingers;
    fingers.replace(QLatin1Char(','), QStringLiteral(", "));
    if (row.fingerTo)
        fingers += QStringLiteral(" → ") + QString::number(*row.fingerTo);
    QStringList terminals;
    if (!row.terminals.isEmpty())
        for (const QString &id : row.terminals.split(QLatin1Char(','))) {
            const auto name = terminalNames.constFind(id);
            terminals << (name == terminalNames.cend() ? id : QStringLiteral("%1 (%2)").arg(*name, id));
        }
    return {germanTime(row.localTime),
            germanTime(row.utcTime),
            row.station,
            row.account,
            trailActionText(row.action),
            numberChange(row.pid, row.pidTo),
            fingers,
            terminals.join(QStringLiteral(", ")),
            row.details};
}

QHash<QString, QString> data::readTerminalNames(Tdm &dm)
{
    QHash<QString, QString> names;
    dm.forEachRow(QStringLiteral("select typid, bezeichnung from geraetetree where typ='G'"), {},
                  [&](const QSqlQuery &q) { names.insert(q.value(0).toString(), q.value(1).toString()); });
    return names;
}
