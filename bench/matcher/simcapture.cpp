/*
 * Drives the simulated module for the benchmarks: a reset to no finger delay before opening, data
 * format and security switched between captures, and a named virtual finger, at a forced quality
 * or the simulator's own, turned into template bytes.
 */
#include "bench/matcher/simcapture.h"

#include "sim/vexilmodsim.h"

#include <cstdio>
#include <cstdlib>

bool openSimulator(int dataFormat, int security)
{
    VXMSimCommand("RESET");
    VXMSimCommand("DELAY 0");
    return VXMComOpen("SIM") && VXMInit(uint8_t(dataFormat), uint8_t(security), 0, 0);
}

void closeSimulator()
{
    VXMComClose();
}

void setFormat(int dataFormat, int security)
{
    VXMInit(uint8_t(dataFormat), uint8_t(security), 0, 0);
}

int spreadQuality(uint64_t n)
{
    n = (n ^ (n >> 31)) * 0x9E3779B97F4A7C15ull;
    // (n >> 40) % 85 lies in 0..84, so the quality lies in 15..99.
    return 15 + int((n >> 40) % 85);
}

Template captureFinger(const std::string &finger, int quality)
{
    VXMSimCommand(("FINGER " + finger).c_str());
    if (quality >= 0)
        VXMSimCommand(("PLACE " + std::to_string(quality) + " 255").c_str());
    if (!VXMScanFinger(1)) {
        std::fprintf(stderr, "capture failed, error %d\n", VXMGetLastErrorNum());
        std::exit(1);
    }
    Template t(VXM_TEMPLATE_SIZE, 0);
    int32_t length = VXM_TEMPLATE_SIZE;
    if (!VXMGetTemplate(&length, t.data())) {
        std::fprintf(stderr, "template read failed, error %d\n", VXMGetLastErrorNum());
        std::exit(1);
    }
    // The buffer is cut to the length the library wrote back.
    t.resize(size_t(length));
    return t;
}
