// What the "Protokoll" window's filter controls ask for, checked: a person
// number that is a number, a date range whose start is not after its end.
#pragma once

#include "data/trailreading.h"

#include <QDate>
#include <QString>
#include <optional>

namespace app {

// The filter, or none with the reason in refusal (shown in the window
// instead of a list). An empty number text means every person; dated false
// means every day; an empty action code every action.
std::optional<TrailFilter> trailFilter(const QString &pidText, bool dated, const QDate &from, const QDate &to,
                                       const QString &action, QString *refusal);

}  // namespace app
