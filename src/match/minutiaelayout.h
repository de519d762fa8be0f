// The compact minutiae layout the station reads templates in (data format 0,
// after the German minutiae standard DIN V 66400, the ancestor of the compact
// card form of ISO/IEC 19794-2). Templates of other formats are read after
// the module library converted them to it.
//
//   bytes 0-7   personnel number, byte 8 finger number, byte 9 quality
//               (the header every template has; not needed for matching)
//   byte 10     n, the number of minutiae
//   bytes 11..  n records of three bytes, the first at byte 11:
//                 +0  X, +1  Y: the position in units of 0.1 mm from the
//                     image's top left corner, X to the right, Y downwards
//                 +2  bits 7-6 the type: 01 ridge ending, 10 bifurcation,
//                     00 other, 11 reserved (read as other);
//                     bits 5-0 the direction in units of 5.625 degrees (64ths
//                     of a turn), counter-clockwise from the X axis as the
//                     image is seen
//   the rest    not read
//
// A format-0 template has 161 bytes, room for 50 minutiae. The count must fit
// in the bytes the template has: a template whose count claims more is
// damaged and is not read at all, rather than read in part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace match {

constexpr int kCountByte = 10;
constexpr int kFirstMinutiaByte = 11;
constexpr int kBytesPerMinutia = 3;
constexpr int kFormat0Length = 161;

enum class MinutiaType : uint8_t { Other = 0, RidgeEnding = 1, Bifurcation = 2 };

// One minutia as the layout holds it.
struct Minutia
{
    uint8_t x = 0;      // 0.1 mm
    uint8_t y = 0;      // 0.1 mm, downwards
    uint8_t angle = 0;  // 0..63, 5.625 degrees each, counter-clockwise as seen
    MinutiaType type = MinutiaType::Other;

    bool operator==(const Minutia &o) const { return x == o.x && y == o.y && angle == o.angle && type == o.type; }
};

enum class LayoutStatus {
    Read,
    TooShort,           // not even the header and the count
    CountBeyondLength,  // byte 10 claims more records than the bytes hold
};

// Decodes the minutiae of a template in the layout (length bytes); on any
// status but Read, minutiae is left empty.
LayoutStatus decodeLayout(const uint8_t *templ, int length, std::vector<Minutia> &minutiae);

}  // namespace match
