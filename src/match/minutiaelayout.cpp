/*
 * Decodes the count byte and the three-byte records of a template into Minutia values, and refuses
 * the whole template when its count claims more records than its length holds.
 */
#include "match/minutiaelayout.h"

namespace match {

LayoutStatus decodeLayout(const uint8_t *templ, int length, std::vector<Minutia> &minutiae)
{
    minutiae.clear();
    if (!templ || length < kFirstMinutiaByte)
        return LayoutStatus::TooShort;
    const int count = templ[kCountByte];
    if (count > (length - kFirstMinutiaByte) / kBytesPerMinutia)
        return LayoutStatus::CountBeyondLength;
    minutiae.reserve(size_t(count));
    for (const uint8_t *p = templ + kFirstMinutiaByte, *end = p + count * kBytesPerMinutia; p != end;
         p += kBytesPerMinutia) {
        // Type 3 is reserved and is read as Other.
        const int type = p[2] >> 6;
        minutiae.push_back({p[0], p[1], uint8_t(p[2] & 63u), type == 3 ? MinutiaType::Other : MinutiaType(type)});
    }
    return LayoutStatus::Read;
}

}  // namespace match
