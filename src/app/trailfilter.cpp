/*
 * Turns the raw control values into a TrailFilter, or refuses an invalid person number or a date
 * range that starts after it ends. refusal is written on every path, so it must not be null.
 */
#include "app/trailfilter.h"

#include "data/personnelnumber.h"

std::optional<TrailFilter> app::trailFilter(const QString &pidText, bool dated, const QDate &from, const QDate &to,
                                            const QString &action, QString *refusal)
{
    TrailFilter filter;
    if (!pidText.trimmed().isEmpty()) {
        if (!data::isPersonnelNumber(pidText)) {
            *refusal = QStringLiteral("'%1' ist keine gültige Personal-ID").arg(pidText.trimmed());
            return std::nullopt;
        }
        filter.pid = data::personnelNumber(pidText);
    }
    if (dated) {
        // Equal dates pass; only a start after the end is refused.
        if (from > to) {
            *refusal = QStringLiteral("Der Zeitraum beginnt nach seinem Ende (%1 bis %2)")
                           .arg(from.toString(QStringLiteral("dd.MM.yyyy")), to.toString(QStringLiteral("dd.MM.yyyy")));
            return std::nullopt;
        }
        filter.from = from;
        filter.to = to;
    }
    filter.action = action;
    // Cleared on success, so a caller that reuses the string shows no stale reason.
    refusal->clear();
    return filter;
}
