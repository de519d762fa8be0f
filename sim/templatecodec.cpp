/*
 * Converts minutiae lists to and from template bytes in two layouts. The compact layout (format 0)
 * stores tenths of a millimetre and carries a layout mark; the word layout stores pixels and
 * serves any other format. encodeTemplate trims the list to the layout's capacity and writes the
 * header and entries. decodeTemplate picks the layout from the length and the mark.
 * convertToCompact chains the two, and minutiaeKey hashes the stored entries.
 */
#include "sim/templatecodec.h"

#include "sim/random.h"

#include <algorithm>

namespace vxsim {

namespace {

constexpr uint8_t kLayoutMark[3] = {0x56, 0xFF, 0xFF};
constexpr int kCompactCapacity = (kLayoutMarkAt - kHeaderBytes) / kBytesPerMinutia;  // 49

// About 500 dots per inch: one pixel is 0.0508 mm.
constexpr double kTenthMmPerPixel = 0.508;

constexpr uint8_t kCompactEnding = 1, kCompactBifurcation = 2;

bool hasLayoutMark(const uint8_t *templ, int length)
{
    return length >= kCompactLength && std::equal(kLayoutMark, kLayoutMark + 3, templ + kLayoutMarkAt);
}

// The count is the smallest of the count byte, the entries the length can hold and the capacity,
// so a count byte larger than the data never reads past it.
int storedCount(const uint8_t *templ, int length, int capacity)
{
    if (length <= kHeaderBytes)
        return 0;
    return std::min({int(templ[kCountByte]), (length - kHeaderBytes) / kBytesPerMinutia, capacity});
}

void keepNearestCentre(Minutiae &minutiae, size_t capacity)
{
    if (minutiae.size() <= capacity)
        return;
    const double cx = kSensorWidth / 2.0, cy = kSensorHeight / 2.0;
    // Over capacity, the minutiae nearest the sensor centre are kept; the stable sort keeps input
    // order among equal distances.
    std::stable_sort(minutiae.begin(), minutiae.end(), [&](const Minutia &a, const Minutia &b) {
        return std::hypot(a.x - cx, a.y - cy) < std::hypot(b.x - cx, b.y - cy);
    });
    minutiae.resize(capacity);
}

void putCompact(const Minutia &m, uint8_t *p)
{
    // 100 pixels become 51 tenths of a millimetre.
    p[0] = uint8_t(std::clamp<long>(std::lround(m.x * kTenthMmPerPixel), 0, 255));
    p[1] = uint8_t(std::clamp<long>(std::lround(m.y * kTenthMmPerPixel), 0, 255));
    // The pixel axes run with Y downwards, so a direction measured as they run
    // turns clockwise as the image is seen.
    const uint32_t angle = uint32_t(std::lround((2 * M_PI - normaliseDirection(m.dir)) * 64.0 / (2 * M_PI))) & 63u;
    const uint8_t type = m.type == Bifurcation ? kCompactBifurcation : kCompactEnding;
    p[2] = uint8_t(type << 6 | angle);
}

Minutia getCompact(const uint8_t *p)
{
    Minutia m;
    m.x = float(p[0] / kTenthMmPerPixel);
    m.y = float(p[1] / kTenthMmPerPixel);
    // The inverse of the packing above: 48 gives -3 pi/2, which normalises to pi/2.
    m.dir = float(normaliseDirection(-double(p[2] & 63u) * (2 * M_PI / 64.0)));
    // Any type code other than the bifurcation code reads as a ridge ending.
    m.type = (p[2] >> 6) == kCompactBifurcation ? Bifurcation : RidgeEnding;
    return m;
}

void putWord(const Minutia &m, uint8_t *p)
{
    const uint32_t x = uint32_t(std::clamp<long>(std::lround(m.x), 0, 255));
    const uint32_t y = uint32_t(std::clamp<long>(std::lround(m.y), 0, 511));
    const uint32_t d = uint32_t(std::lround(normaliseDirection(m.dir) * 64.0 / (2 * M_PI))) & 63u;
    // Bits 0-7 hold x, 8-16 y, 17-22 the direction in 64 steps counted as stored, and bit 23 the
    // type; the word is written low byte first.
    const uint32_t word = x | (y << 8) | (d << 17) | (uint32_t(m.type & 1) << 23);
    p[0] = uint8_t(word);
    p[1] = uint8_t(word >> 8);
    p[2] = uint8_t(word >> 16);
}

Minutia getWord(const uint8_t *p)
{
    const uint32_t word = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    Minutia m;
    m.x = float(word & 0xFF);
    m.y = float((word >> 8) & 0x1FF);
    m.dir = float(((word >> 17) & 63u) * (2 * M_PI / 64.0));
    m.type = uint8_t((word >> 23) & 1u);
    return m;
}

}  // namespace

int templateLength(int dataFormat)
{
    return dataFormat == 0 ? kCompactLength : kMaxTemplateBytes;
}

int templateCapacity(int dataFormat)
{
    return dataFormat == 0 ? kCompactCapacity : (kMaxTemplateBytes - kHeaderBytes) / kBytesPerMinutia;
}

std::vector<uint8_t> encodeTemplate(int quality, Minutiae minutiae, int dataFormat)
{
    keepNearestCentre(minutiae, size_t(templateCapacity(dataFormat)));
    std::vector<uint8_t> out(size_t(templateLength(dataFormat)), 0);
    out[kQualityByte] = uint8_t(std::clamp(quality, 0, 100));
    // The count is written after trimming, so it equals the number of entries that follow.
    out[kCountByte] = uint8_t(minutiae.size());
    uint8_t *p = out.data() + kHeaderBytes;
    for (const Minutia &m : minutiae) {
        if (dataFormat == 0)
            putCompact(m, p);
        else
            putWord(m, p);
        p += kBytesPerMinutia;
    }
    if (dataFormat == 0)
        std::copy(kLayoutMark, kLayoutMark + 3, out.begin() + kLayoutMarkAt);
    return out;
}

Minutiae decodeTemplate(const uint8_t *templ, int length)
{
    const bool compact = hasLayoutMark(templ, length);
    const int n = storedCount(templ, length, compact ? kCompactCapacity : kMaxTemplateBytes);
    Minutiae result;
    result.reserve(size_t(n));
    const uint8_t *p = templ + kHeaderBytes;
    for (int i = 0; i < n; ++i, p += kBytesPerMinutia)
        result.push_back(compact ? getCompact(p) : getWord(p));
    return result;
}

bool convertToCompact(const uint8_t *templ, int length, std::vector<uint8_t> &out)
{
    if (!templ || length < kHeaderBytes)
        return false;
    out = encodeTemplate(templ[kQualityByte], decodeTemplate(templ, length), 0);
    // The input's header bytes before the count byte replace the freshly written ones.
    std::copy(templ, templ + kCountByte, out.begin());
    return true;
}

uint64_t minutiaeKey(const uint8_t *templ, int length)
{
    const int n = storedCount(templ, length, kMaxTemplateBytes);
    // Only the count byte and the stored entries are hashed, so bytes before the count byte leave
    // the key unchanged.
    return hashBytes(templ + kCountByte, size_t(1 + n * kBytesPerMinutia));
}

}  // namespace vxsim
