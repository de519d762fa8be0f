// The hand picture's marks for a list of finger records: one fill per finger
// from the centre of its region, in the list's current order.
#pragma once

#include "data/bioobjects.h"
#include "ui/handpicturebox.h"

#include <QVector>
#include <cstdint>
#include <functional>

using FingerColourRule = std::function<uint32_t(const Tfinger &finger)>;

namespace module {
// With numbered, each finger's number is written 10 pixels below the top of
// its region, 3 pixels left of its centre: white on blue, black otherwise.
QVector<HandMark> fingerMarks(const FingerList &fingers, const FingerColourRule &colourOf, bool numbered = false);
}  // namespace module
