// Wall and processor time of a figure's rounds, in milliseconds. The
// processor clock is the caller's choice: the thread's for the matcher alone,
// the process's for the station's check, which works on two threads.
#pragma once

#include "bench/support/rounds.h"

#include <QElapsedTimer>
#include <cstdio>
#include <ctime>

struct Timing
{
    Samples wall, cpu;
};

class Stopwatch
{
public:
    explicit Stopwatch(clockid_t cpuClock) : m_clock(cpuClock), m_cpuStart(seconds(cpuClock)) { m_wall.start(); }
    void stop(Timing &t) const
    {
        t.wall.ms.push_back(elapsedMs(m_wall));
        t.cpu.ms.push_back(1e3 * (seconds(m_clock) - m_cpuStart));
    }

private:
    static double seconds(clockid_t clock)
    {
        timespec t;
        clock_gettime(clock, &t);
        return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
    }
    clockid_t m_clock;
    double m_cpuStart;
    QElapsedTimer m_wall;
};

inline void printTiming(const char *figure, const Timing &t, const char *goal)
{
    std::printf("  %-62s wall %9.2f /%9.2f   cpu %9.2f /%9.2f   %s\n", figure, t.wall.min(), t.wall.median(),
                t.cpu.min(), t.cpu.median(), goal);
    std::fflush(stdout);
}
