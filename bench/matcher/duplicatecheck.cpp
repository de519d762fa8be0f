/*
 * Benchmarks the station's duplicate check for several site sizes. Each size gets a generated site
 * and an index built and timed over several rounds. It then times the search of a new person's two
 * fingers against that index, next to the simulator's own identification among up to 1000 stored
 * templates. For one chosen size it also measures accuracy: strangers' best scores against the
 * index, and the scores of re-enrolled fingers against their real holder and against everyone
 * else, tabulated per security setting. The simulator is opened once before all sizes and closed
 * after them; timings use the thread's CPU clock.
 */
#include "bench/matcher/duplicatecheck.h"

#include "bench/matcher/ratebound.h"
#include "bench/matcher/simcapture.h"
#include "bench/matcher/simprepare.h"
#include "bench/matcher/simsite.h"
#include "bench/matcher/timing.h"
#include "bench/support/rounds.h"
#include "match/fingerindex.h"
#include "match/securitythreshold.h"
#include "sim/vexilmodsim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

// The security setting whose threshold the speed test searches with and whose misses are listed at
// the end.
constexpr int kDefaultSecurity = 60;

// Rebuilds the index from scratch each round so that every round times the same work, and returns
// the last build; each insert prepares the stored bytes again, so preparing is part of the timing.
match::FingerIndex prepareIndex(const std::vector<StoredFinger> &site, int rounds)
{
    Timing timing;
    match::FingerIndex index;
    for (int r = 0; r < rounds; ++r) {
        index.clear();
        const Stopwatch watch(CLOCK_THREAD_CPUTIME_ID);
        for (const StoredFinger &f : site)
            index.insert(f.pid, f.finger, prepare(f.format, f.bytes));
        watch.stop(timing);
    }
    // Bytes per finger divide the index's heap size by its finger count; this needs at least one
    // round, so that the index is not empty here.
    std::printf("  index: %zu fingers, %.0f bytes each in memory\n", index.size(),
                double(index.heapBytes()) / double(index.size()));
    printTiming("preparing the whole index (read, convert, prepare)", timing, "");
    return index;
}

// A new person's two fingers against the index, and the simulator's matcher
// identifying among its store of 1000 templates of the same site, round by
// round; figures per comparison.
void measureSpeed(const match::FingerIndex &index, const std::vector<StoredFinger> &site, int rounds, int sizeTag)
{
    const int threshold = match::duplicateThreshold(kDefaultSecurity);
    const int32_t newPid = 999999;
    setFormat(1);
    const int64_t zero = 0;
    VXMDeleteTemplate(&zero, 0, 0);
    // The simulator's store gets at most the first 1000 site fingers; the simulator's time per
    // comparison below is divided by this count.
    const int stored = int(std::min<size_t>(1000, site.size()));
    for (int i = 0; i < stored; ++i) {
        const StoredFinger &f = site[size_t(i)];
        const int64_t pid = f.pid;
        const auto finger = uint8_t(f.finger);
        const auto length = int32_t(f.bytes.size());
        VXMWriteTemplate(&pid, &finger, f.bytes.data(), &length);
    }

    Timing check, search, simulator;
    for (int r = 0; r < rounds; ++r) {
        // The fingers are captured before the stopwatches start, so capturing stays out of the
        // figures.
        Template fingers[2];
        for (int i = 0; i < 2; ++i) {
            setFormat(i);
            fingers[i] =
                captureFinger("speed-" + std::to_string(sizeTag) + "-" + std::to_string(r) + "-" + std::to_string(i));
        }
        // whole covers preparing both probes and the searches; searching starts later and covers
        // only the searches, so check minus search is the preparation.
        const Stopwatch whole(CLOCK_THREAD_CPUTIME_ID);
        std::vector<match::FingerProbe> probes;
        for (int i = 0; i < 2; ++i)
            probes.emplace_back(prepare(i, fingers[i]));
        const Stopwatch searching(CLOCK_THREAD_CPUTIME_ID);
        size_t hits = 0;
        for (const match::FingerProbe &probe : probes)
            hits += index.search(probe, threshold, newPid).size();
        searching.stop(search);
        whole.stop(check);
        if (hits)
            std::printf("  (round %d: %zu hits)\n", r, hits);

        // The simulator compares its last capture with every stored template.
        captureFinger("speed-" + std::to_string(sizeTag) + "-" + std::to_string(r) + "-0");
        uint8_t score = 0, finger = 0;
        int64_t person = 0;
        const Stopwatch identifying(CLOCK_THREAD_CPUTIME_ID);
        // Only the simulator's identification call is timed; its capture just above falls outside
        // the stopwatch.
        VXMMatchTemplate(1, 0, &score, &person, &finger);
        identifying.stop(simulator);
    }
    // The station compares each of the two probes with every indexed finger.
    const double comparisons = 2.0 * double(index.size());
    char goal[96];
    // The goal depends on the index's finger count: 500 ms up to 50,000 fingers, 2000 ms above
    // that.
    std::snprintf(goal, sizeof goal, "goal <= %s", index.size() <= 50000 ? "500 ms" : "2000 ms");
    printTiming("check of a new person's two fingers, ms", check, goal);
    printTiming("  of it the two searches, ms", search, "");
    printTiming("simulator: one capture against its 1000 stored, ms", simulator, "");
    // Medians are in ms, so multiplying by 1e3 and dividing by the comparisons gives microseconds:
    // a 20 ms search median over 2 x 100,000 fingers is 0.1 us, or 10 million per second.
    const double ours = 1e3 * search.cpu.median() / comparisons, theirs = 1e3 * simulator.cpu.median() / stored;
    std::printf("  per comparison (cpu medians): station %.3f us = %.0f per second on one core (goal >= 100000);"
                " simulator %.1f us; ratio %.0fx (goal >= 50x)\n",
                ours, 1e6 / ours, theirs, theirs / ours);
}

// Taken by value, so sorting leaves the caller's order alone; the index is p times the size,
// capped at the last: with 100 scores, 0.99 picks index 99 (the maximum) and 0.5 picks index 50.
int percentile(std::vector<int> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void measureAccuracy(const match::FingerIndex &index, const std::vector<StoredFinger> &site, int newPersons,
                     bool spread)
{
    // Every score above 0 is kept, so that the figures show how close the
    // strangers came to the threshold.
    const int lowest = 1;
    // The duplicate pick below treats the site as two consecutive entries per person.
    const int persons = int(site.size() / 2);

    // New persons whose fingers are not stored: the best score any stored
    // finger reached against either of their two fingers.
    std::vector<int> strangerBest;
    for (int m = 0; m < newPersons; ++m) {
        int best = 0;
        for (int i = 0; i < 2; ++i) {
            setFormat(i);
            const Template t = captureFinger("stranger-" + std::to_string(m) + "-" + std::to_string(i),
                                             spread ? spreadQuality(uint64_t(m) * 2 + uint64_t(i) + 7777777) : -1);
            // Searching with threshold 1 returns hits above 0; the first hit's score is taken as
            // this finger's best.
            const auto hits = index.search(match::FingerProbe(prepare(i, t)), lowest, 1000000 + m);
            if (!hits.empty())
                best = std::max(best, hits.front().score);
        }
        strangerBest.push_back(best);
    }

    // New persons with one finger of a stored person enrolled again (in the
    // other format): that holder's score, and the best of anybody else.
    std::vector<int> holderScore, otherBest;
    std::vector<std::string> qualities;  // stored/new, of each duplicate
    match::FingerComparer comparer;
    for (int d = 0; d < newPersons; ++d) {
        // Picks person (d * 7919) % persons and finger slot d % 2: for 5000 persons, d = 3 gives
        // person 3757 and site[7515].
        const StoredFinger &f = site[size_t(2 * ((d * 7919) % persons) + d % 2)];
        const int format = 1 - f.format;
        setFormat(format);
        const Template t = captureFinger("site-" + std::to_string(f.pid) + "-" + std::to_string(f.finger),
                                         spread ? spreadQuality(uint64_t(d) + 99999999) : -1);
        const match::FingerProbe probe(prepare(format, t));
        // The holder's score comes from a direct comparison with freshly prepared stored bytes,
        // not from the index search.
        holderScore.push_back(comparer.compare(probe, prepare(f.format, f.bytes)).score);
        qualities.push_back(std::to_string(f.bytes[9]) + "/" + std::to_string(t[9]));
        int other = 0;
        // Hits on the holder's own pid are skipped, so otherBest is the closest any other person
        // came.
        for (const match::FingerHit &hit : index.search(probe, lowest, 2000000 + d))
            if (hit.pid != f.pid)
                other = std::max(other, hit.score);
        otherBest.push_back(other);
    }

    // max_element and min_element are dereferenced without a check; the caller runs this only when
    // newPersons > 0.
    std::printf("  scores: strangers' best stored finger median %d, 99%% %d, max %d; other holders' best for a"
                " duplicate max %d\n",
                percentile(strangerBest, 0.5), percentile(strangerBest, 0.99),
                *std::max_element(strangerBest.begin(), strangerBest.end()),
                *std::max_element(otherBest.begin(), otherBest.end()));
    std::printf("          the real holder's score min %d, 1%% %d, 5%% %d, median %d\n",
                *std::min_element(holderScore.begin(), holderScore.end()), percentile(holderScore, 0.01),
                percentile(holderScore, 0.05), percentile(holderScore, 0.5));
    std::printf("  %8s %9s   %-34s %-34s\n", "security", "threshold", "false alarms (new persons)",
                "missed duplicates");
    for (int security = 0; security <= 100; security += 10) {
        const int threshold = match::duplicateThreshold(security);
        int alarms = 0, misses = 0;
        for (int m = 0; m < newPersons; ++m) {
            // Both kinds of new person can raise a false alarm, so each m adds up to two and the
            // denominator is 2 * newPersons; misses count only the duplicates.
            alarms += strangerBest[size_t(m)] >= threshold ? 1 : 0;
            alarms += otherBest[size_t(m)] >= threshold ? 1 : 0;
            misses += holderScore[size_t(m)] < threshold ? 1 : 0;
        }
        const int checked = 2 * newPersons;
        std::printf("  %8d %9d   %4d of %4d (95%% bound %5.2f%%)      %4d of %4d (95%% bound %5.2f%%)%s\n", security,
                    threshold, alarms, checked, 100 * upperBound(alarms, checked), misses, newPersons,
                    100 * upperBound(misses, newPersons), security == kDefaultSecurity ? "  <- default" : "");
    }
    std::printf("  goal: at most 1 in 100 at every setting; the persons of both kinds count for false alarms\n");
    std::string missed;
    // Lists each duplicate missed at the default threshold with its stored/new quality text and
    // its score.
    for (int d = 0; d < newPersons; ++d)
        if (holderScore[size_t(d)] < match::duplicateThreshold(kDefaultSecurity))
            missed += " " + qualities[size_t(d)] + " (" + std::to_string(holderScore[size_t(d)]) + ")";
    std::printf("  missed at the default setting, quality stored/new (score):%s\n",
                missed.empty() ? " none" : missed.c_str());
}

}  // namespace

int runDuplicateSection(const DuplicateOptions &options)
{
    if (!openSimulator(0)) {
        std::fprintf(stderr, "module did not open\n");
        return 1;
    }
    std::printf("\nThe station's duplicate check (one thread; ms as min / median of the rounds)\n");
    for (int persons : options.persons) {
        std::printf("\n%d persons, two stored fingers each, half in format 0 and half in format 1;"
                    " %d rounds; load average %.2f\n",
                    persons, options.rounds, loadAverage());
        const std::vector<StoredFinger> site = generateSite(persons, options.spreadQuality);
        const match::FingerIndex index = prepareIndex(site, options.prepareRounds);
        measureSpeed(index, site, options.rounds, persons);
        // Accuracy is measured only for the size equal to accuracyPersons, and only when there are
        // new persons to test.
        if (persons == options.accuracyPersons && options.newPersons > 0) {
            std::printf("  accuracy: %d new persons without a stored finger, %d with one finger stored"
                        " before under another number; placements of quality 15..99 %s; load average %.2f\n",
                        options.newPersons, options.newPersons,
                        options.spreadQuality ? "spread evenly" : "as the simulator draws them", loadAverage());
            measureAccuracy(index, site, options.newPersons, options.spreadQuality);
        }
        std::printf("  load average at the end %.2f\n", loadAverage());
    }
    VXMComClose();
    return 0;
}
