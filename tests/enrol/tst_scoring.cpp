/*
 * Tests enrol::ScoreFinger and enrol::RankFingers against a hand-built Fixture whose ScoringModule
 * callbacks count opens, clears and closes, log each comparison and answer from a score matrix.
 * ScoreFinger is expected to compare every ordered pair of one finger's scans and give each scan
 * its matched scores summed and divided by the scan count. It should pick the best scan by score,
 * then by quality, and close the module once whenever the open did not fail. RankFingers is
 * checked for ascending positions, descending ranks and the order its quicksort leaves among equal
 * scores.
 */
#include "enrol/scoring.h"

#include <QTest>

using IntList = QList<int>;

class TestScoring : public QObject
{
    Q_OBJECT

private:
    // Finger 4 with one scan per quality; match[j * n + c] is what comparing
    // scan j with scan c gives, -1 for no match.
    struct Fixture
    {
        Tfinger finger;
        ScanList scans;
        IntList match;
        // Set to false to make open fail, as openFailingKeepsEarlierChoice does between two runs.
        bool openOk = true;
        int opens = 0, clears = 0, closes = 0;
        // Each comparison as "a-b" with 1-based scan numbers, in call order.
        QStringList compared;
        ScoringModule module;

        Fixture(const IntList &qualities, const IntList &matches) : match(matches)
        {
            finger.FingerNo = 4;
            finger.ScanCount = int(qualities.size());
            // Another finger's scan in between must not take part.
            auto other = std::make_unique<Tscan>();
            other->FingerNo = 9;
            scans.append(std::move(other));
            for (int j = 0; j < qualities.size(); ++j) {
                auto s = std::make_unique<Tscan>();
                s->FingerNo = 4;
                s->ScanIndex = j;
                s->Template[TEMPLATE_QUALITY_BYTE] = uint8_t(qualities[j]);
                // Every scan starts at 99, so a score that the run fails to set shows up.
                s->Score = 99;
                scans.append(std::move(s));
            }
            module.open = [this] {
                ++opens;
                return openOk;
            };
            module.clear = [this] { ++clears; };
            module.close = [this] { ++closes; };
            module.match = [this](const Tscan &a, const Tscan &b, int *score) {
                const int n = finger.ScanCount;
                compared << QStringLiteral("%1-%2").arg(a.ScanIndex + 1).arg(b.ScanIndex + 1);
                // Reads scan a's row: for n = 3, scan 2 against scan 3 reads match[1 * 3 + 2] =
                // match[5]; an index past the list, as with an empty matrix, gives -1.
                const int m = match.value(a.ScanIndex * n + b.ScanIndex, -1);
                *score = m < 0 ? 50 : m;  // a non-match's score must not count
                return m >= 0;
            };
        }
        // Scores of scans 1..ScanCount of finger 4, in that order; the finger-9 scan never appears
        // here.
        IntList scores()
        {
            IntList result;
            for (int j = 1; j <= finger.ScanCount; ++j)
                result << scans.FindScan(4, j)->Score;
            return result;
        }
        int bestFlag()
        {
            // The one scan number flagged Best, 0 if none, -1 if two or more: with flags on scans
            // 1 and 3, best goes 1, then -1.
            int best = 0;
            for (int j = 1; j <= finger.ScanCount; ++j)
                if (scans.FindScan(4, j)->Best)
                    best = best ? -1 : j;  // -1: more than one
            return best;
        }
    };

private slots:
    void scoreFinger_data()
    {
        QTest::addColumn<IntList>("qualities");
        QTest::addColumn<IntList>("match");
        QTest::addColumn<IntList>("scores");
        QTest::addColumn<int>("bestScan");
        QTest::addColumn<int>("bestScore");

        // The divisor is the number of scans, not of comparisons: (80 + 90) div 3.
        QTest::newRow("three scans") << IntList{40, 40, 40} << IntList{0, 80, 90, 80, 0, 70, 90, 70, 0}
                                     << IntList{56, 50, 53} << 1 << 56;
        // Scan 1 gets 60 div 2 = 30 and scan 2 gets 62 div 2 = 31, so scan 2 is best.
        QTest::newRow("60 and 62") << IntList{40, 40} << IntList{0, 60, 62, 0} << IntList{30, 31} << 2 << 31;
        QTest::newRow("equal scores, higher quality")
            << IntList{40, 55} << IntList{0, 60, 60, 0} << IntList{30, 30} << 2 << 30;
        // A tie on both score and quality keeps the earlier scan.
        QTest::newRow("equal scores and quality")
            << IntList{40, 40} << IntList{0, 60, 60, 0} << IntList{30, 30} << 1 << 30;
        // Scan 2 matches nothing and scores 0; scans 1 and 3 each get 90 div 3 = 30, and scan 1
        // wins the tie.
        QTest::newRow("no match adds nothing")
            << IntList{40, 40, 40} << IntList{0, -1, 90, -1, 0, -1, 90, -1, 0} << IntList{30, 0, 30} << 1 << 30;
        // A single scan is never compared and the module is never opened, yet a score of 10 is
        // expected.
        QTest::newRow("one scan") << IntList{40} << IntList{} << IntList{10} << 1 << 10;
        // Score 0 with a quality still chooses; score 0 and quality 0 keeps the earlier choice.
        QTest::newRow("no matches, quality") << IntList{0, 30} << IntList{0, -1, -1, 0} << IntList{0, 0} << 2 << 0;
        // Nothing chooses here, so the 7 and 44 that the test sets before the run stay.
        QTest::newRow("no matches, no quality") << IntList{0, 0} << IntList{0, -1, -1, 0} << IntList{0, 0} << 7 << 44;
    }

    void scoreFinger()
    {
        QFETCH(IntList, qualities);
        QFETCH(IntList, match);
        QFETCH(IntList, scores);
        QFETCH(int, bestScan);
        QFETCH(int, bestScore);
        Fixture fx(qualities, match);
        // Rows whose scans cannot settle a choice expect these values back unchanged.
        fx.finger.BestScan = 7;  // an earlier choice
        fx.finger.BestScore = 44;

        enrol::ScoreFinger(fx.finger, fx.scans, fx.module);

        QCOMPARE(fx.scores(), scores);
        QCOMPARE(fx.finger.BestScan, bestScan);
        QCOMPARE(fx.finger.BestScore, bestScore);
        // A kept BestScan of 7 is no scan of the fixture, so no scan may carry the Best flag then.
        QCOMPARE(fx.bestFlag(), bestScan <= qualities.size() ? bestScan : 0);
        QCOMPARE(fx.closes, 1);
        const int n = int(qualities.size());
        // With fewer than two scans the module is neither opened nor cleared, but closes is 1 in
        // every row.
        QCOMPARE(fx.opens, n > 1 ? 1 : 0);
        QCOMPARE(fx.clears, n > 1 ? 1 : 0);
        // Every ordered pair of distinct scans: 3 scans give 6 comparisons, 1 scan gives none.
        QCOMPARE(fx.compared.size(), n * (n - 1));
    }

    void comparisonOrder()
    {
        Fixture fx({40, 40, 40}, {});
        enrol::ScoreFinger(fx.finger, fx.scans, fx.module);
        // Row by row: each scan against every other in index order, both directions.
        QCOMPARE(fx.compared, QStringList({"1-2", "1-3", "2-1", "2-3", "3-1", "3-2"}));
    }

    void noScansStillCloses()
    {
        Fixture fx({}, {});
        // Only the finger-9 scan is in the list, so finger 4 has nothing to score.
        fx.finger.BestScan = 0;
        enrol::ScoreFinger(fx.finger, fx.scans, fx.module);
        QCOMPARE(fx.closes, 1);
        QCOMPARE(fx.opens, 0);
        QCOMPARE(fx.finger.BestScan, 0);
    }

    void openFailingKeepsEarlierChoice()
    {
        Fixture fx({40, 40}, {0, 60, 62, 0});
        enrol::ScoreFinger(fx.finger, fx.scans, fx.module);
        QCOMPARE(fx.finger.BestScan, 2);
        // The failed open resets both scores to 0, yet the earlier best scan, its score and its
        // flag survive, and close is not called again.
        fx.openOk = false;
        enrol::ScoreFinger(fx.finger, fx.scans, fx.module);
        QCOMPARE(fx.scores(), IntList({0, 0}));
        QCOMPARE(fx.finger.BestScan, 2);
        QCOMPARE(fx.finger.BestScore, 31);
        QCOMPARE(fx.bestFlag(), 2);
        QCOMPARE(fx.closes, 1);  // only the first, successful run closed
    }

    void ranking()
    {
        FingerList fingers;
        // Only fingers 2, 5 and 8 have scans and scores; the seven others have none.
        const int best[] = {0, 80, 0, 0, 60, 0, 0, 70, 0, 0};
        for (int n = 1; n <= 10; ++n) {
            fingers.byNumber(n)->BestScore = best[n - 1];
            fingers.byNumber(n)->ScanCount = best[n - 1] ? 2 : 0;
        }
        enrol::RankFingers(fingers);
        // Fingers without a score fill the first seven positions, unranked with Rank -1.
        for (int pos = 1; pos <= 7; ++pos) {
            QCOMPARE(fingers.FingerAtPosition(pos)->BestScore, 0);
            QCOMPARE(fingers.FingerAtPosition(pos)->Rank, -1);
        }
        // Scored fingers follow in ascending score, while Rank counts down from the highest: 80
        // ranks 1, 70 ranks 2, 60 ranks 3.
        QCOMPARE(fingers.FingerAtPosition(8)->FingerNo, 5);
        QCOMPARE(fingers.FingerAtPosition(9)->FingerNo, 8);
        QCOMPARE(fingers.FingerAtPosition(10)->FingerNo, 2);
        QCOMPARE(fingers.byNumber(5)->Rank, 3);
        QCOMPARE(fingers.byNumber(8)->Rank, 2);
        QCOMPARE(fingers.byNumber(2)->Rank, 1);
    }

    void equalScoresKeepTheQuicksortOrder()
    {
        // Ten fingers of score 10 from finger-number order. Worked through by
        // hand: sort(0,9) swaps pairwise to 10..1 and recurses on (0,4), which
        // leaves 7 6 8 10 9, then the loop continues on (5,9), which leaves
        // 2 1 3 5 4.
        FingerList fingers;
        for (int n = 1; n <= 10; ++n) {
            fingers.byNumber(n)->BestScore = 10;
            fingers.byNumber(n)->ScanCount = 1;
        }
        enrol::RankFingers(fingers);
        const IntList order{7, 6, 8, 10, 9, 2, 1, 3, 5, 4};
        IntList actual;
        for (int pos = 1; pos <= 10; ++pos)
            actual << fingers.FingerAtPosition(pos)->FingerNo;
        QCOMPARE(actual, order);
        // Position 10 holds rank 1 and position 1 holds rank 10.
        for (int pos = 1; pos <= 10; ++pos)
            QCOMPARE(fingers.FingerAtPosition(pos)->Rank, 11 - pos);
    }
};

QTEST_APPLESS_MAIN(TestScoring)
#include "tst_scoring.moc"
