/*
 * Builds a simulated site with person by person two captures, of fingers 2 and 7, each stamped
 * with its pid and finger before it is kept.
 */
#include "bench/matcher/simsite.h"

#include <string>

namespace {

constexpr int kFingers[2] = {2, 7};

}  // namespace

std::vector<StoredFinger> generateSite(int count, bool spread)
{
    std::vector<StoredFinger> site;
    site.reserve(size_t(2 * count));
    for (int pid = 1; pid <= count; ++pid) {
        // Odd pids are stored in format 1 and even ones in format 0, e.g. pid 1 in format 1, pid 2
        // in format 0.
        const int format = pid % 2;
        setFormat(format);
        for (int finger : kFingers) {
            Template t = captureFinger("site-" + std::to_string(pid) + "-" + std::to_string(finger),
                                       spread ? spreadQuality(uint64_t(pid) * 16 + uint64_t(finger)) : -1);
            for (int i = 0; i < 8; ++i)
                t[size_t(i)] = uint8_t(uint64_t(int64_t(pid)) >> (8 * i));
            t[8] = uint8_t(finger);
            site.push_back({pid, finger, format, std::move(t)});
        }
    }
    return site;
}
