// How each dialog colours a finger on the hand picture, read from the finger
// records alone. Colours are 0xRRGGBB values, so that the records' library
// stays free of the toolkit's painting types.
#pragma once

#include "data/bioobjects.h"

#include <cstdint>

namespace FingerColour {
constexpr uint32_t White = 0xFFFFFF;
constexpr uint32_t Yellow = 0xFFFF00;
constexpr uint32_t Green = 0x008000;
constexpr uint32_t Blue = 0x0000FF;
}  // namespace FingerColour

namespace data {
// Enrolment: blue under the pointer, white without scans, green the finger
// ranked first, yellow every other scanned finger.
uint32_t enrolmentColour(const Tfinger &finger, const Tfinger *current);

// Transfer: green a chosen scanned finger, yellow a scanned one not chosen,
// white without scans.
uint32_t transferColour(const Tfinger &finger);

// Change dialog: blue the finger clicked last, yellow a finger that carries a
// stored template, white otherwise.
uint32_t storedFingerColour(const Tfinger &finger, bool stored, const Tfinger *selected);
}  // namespace data
