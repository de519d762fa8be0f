// How long one attempt to connect may take, whatever the server description's
// CONNECT says: libpq waits for ever at 0 and takes less than 2 as 2; the
// station bounds every attempt so that its retries and the operator's
// status bar keep their schedule.
#include "data/kolvinstallation.h"

#include <QTest>

class TestConnectTimeout : public QObject
{
    Q_OBJECT

private slots:
    void seconds_data()
    {
        QTest::addColumn<QString>("connect");
        QTest::addColumn<int>("seconds");
        const int cap = kolv::maxConnectTimeoutSeconds;
        QTest::newRow("none") << "host=/tmp/kolv port=5432 dbname=kolv" << cap;
        QTest::newRow("0: for ever to libpq") << "host=/tmp/kolv connect_timeout=0" << cap;
        QTest::newRow("above the cap") << "host=/tmp/kolv connect_timeout=60" << cap;
        QTest::newRow("the cap") << QString("connect_timeout=%1").arg(cap) << cap;
        QTest::newRow("within") << "host=db connect_timeout=3" << 3;
        QTest::newRow("below libpq's minimum") << "host=db connect_timeout=1" << 2;
        QTest::newRow("negative") << "host=db connect_timeout=-4" << cap;
        QTest::newRow("garbage") << "host=db connect_timeout=bald" << cap;
        QTest::newRow("separated by semicolons") << "host=db;port=5432;connect_timeout=4" << 4;
        QTest::newRow("blanks around =") << "host=db connect_timeout = 3" << 3;
        QTest::newRow("unreadable description") << "host='db" << cap;
    }
    void seconds()
    {
        QFETCH(QString, connect);
        QFETCH(int, seconds);
        QCOMPARE(kolv::connectTimeoutSeconds(connect), seconds);
    }
};

QTEST_GUILESS_MAIN(TestConnectTimeout)
#include "tst_connecttimeout.moc"
