// The security setting's mapping to the duplicate check's threshold, as the
// README states it: 50 at 0, 56 at the default 60, 60 at 100, a value
// between two slider steps counting as the lower one.
#include "match/securitythreshold.h"

#include <QTest>

class TestSecurityThreshold : public QObject
{
    Q_OBJECT

private slots:
    void threshold_data()
    {
        QTest::addColumn<int>("security");
        QTest::addColumn<int>("threshold");
        QTest::newRow("lowest") << 0 << 50;
        QTest::newRow("between two steps: the lower") << 9 << 50;
        QTest::newRow("first step") << 10 << 51;
        QTest::newRow("just below the default") << 59 << 55;
        QTest::newRow("the default") << 60 << 56;
        QTest::newRow("highest") << 100 << 60;
        QTest::newRow("below the range") << -20 << 50;
        QTest::newRow("above the range") << 250 << 60;
    }
    void threshold()
    {
        QFETCH(int, security);
        QFETCH(int, threshold);
        QCOMPARE(match::duplicateThreshold(security), threshold);
    }
};

QTEST_GUILESS_MAIN(TestSecurityThreshold)
#include "tst_securitythreshold.moc"
