/*
 * Measures the station's duplicate check on simulated fingers and turns the scores into a
 * detection-error trade-off. Genuine scores compare each stored finger of a generated site with a
 * new capture of it in the other format. Impostor scores compare new persons' two fingers with
 * every stored finger. The simulator stays open only while capturing; rates are then computed from
 * the collected scores alone. Each security setting from 0 to 100 in tens is mapped to its
 * threshold, printed with its error counts and bounds, and handed with the scores to detSvg, whose
 * picture goes to the path in the options.
 */
#include "bench/matcher/detcurve.h"

#include "bench/matcher/detpicture.h"
#include "bench/matcher/ratebound.h"
#include "bench/matcher/simcapture.h"
#include "bench/matcher/simprepare.h"
#include "bench/matcher/simsite.h"
#include "bench/support/rounds.h"
#include "match/fingermatcher.h"
#include "match/securitythreshold.h"

#include <QDate>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// The security setting flagged as the default in the printed table and in the picture.
constexpr int kDefaultSecurity = 60;

}  // namespace

int runDetSection(const DetOptions &options)
{
    if (!openSimulator(0)) {
        std::fprintf(stderr, "module did not open\n");
        return 1;
    }
    const double loadBefore = loadAverage();
    // Rounded up so the site holds at least options.genuine fingers at two per person: 10000 gives
    // 5000 persons, 10001 gives 5001.
    const int persons = (options.genuine + 1) / 2;
    std::printf("\nDetection-error trade-off of the duplicate check: a site of %d persons (two stored fingers each);"
                " load average %.2f\n",
                persons, loadBefore);
    // Each stored finger is prepared once here and reused for every comparison; stored[i] belongs
    // to site[i], which the genuine loop relies on.
    const std::vector<StoredFinger> site = generateSite(persons, options.spreadQuality);
    std::vector<match::PreparedFinger> stored;
    stored.reserve(site.size());
    for (const StoredFinger &f : site)
        stored.push_back(prepare(f.format, f.bytes));

    DetInput det;
    det.maxScore = match::kMaxScore;
    match::FingerComparer comparer;
    // Every stored finger enrolled again under a new number, captured in the other format.
    for (size_t i = 0; i < site.size(); ++i) {
        const StoredFinger &f = site[i];
        // Flips 0 and 1, so every genuine pair crosses the two data formats.
        const int format = 1 - f.format;
        setFormat(format);
        const Template t = captureFinger("site-" + std::to_string(f.pid) + "-" + std::to_string(f.finger),
                                         options.spreadQuality ? spreadQuality(uint64_t(i) + 99999999) : -1);
        det.genuineScores.push_back(comparer.compare(match::FingerProbe(prepare(format, t)), stored[i]).score);
    }
    // New persons' two fingers, each against every stored finger.
    const long perPerson = 2 * long(stored.size());
    // Ceiling division so at least options.impostor scores are collected: 10000 stored fingers
    // give 20000 scores per person, so 2,000,000 requested needs exactly 100 strangers, while
    // 2,000,001 would need 101.
    const long strangers = (options.impostor + perPerson - 1) / perPerson;
    det.impostorScores.reserve(size_t(strangers * perPerson));
    for (long m = 0; m < strangers; ++m)
        for (int i = 0; i < 2; ++i) {
            // Finger i of a stranger is captured and prepared in format i, so each stranger gives
            // one probe per format.
            setFormat(i);
            const Template t =
                captureFinger("stranger-" + std::to_string(m) + "-" + std::to_string(i),
                              options.spreadQuality ? spreadQuality(uint64_t(m) * 2 + uint64_t(i) + 7777777) : -1);
            const match::FingerProbe probe(prepare(i, t));
            for (const match::PreparedFinger &s : stored)
                det.impostorScores.push_back(comparer.compare(probe, s).score);
        }
    // All captures are done here; everything after this works only on the collected scores.
    closeSimulator();

    // Eleven settings, 0 to 100 in tens, each reduced to the threshold the duplicate check uses
    // for it.
    for (int security = 0; security <= 100; security += 10)
        det.settings.push_back({security, match::duplicateThreshold(security)});
    det.defaultSecurity = kDefaultSecurity;
    const long genuine = long(det.genuineScores.size()), impostor = long(det.impostorScores.size());
    det.title = "Duplicate check on the simulator's fingers: detection-error trade-off";
    // Each note becomes one line under the plot; the last note cuts each load average to four
    // characters, so 0.530000 prints as 0.53.
    det.notes = {
        grouped(genuine) + " genuine comparisons: each of " + grouped(long(site.size())) +
            " stored fingers against a new capture of it in the other data format",
        grouped(impostor) + " impostor comparisons: the two fingers of " + grouped(strangers) +
            " new persons against every stored finger",
        std::string("placements ") +
            (options.spreadQuality ? "of every quality 15..99 equally often" : "as the simulator draws them") +
            "; a point per score threshold (blue numbers), dashed where a rate is 0 (the axes' edges);",
        "squares: the security settings, each only a threshold on the one score (match: score >= threshold)",
        "bench-matcher --only det, " + QDate::currentDate().toString(Qt::ISODate).toStdString() + ", load average " +
            std::to_string(loadBefore).substr(0, 4) + " to " + std::to_string(loadAverage()).substr(0, 4),
    };

    std::printf("  %s genuine comparisons, %s impostor comparisons (%ld new persons x 2 fingers x %zu stored)\n",
                grouped(genuine).c_str(), grouped(impostor).c_str(), strangers, stored.size());
    std::printf("  %8s %9s   %-30s %-30s\n", "security", "threshold", "false non-matches", "false matches");
    for (const DetSetting &s : det.settings) {
        // A genuine score below the threshold counts as a false non-match and an impostor score at
        // or above it as a false match; upperBound gives the 95% bound on each rate, shown as a
        // percentage for non-matches.
        const DetRates r = ratesAt(det, s.threshold);
        std::printf("  %8d %9d   %6ld (95%% bound %7.4f%%)      %6ld (95%% bound %.2e)%s\n", s.security, s.threshold,
                    r.falseNonMatches, 100 * upperBound(r.falseNonMatches, genuine), r.falseMatches,
                    upperBound(r.falseMatches, impostor), s.security == kDefaultSecurity ? "  <- default" : "");
    }
    std::printf("  the whole curve, threshold: false non-matches / false matches\n   ");
    // Thresholds 30 to 70 are printed eight per row: a line break follows 37, 45, 53, 61 and 69,
    // where t % 8 equals 5.
    for (int t = 30; t <= 70; ++t) {
        const DetRates r = ratesAt(det, t);
        std::printf(" %d: %ld/%ld%s", t, r.falseNonMatches, r.falseMatches, t % 8 == 5 ? "\n   " : ";");
    }
    std::printf("\n");

    std::ofstream out(options.picture);
    out << detSvg(det);
    // Checked after the write, so a file that failed to open and one that failed to take the text
    // both end the run with 1.
    if (!out) {
        std::fprintf(stderr, "%s not written\n", options.picture.c_str());
        return 1;
    }
    std::printf("  picture: %s; load average at the end %.2f\n", options.picture.c_str(), loadAverage());
    return 0;
}
