// The three colour rules of the hand picture, each from the finger record alone.
#include "data/fingercolours.h"

#include <QTest>

namespace {

// Every record gets finger number 4, so the finger passed as current and the other one differ only
// in scans, rank and choice.
Tfinger finger(int scans, int rank, bool selected)
{
    Tfinger f;
    f.FingerNo = 4;
    f.ScanCount = scans;
    f.Rank = rank;
    f.Selected = selected;
    return f;
}

}  // namespace

class TestFingerColours : public QObject
{
    Q_OBJECT

private slots:
    // Rank -1 stands for a finger never scanned and 0 for a rank reset. Being under the pointer
    // gives Blue whatever the scans or rank, even with no scans at all.
    void enrolment_data()
    {
        QTest::addColumn<int>("scans");
        QTest::addColumn<int>("rank");
        QTest::addColumn<bool>("current");
        QTest::addColumn<uint>("colour");
        QTest::newRow("no scans") << 0 << -1 << false << uint(FingerColour::White);
        QTest::newRow("deleted scans, rank reset") << 0 << 0 << false << uint(FingerColour::White);
        QTest::newRow("ranked first") << 3 << 1 << false << uint(FingerColour::Green);
        QTest::newRow("ranked second") << 3 << 2 << false << uint(FingerColour::Yellow);
        // Scanned but not ranked since the showing reset it.
        QTest::newRow("scanned, unranked") << 2 << 0 << false << uint(FingerColour::Yellow);
        QTest::newRow("best under the pointer") << 3 << 1 << true << uint(FingerColour::Blue);
        QTest::newRow("unscanned under the pointer") << 0 << -1 << true << uint(FingerColour::Blue);
    }
    // Only the address passed decides which finger is current, since both records carry the same
    // finger number. Rows not under the pointer are checked again with no current finger, which
    // must give the same colour as another finger being current.
    void enrolment()
    {
        QFETCH(int, scans);
        QFETCH(int, rank);
        QFETCH(bool, current);
        QFETCH(uint, colour);
        const Tfinger f = finger(scans, rank, false);
        const Tfinger other = finger(0, -1, false);
        QCOMPARE(uint(data::enrolmentColour(f, current ? &f : &other)), colour);
        if (!current)
            QCOMPARE(uint(data::enrolmentColour(f, nullptr)), colour);
    }

    void transfer_data()
    {
        QTest::addColumn<int>("scans");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<uint>("colour");
        QTest::newRow("chosen") << 2 << true << uint(FingerColour::Green);
        QTest::newRow("scanned, not chosen") << 2 << false << uint(FingerColour::Yellow);
        QTest::newRow("not scanned") << 0 << false << uint(FingerColour::White);
        // A choice left over from an earlier enrolment does not show on a finger without scans.
        QTest::newRow("not scanned, stale choice") << 0 << true << uint(FingerColour::White);
    }
    // Rank is fixed at 1, so only ScanCount and Selected decide. For example, 2 scans chosen gives
    // Green, but 0 scans chosen still gives White.
    void transfer()
    {
        QFETCH(int, scans);
        QFETCH(bool, selected);
        QFETCH(uint, colour);
        QCOMPARE(uint(data::transferColour(finger(scans, 1, selected))), colour);
    }

    void storedFinger_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<uint>("colour");
        QTest::newRow("stored") << true << false << uint(FingerColour::Yellow);
        QTest::newRow("not stored") << false << false << uint(FingerColour::White);
        QTest::newRow("stored and clicked") << true << true << uint(FingerColour::Blue);
        QTest::newRow("clicked") << false << true << uint(FingerColour::Blue);
    }
    // The record is scanned, ranked first and chosen in every row. The colour can therefore come
    // only from the stored flag and the current finger, with Blue taking precedence over the
    // Yellow of a stored finger.
    void storedFinger()
    {
        QFETCH(bool, stored);
        QFETCH(bool, selected);
        QFETCH(uint, colour);
        // Scans and choice of the enrolment play no part here.
        const Tfinger f = finger(3, 1, true);
        const Tfinger other = finger(0, -1, false);
        QCOMPARE(uint(data::storedFingerColour(f, stored, selected ? &f : &other)), colour);
    }
};

QTEST_APPLESS_MAIN(TestFingerColours)
#include "tst_fingercolours.moc"
