/*
 * Scores one finger's scans against each other through the ScoringModule callbacks, chooses its
 * best scan, and ranks fingers by best score. ScoreFinger runs scansOf and then scoreScans; only
 * after a successful scoring does it close the module and run chooseBestScan.
 */
#include "enrol/scoring.h"

std::vector<Tscan *> scansOf(const Tfinger &finger, ScanList &scans)
{
    std::vector<Tscan *> result;
    for (int j = 1; j <= finger.ScanCount; ++j)
        if (Tscan *scan = scans.FindScan(finger.FingerNo, j))
            result.push_back(scan);
    return result;
}

bool scoreScans(const std::vector<Tscan *> &scans, ScoringModule &module)
{
    const int n = int(scans.size());
    for (Tscan *scan : scans)
        scan->Score = 0;
    if (n == 1)
        scans[0]->Score = 10;
    if (n <= 1)
        return true;
    if (!module.open())
        return false;
    module.clear();
    for (Tscan *scan : scans) {
        int sum = 0;
        for (Tscan *other : scans) {
            if (other == scan)
                continue;
            int score = 0;
            if (module.match(*scan, *other, &score))
                sum += score;
        }
        // Integer division by all n scans: with three scans whose matches against the other two
        // score 60 and 90, the score is 150 / 3 = 50. A failed match adds nothing.
        scan->Score = sum / n;
    }
    return true;
}

void chooseBestScan(Tfinger &finger, const std::vector<Tscan *> &scans, ScanList &all)
{
    int m = 0;
    int q = 0;
    for (Tscan *scan : scans) {
        scan->Best = false;
        // A tie on score goes to the higher quality. Since m and q start at 0, a scan scoring 0 is
        // chosen only when its quality is above 0.
        if (scan->Score == m && scan->quality() > q) {
            // BestScan counts from 1, so ScanIndex 0 is scan 1.
            finger.BestScan = scan->ScanIndex + 1;
            finger.BestScore = scan->Score;
            q = scan->quality();
        } else if (scan->Score > m) {
            finger.BestScan = scan->ScanIndex + 1;
            finger.BestScore = scan->Score;
            m = scan->Score;
            q = scan->quality();
        }
    }
    if (Tscan *best = all.FindScan(finger.FingerNo, finger.BestScan))
        best->Best = true;
}

void ScoreFinger(Tfinger &finger, ScanList &scans, ScoringModule &module)
{
    const std::vector<Tscan *> list = scansOf(finger, scans);
    if (!scoreScans(list, module))
        return;
    module.close();
    chooseBestScan(finger, list, scans);
}

namespace {

void quickSort(FingerList &fingers, int l, int r)
{
    int i = 0;
    do {
        i = l;
        int j = r;
        const int p = fingers.at((l + r) / 2).BestScore;
        do {
            while (fingers.at(i).BestScore < p)
                ++i;
            while (fingers.at(j).BestScore > p)
                --j;
            if (i <= j) {
                if (i != j)
                    fingers.swap(i, j);
                ++i;
                --j;
            }
        } while (i <= j);
        if (l < j)
            quickSort(fingers, l, j);
        l = i;
    } while (i < r);
}

}  // namespace

void RankFingers(FingerList &fingers)
{
    quickSort(fingers, 0, fingers.size() - 1);
    int k = 0;
    // Walking from the highest BestScore down, fingers with scans get 1, 2 and so on; fingers
    // without scans get -1 and take no number.
    for (int pos = fingers.size() - 1; pos >= 0; --pos) {
        Tfinger &f = fingers.at(pos);
        if (f.ScanCount > 0)
            f.Rank = ++k;
        else
            f.Rank = -1;
    }
}
