// Scoring a finger's scans on the module, against the simulator built as the
// module library: the scores are the module's own match scores of each scan
// against the others.
#include "enrol/modulescoring.h"
#include "module/modulelibrary.h"
#include "module/modulesession.h"
#include "module/station.h"
#include "tests/support/modulefixture.h"

#include <QTest>
#include <cstring>
#include <memory>

namespace {

// Handed to the module library as the scan callback before each scan; it returns 1 on every call.
int32_t VXM_CALL keepScanning()
{
    return 1;
}

using IntList = QList<int>;

}  // namespace

class TestModuleScoring : public QObject
{
    Q_OBJECT

private:
    // Rebuilt by init before each test function, so every test starts with its own simulator,
    // session, library and station.
    std::unique_ptr<ModuleFixture> fx;

    // Finger 3 with one scan per virtual finger named, captured on the module.
    void capture(Tfinger &finger, ScanList &scans, const QList<QByteArray> &virtualFingers)
    {
        // A failing QVERIFY here returns only from capture, not from the calling test, which is
        // why the data-driven test checks QTest::currentTestFailed afterwards.
        QVERIFY(fx->session.OpenModule());
        finger.FingerNo = 3;
        for (const QByteArray &name : virtualFingers) {
            // The simulator is told which virtual finger lies on the sensor before each scan, so
            // repeated names give scans of one finger and another name gives a stranger's scan.
            QVERIFY(fx->sim.command(("FINGER " + name).constData()));
            QVERIFY(fx->library.ScanFingerSetCallBack(keepScanning));
            QVERIFY(fx->library.ScanFinger(1));
            auto scan = std::make_unique<Tscan>();
            // The length goes in as the buffer size TEMPLATE_SIZE, and whatever GetTemplate leaves
            // in it is stored as the scan's template length.
            int32_t length = TEMPLATE_SIZE;
            QVERIFY(fx->library.GetTemplate(&length, scan->Template));
            scan->TemplateLength = length;
            scan->FingerNo = 3;
            // ScanIndex is taken before ScanCount is raised, so it counts from 0: three scans get
            // indexes 0, 1 and 2, and ScanCount ends at 3.
            scan->ScanIndex = finger.ScanCount++;
            scans.append(std::move(scan));
        }
        fx->session.CloseModule();
    }

    // What the module says of a against b, each put into the matcher afresh.
    int directScore(const Tscan &a, const Tscan &b)
    {
        // Both templates are loaded again on every call, so nothing left in the matcher from the
        // scoring run or an earlier pair changes the result; a failed match counts as 0.
        fx->library.SetTemplate(a.Template, 0);
        fx->library.SetTemplate(b.Template, 1);
        uint8_t score = 0;
        int64_t personId = 0;
        uint8_t fingerNo = 0;
        return fx->library.MatchTemplate(1, 1, &score, &personId, &fingerNo) ? score : 0;
    }

private slots:
    void init()
    {
        fx = std::make_unique<ModuleFixture>();
        const QString error = fx->error();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void scoresAreTheModulesMatchScores_data()
    {
        QTest::addColumn<QList<QByteArray>>("virtualFingers");
        QTest::newRow("one finger three times") << QList<QByteArray>{"anna-3", "anna-3", "anna-3"};
        // The stranger in the middle matches neither: the others score by each other alone.
        QTest::newRow("a stranger among them") << QList<QByteArray>{"anna-3", "bert-1", "anna-3", "anna-3"};
        QTest::newRow("two scans") << QList<QByteArray>{"anna-3", "anna-3"};
    }
    void scoresAreTheModulesMatchScores()
    {
        QFETCH(QList<QByteArray>, virtualFingers);
        Tfinger finger;
        ScanList scans;
        capture(finger, scans, virtualFingers);
        if (QTest::currentTestFailed())
            return;

        // The session is passed in closed; the scoring must open the module itself and close it
        // again before returning.
        enrol::ScoreFingerOnModule(finger, scans, &fx->session);
        QVERIFY(!fx->station.ModuleOpen);  // closed again after scoring

        QVERIFY(fx->session.OpenModule());
        const int n = scans.size();
        IntList expected, got;
        for (int i = 0; i < n; ++i) {
            int sum = 0;
            for (int j = 0; j < n; ++j)
                if (j != i)
                    sum += directScore(scans.at(i), scans.at(j));
            // The divisor is n, counting the scan itself, with integer division: with three scans
            // where scan 1 scores 80 and 70 against the others, the expected score is 150 / 3 =
            // 50; with two scans scoring 90 it is 45.
            expected << sum / n;
            got << scans.at(i).Score;
        }
        fx->session.CloseModule();
        QCOMPARE(got, expected);
        // Guards against an all-zero result passing the comparison; scan 1 is a real finger in
        // every row.
        QVERIFY(expected.value(0) > 0);
        // BestScan counts from 1, unlike the zero-based ScanIndex, and the scan found for it must
        // carry the Best flag.
        QVERIFY(finger.BestScan >= 1 && finger.BestScan <= n);
        QVERIFY(scans.FindScan(3, finger.BestScan)->Best);
    }

    void verificationWaitingIsEndedFirst()
    {
        Tfinger finger;
        ScanList scans;
        capture(finger, scans, {"anna-3", "anna-3"});
        bool ended = false;
        // The hook records whether the scoring ended the session's background use.
        fx->session.setBackgroundUse([&] { ended = true; });
        enrol::ScoreFingerOnModule(finger, scans, &fx->session);
        QVERIFY(ended);
        // The scoring must still run to the end after ending the background use.
        QVERIFY(scans.at(0).Score > 0);
    }

    void withoutModuleNothingIsCompared()
    {
        Tfinger finger;
        finger.FingerNo = 3;
        finger.ScanCount = 2;
        finger.BestScan = 2;
        ScanList scans;
        for (int i = 0; i < 2; ++i) {
            auto scan = std::make_unique<Tscan>();
            scan->FingerNo = 3;
            scan->ScanIndex = i;
            scan->Score = 50;
            scans.append(std::move(scan));
        }
        // Without a session, every score is reset to 0, BestScan is left as it was, and the
        // simulator must see no match calls.
        enrol::ScoreFingerOnModule(finger, scans, nullptr);
        QCOMPARE(scans.at(0).Score, 0);
        QCOMPARE(scans.at(1).Score, 0);
        QCOMPARE(finger.BestScan, 2);  // the earlier choice stays
        QCOMPARE(fx->sim.calls("VXMMatchTemplate"), 0);
    }
};

QTEST_GUILESS_MAIN(TestModuleScoring)
#include "tst_modulescoring.moc"
