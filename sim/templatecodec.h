// The simulator's template layouts.
//
// Both formats share the header: bytes 0-8 are left to the station (person id
// and finger number) and zero when delivered, byte 9 is the scan quality
// 0..100, byte 10 the number n of minutiae. Then n records of 3 bytes.
//
// Format 0 (161 bytes), the compact card layout of the minutiae standard:
//   +0 X, +1 Y  position in 0.1 mm from the image's top left corner, Y downwards
//   +2          bits 7-6 type (01 ridge ending, 10 bifurcation), bits 5-0 the
//               direction in 64ths of a turn, counter-clockwise as the image
//               is seen, from the X axis
// At most 49 minutiae; bytes 158-160 carry the layout mark, which no format-1
// template and no format-0 template of earlier simulator versions can hold
// there (read as one of their words it says y = 511 pixels, off the sensor).
// The module slots take a template without its length, so the mark is what
// tells a format-0 template from the older words.
//
// Format 1 (216 bytes) and the format 0 of earlier simulator versions: n
// little-endian 24-bit words, bits 0-7 x (pixels), 8-16 y (pixels), 17-22
// direction in 64ths of a full turn as the pixel axes run, 23 type
// (1 = bifurcation); at most 68 minutiae in 216 bytes, 50 in 161.
//
// The rest is zero. When more minutiae were found than fit, those nearest the
// sensor's centre are kept.
#pragma once

#include "sim/minutia.h"

#include <cstdint>
#include <vector>

namespace vxsim {

constexpr int kHeaderBytes = 11;
constexpr int kBytesPerMinutia = 3;
constexpr int kQualityByte = 9;
constexpr int kCountByte = 10;
constexpr int kMaxTemplateBytes = 216;
constexpr int kCompactLength = 161;
constexpr int kLayoutMarkAt = 158;

// 161 for format 0, 216 for every other format.
int templateLength(int dataFormat);
// How many minutiae a template of the format holds at most.
int templateCapacity(int dataFormat);

std::vector<uint8_t> encodeTemplate(int quality, Minutiae minutiae, int dataFormat);

// Either layout, told apart by the mark; reads at most length bytes, and a
// count in byte 10 beyond what fits is cut.
Minutiae decodeTemplate(const uint8_t *templ, int length);

// A template of either format as a format-0 template (bytes 0-9 kept); false
// for a template shorter than its header.
bool convertToCompact(const uint8_t *templ, int length, std::vector<uint8_t> &out);

// Identifies the minutiae of a template whatever its bytes 0-8 hold.
uint64_t minutiaeKey(const uint8_t *templ, int length);

}  // namespace vxsim
