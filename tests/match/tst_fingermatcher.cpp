// The station's matcher on the simulator's virtual fingers: placements of one
// finger match at every security setting, different fingers at none, and the
// matcher follows a turned or shifted finger as far as its limits and no further.
#include "match/fingermatcher.h"
#include "match/securitythreshold.h"
#include "tests/match/simfingers.h"

#include <QTest>

namespace {

// The two ends of the security range: placements of one finger must reach the setting-100
// threshold, and different fingers must stay under the setting-0 one.
const int lowestThreshold = match::duplicateThreshold(0);
const int highestThreshold = match::duplicateThreshold(100);

// Only the score of compareFingers is used; the tests that compare two placements check both
// argument orders.
int score(const match::PreparedFinger &a, const match::PreparedFinger &b)
{
    return match::compareFingers(a, b).score;
}

}  // namespace

class TestFingerMatcher : public QObject
{
    Q_OBJECT

private slots:
    // Each case resets the simulator to its fixed random sequence, so every run captures the same
    // templates.
    void init() { QVERIFY(simfingers::open()); }

    void placementsOfOneFingerMatch_data()
    {
        QTest::addColumn<QByteArray>("finger");
        QTest::addColumn<int>("formatA");
        QTest::addColumn<int>("formatB");
        QTest::addColumn<int>("qualityB");  // -1: as the simulator draws it
        // The name selects the simulator's virtual finger; the formats say how each side is
        // captured and read, and format 1 goes through the simulator's conversion.
        QTest::newRow("two placements in format 0") << QByteArray("anna-3") << 0 << 0 << -1;
        QTest::newRow("format 0 against format 1 converted") << QByteArray("bert-1") << 0 << 1 << -1;
        QTest::newRow("both in format 1 converted") << QByteArray("carla-10") << 1 << 1 << -1;
        QTest::newRow("one placement of quality 40") << QByteArray("dieter-7") << 0 << 0 << 40;
        QTest::newRow("one placement of quality 20") << QByteArray("erika-2") << 1 << 0 << 20;
    }

    void placementsOfOneFingerMatch()
    {
        QFETCH(QByteArray, finger);
        QFETCH(int, formatA);
        QFETCH(int, formatB);
        QFETCH(int, qualityB);
        const match::PreparedFinger a = simfingers::finger(finger, formatA);
        // Four fresh placements against the one stored capture, each scored in both orders.
        for (int placement = 0; placement < 4; ++placement) {
            const match::PreparedFinger b = simfingers::finger(finger, formatB, qualityB);
            const int ab = score(a, b), ba = score(b, a);
            QVERIFY2(ab >= highestThreshold && ba >= highestThreshold,
                     qPrintable(QString("placement %1: %2 and %3").arg(placement).arg(ab).arg(ba)));
        }
    }

    void differentFingersDoNotMatch()
    {
        QList<match::PreparedFinger> fingers;
        // Sixteen distinct fingers alternating between formats 0 and 1.
        for (int i = 0; i < 16; ++i)
            fingers << simfingers::finger("person-" + QByteArray::number(i), i % 2);
        // All 240 ordered pairs of distinct fingers must stay below the lowest threshold.
        for (int i = 0; i < fingers.size(); ++i)
            for (int j = 0; j < fingers.size(); ++j)
                if (i != j)
                    QVERIFY2(score(fingers[i], fingers[j]) < lowestThreshold,
                             qPrintable(QString("%1 against %2: %3").arg(i).arg(j).arg(score(fingers[i], fingers[j]))));
    }

    // The same template turned and shifted as the limits allow (about 30
    // degrees, 8 mm of the centre along each axis) and beyond them.
    void turnedAndShiftedWithinLimits_data()
    {
        QTest::addColumn<double>("degrees");  // counter-clockwise as the image is seen
        QTest::addColumn<double>("shiftX");   // 0.1 mm
        QTest::addColumn<double>("shiftY");
        QTest::addColumn<bool>("matches");
        QTest::newRow("as it was") << 0.0 << 0.0 << 0.0 << true;
        QTest::newRow("turned 20 degrees counter-clockwise") << 20.0 << 0.0 << 0.0 << true;
        QTest::newRow("turned 25 degrees clockwise") << -25.0 << 0.0 << 0.0 << true;
        // Beyond the turn of about 30 degrees; most minutiae still stay on the image, as checked
        // below.
        QTest::newRow("turned 40 degrees") << 40.0 << 0.0 << 0.0 << false;
        QTest::newRow("turned 90 degrees") << 90.0 << 0.0 << 0.0 << false;
        QTest::newRow("shifted 6 mm right and 3 mm down") << 0.0 << 60.0 << 30.0 << true;
        QTest::newRow("shifted 7 mm down") << 0.0 << 0.0 << 70.0 << true;
        QTest::newRow("shifted 3 mm up and 2 mm left") << 0.0 << -20.0 << -30.0 << true;
        QTest::newRow("turned 15 degrees and shifted 4 mm right") << 15.0 << 40.0 << 0.0 << true;
        // 10 mm lies beyond the 8 mm shift limit.
        QTest::newRow("shifted 10 mm right") << 0.0 << 100.0 << 0.0 << false;
    }

    void turnedAndShiftedWithinLimits()
    {
        QFETCH(double, degrees);
        QFETCH(double, shiftX);
        QFETCH(double, shiftY);
        QFETCH(bool, matches);
        // Quality 90 gives a well-filled template; at least 30 minutiae are required so that the
        // turned and shifted copies keep enough.
        const auto minutiae = simfingers::minutiae(simfingers::capture("anna-3", 0, 90));
        QVERIFY(minutiae.size() >= 30);
        const auto moved = simfingers::moved(minutiae, degrees, shiftX, shiftY);
        // Beyond the limits, enough of the finger is left on the image to recognise it.
        QVERIFY(matches || moved.size() >= minutiae.size() * 3 / 4);
        // Both sides are built straight from minutiae, so only the matcher's alignment is tested,
        // not template reading.
        const int s = score(match::PreparedFinger(minutiae), match::PreparedFinger(moved));
        QVERIFY2((s >= highestThreshold) == matches, qPrintable(QString::number(s)));
        // Outside the limits the score must fall below even the lowest threshold, not just the
        // highest.
        QVERIFY2(matches || s < lowestThreshold, qPrintable(QString::number(s)));
    }

    void tooFewMinutiaeNeverMatch_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("two") << 2;
    }

    void tooFewMinutiaeNeverMatch()
    {
        QFETCH(int, count);
        auto minutiae = simfingers::minutiae(simfingers::capture("anna-3", 0));
        // Keeps only the first count minutiae of a real capture.
        minutiae.resize(size_t(count));
        const match::PreparedFinger few(minutiae);
        // With so few minutiae even a finger against itself scores 0, as it does against the full
        // capture.
        QCOMPARE(score(few, few), 0);
        QCOMPARE(score(few, simfingers::finger("anna-3")), 0);
    }
};

QTEST_GUILESS_MAIN(TestFingerMatcher)
#include "tst_fingermatcher.moc"
