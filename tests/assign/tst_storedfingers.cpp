// The finger numbers under which a person's templates are stored, as the
// change dialog lists them.
#include "assign/personrecords.h"
#include "tests/support/kolvfixture.h"

#include <QTest>
#include <utility>

using IntList = QList<int>;

class TestStoredFingers : public QObject
{
    Q_OBJECT

private slots:
    void storedFingers_data()
    {
        QTest::addColumn<int>("pid");
        QTest::addColumn<IntList>("fids");
        // Person 3's rows are inserted as fingers 10, 1, 4, so this row only passes if the read
        // returns them sorted by finger number rather than in insertion order.
        QTest::newRow("ascending, whatever the insertion order") << 3 << IntList{1, 4, 10};
        // Person 4's single finger 2 sits between person 3's rows, so the read must filter by
        // person.
        QTest::newRow("another person's rows stay apart") << 4 << IntList{2};
        // Person 5 has no rows at all, and the expected result is an empty list rather than a
        // failure.
        QTest::newRow("no templates") << 5 << IntList{};
    }
    void storedFingers()
    {
        QFETCH(int, pid);
        QFETCH(IntList, fids);
        KolvFixture kolv(false);
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        const std::pair<int, int> rows[] = {{3, 10}, {3, 1}, {4, 2}, {3, 4}};
        for (const auto &[p, f] : rows)
            kolv.sql("insert into Fingerdata (PID,FID,fdata) values (?,?,?)", {p, f, QByteArray(216, char(f))});
        IntList got;
        for (int32_t fid : assign::readStoredFingers(kolv.dm(), pid))
            got << fid;
        QCOMPARE(got, fids);
    }
};

QTEST_GUILESS_MAIN(TestStoredFingers)
#include "tst_storedfingers.moc"
