// What the transfer dialog decides without its window: the preselected
// fingers, whether the operator's choice passes, the result lines of a
// verification, and the hand picture's marks for a finger list.
#include "data/fingercolours.h"
#include "module/fingerchoice.h"
#include "module/fingermarks.h"
#include "module/testresult.h"

#include <QTest>

using IntList = QList<int>;

namespace {

// The list in the order given by fingerNos, each finger with the scans of
// the same place in scanCounts and with Selected set beforehand as given. The
// order is a ranking's: the scanned fingers are ranked from the end of the
// list, the last one Rank 1.
void arrange(FingerList &fingers, const IntList &fingerNos, const IntList &scanCounts, bool selectedBefore)
{
    for (int pos = 0; pos < fingerNos.size(); ++pos) {
        int at = pos;
        while (fingers.at(at).FingerNo != fingerNos[pos])
            ++at;
        fingers.swap(pos, at);
        fingers.at(pos).ScanCount = scanCounts[pos];
        fingers.at(pos).Selected = selectedBefore;
    }
    int rank = 0;
    for (int pos = fingers.size() - 1; pos >= 0; --pos)
        fingers.at(pos).Rank = fingers.at(pos).ScanCount > 0 ? ++rank : -1;
}

}  // namespace

class TestFingerChoice : public QObject
{
    Q_OBJECT

private slots:
    void preselection_data()
    {
        QTest::addColumn<IntList>("order");
        QTest::addColumn<IntList>("scans");
        QTest::addColumn<IntList>("slotted");   // finger number per slot, 0 for none
        QTest::addColumn<IntList>("selected");  // scanned finger numbers selected afterwards
        const IntList byNumber{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        // Best scores 60, 70 and 80 on fingers 5, 8 and 2: the ranking puts
        // the lowest first, and the two best (Rank 1 and 2) are preselected.
        QTest::newRow("three scanned after ranking")
            << IntList{1, 3, 4, 6, 7, 9, 10, 5, 8, 2} << IntList{0, 0, 0, 0, 0, 0, 0, 1, 1, 1}
            << IntList{0, 0, 0, 0, 0, 0, 0, 5, 8, 2} << IntList{2, 8};
        QTest::newRow("four scanned") << IntList{1, 2, 3, 4, 5, 6, 9, 10, 7, 8} << IntList{0, 0, 0, 0, 0, 0, 3, 1, 2, 3}
                                      << IntList{0, 0, 0, 0, 0, 0, 9, 10, 7, 8} << IntList{7, 8};
        QTest::newRow("one scanned") << byNumber << IntList{0, 0, 3, 0, 0, 0, 0, 0, 0, 0}
                                     << IntList{0, 0, 3, 0, 0, 0, 0, 0, 0, 0} << IntList{3};
        QTest::newRow("none scanned") << byNumber << IntList(10, 0) << IntList(10, 0) << IntList{};
        QTest::newRow("all scanned") << byNumber << IntList(10, 2) << byNumber << IntList{9, 10};
    }
    void preselection()
    {
        QFETCH(IntList, order);
        QFETCH(IntList, scans);
        QFETCH(IntList, slotted);
        QFETCH(IntList, selected);
        FingerList fingers;
        arrange(fingers, order, scans, true);
        const TransferSlots chosen = module::preselectFingers(fingers);
        IntList gotSlots, gotSelected;
        for (const Tfinger *f : chosen)
            gotSlots << (f ? f->FingerNo : 0);
        for (int n = 1; n <= 10; ++n) {
            const Tfinger *f = fingers.byNumber(n);
            if (f->ScanCount > 0 && f->Selected)
                gotSelected << n;
            // An unscanned finger keeps a stale choice; it takes no slot, so it is never stored.
            if (f->ScanCount == 0)
                QVERIFY(f->Selected);
        }
        QCOMPARE(gotSlots, slotted);
        QCOMPARE(gotSelected, selected);
    }

    void choice_data()
    {
        QTest::addColumn<IntList>("selectedSlots");  // slot indexes whose finger is selected
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("text");
        QTest::newRow("two") << IntList{0, 4} << int(FingerChoice::Two) << QString();
        QTest::newRow("one") << IntList{4} << int(FingerChoice::OnlyOne)
                             << QStringLiteral("Sie haben nur einen Finger gewählt-Weiter ??");
        QTest::newRow("none") << IntList{} << int(FingerChoice::None)
                              << QStringLiteral("Sie haben keinen Finger gewählt");
        QTest::newRow("three") << IntList{0, 4, 9} << int(FingerChoice::TooMany)
                               << QStringLiteral("Sie haben mehr als zwei Finger gewählt");
    }
    void choice()
    {
        QFETCH(IntList, selectedSlots);
        QFETCH(int, choice);
        QFETCH(QString, text);
        FingerList fingers;
        TransferSlots chosen{};
        for (int s : {0, 4, 9})
            chosen[size_t(s)] = &fingers.at(s);
        for (int s : selectedSlots)
            chosen[size_t(s)]->Selected = true;
        // A selected finger outside the slots (no scans) does not count.
        fingers.at(2).Selected = true;
        const FingerChoice verdict = module::checkFingerChoice(chosen);
        QCOMPARE(int(verdict), choice);
        QCOMPARE(module::fingerChoiceText(verdict), text);
    }

    void verificationResult_data()
    {
        QTest::addColumn<bool>("identified");
        QTest::addColumn<qint64>("personId");
        QTest::addColumn<int>("fingerNo");
        QTest::addColumn<int>("score");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("identified") << true << qint64(4711) << 3 << 87
                                    << QStringList{"Ergebnis:", "Scan erfolgreich", "Personalid=4711", "Fingerid=3",
                                                   "Trefferquote=87"};
        // The module's full 64-bit number and byte values are shown as they are.
        QTest::newRow("large values") << true << qint64(9000000000) << 255 << 255
                                      << QStringList{"Ergebnis:", "Scan erfolgreich", "Personalid=9000000000",
                                                     "Fingerid=255", "Trefferquote=255"};
        QTest::newRow("not identified") << false << qint64(4711) << 3 << 87
                                        << QStringList{"Ergebnis:", "Scan nicht erfolgreich"};
    }
    void verificationResult()
    {
        QFETCH(bool, identified);
        QFETCH(qint64, personId);
        QFETCH(int, fingerNo);
        QFETCH(int, score);
        QFETCH(QStringList, lines);
        QCOMPARE(module::verificationResultLines(identified, personId, uint8_t(fingerNo), uint8_t(score)), lines);
    }

    void marksFollowTheListOrder()
    {
        FingerList fingers;
        for (int pos = 0; pos < fingers.size(); ++pos) {
            Tfinger &f = fingers.at(pos);
            f.Region = {24 * f.FingerNo - 20, 40, 24 * f.FingerNo, 141};
        }
        fingers.swap(0, 9);  // finger 10 first, finger 1 last
        fingers.byNumber(2)->ScanCount = 1;
        fingers.byNumber(2)->Selected = true;
        const QVector<HandMark> plain = module::fingerMarks(fingers, data::transferColour);
        QCOMPARE(plain.size(), 10);
        QCOMPARE(plain.first().seed, QPoint(230, 90));
        QCOMPARE(plain.last().seed, QPoint(14, 90));
        QCOMPARE(plain[1].colour, QColor(0, 128, 0));
        QCOMPARE(plain[0].colour, QColor(255, 255, 255));
        QVERIFY(plain[1].label.isEmpty());

        const Tfinger *selected = fingers.byNumber(10);
        const QVector<HandMark> numbered = module::fingerMarks(
            fingers, [selected](const Tfinger &f) { return data::storedFingerColour(f, f.FingerNo == 2, selected); },
            true);
        QCOMPARE(numbered[0].label, QStringLiteral("10"));
        QCOMPARE(numbered[0].labelAt, QPoint(230 - 3, 40 + 10));
        QCOMPARE(numbered[0].colour, QColor(0, 0, 255));
        QCOMPARE(numbered[0].labelColour, QColor(Qt::white));
        QCOMPARE(numbered[1].colour, QColor(255, 255, 0));
        QCOMPARE(numbered[1].labelColour, QColor(Qt::black));
    }
};

QTEST_GUILESS_MAIN(TestFingerChoice)
#include "tst_fingerchoice.moc"
