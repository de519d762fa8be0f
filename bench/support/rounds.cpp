/*
 * Times benchmark rounds and prints them as table lines. StationTimer brackets the station's side
 * of a figure: start() turns callgrind collection on and starts the clock, and ms() reads the
 * clock and turns collection off, so calls are meant to come in pairs. rounds() gathers one
 * Samples per figure. printHead, printFigure and printAbsolute write the table with column widths
 * that line up with each other.
 */
#include "bench/support/rounds.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define TOGGLE_COLLECT() CALLGRIND_TOGGLE_COLLECT
#else
// The empty do-while keeps "if (...) TOGGLE_COLLECT();" a single statement when the callgrind
// header is absent.
#define TOGGLE_COLLECT()                                                                                               \
    do {                                                                                                               \
    } while (0)
#endif

StationTimer::~StationTimer()
{
    // A timer destroyed between start() and ms() turns collection back off, so the rest of the run
    // is not counted.
    if (m_collecting)
        TOGGLE_COLLECT();
}

void StationTimer::start()
{
    // Callgrind only offers a toggle, so m_collecting tracks its state; a second start() restarts
    // the clock without switching collection off again.
    if (!m_collecting)
        TOGGLE_COLLECT();
    m_collecting = true;
    m_timer.start();
}

double StationTimer::ms()
{
    // The clock is read before the toggle so that the toggle's own cost stays out of the figure.
    const double elapsed = elapsedMs(m_timer);
    if (m_collecting)
        TOGGLE_COLLECT();
    m_collecting = false;
    return elapsed;
}

double Samples::min() const
{
    return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end());
}

double Samples::median() const
{
    if (ms.empty())
        return 0;
    // Sorting a copy keeps ms in the order the rounds ran. With four samples the result is
    // (sorted[1] + sorted[2]) / 2; with five it is sorted[2].
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

Samples rounds(int count, const std::function<double()> &measure)
{
    Samples s;
    for (int i = 0; i < count; ++i)
        s.ms.push_back(measure());
    return s;
}

double loadAverage()
{
    std::ifstream in("/proc/loadavg");
    // -1 remains when the file cannot be opened, for instance off Linux.
    double load = -1;
    in >> load;
    return load;
}

void printHead(int roundCount)
{
    std::printf("%d rounds each; load average %.2f\n", roundCount, loadAverage());
    std::printf("%-44s %18s %18s %7s  %s\n", "figure", "station min/med ms", "baseline min/med", "ratio", "goal");
}

void printFigure(const std::string &figure, const Samples &station, const Samples &baseline, const std::string &goal)
{
    if (baseline.ms.empty()) {
        printAbsolute(figure, station, goal);
        return;
    }
    // A zero baseline median gives a ratio of 0 rather than a division by zero. Example: medians
    // 3.0 and 2.0 print as "1.50x".
    const double ratio = baseline.median() > 0 ? station.median() / baseline.median() : 0;
    std::printf("%-44s %8.2f /%8.2f %8.2f /%8.2f %6.2fx  %s\n", figure.c_str(), station.min(), station.median(),
                baseline.min(), baseline.median(), ratio, goal.c_str());
    // Flushing shows each line as soon as its figure is done, even when stdout is a pipe.
    std::fflush(stdout);
}

void printAbsolute(const std::string &figure, const Samples &station, const std::string &goal)
{
    // The "-" fillers keep the baseline and ratio columns as wide as printHead's.
    std::printf("%-44s %8.2f /%8.2f %18s %7s  %s\n", figure.c_str(), station.min(), station.median(), "-", "-",
                goal.c_str());
    std::fflush(stdout);
}
