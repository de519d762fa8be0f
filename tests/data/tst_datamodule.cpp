#include "data/datetimevalue.h"
#include "data/germanorder.h"
#include "data/schemacheck.h"
#include "data/tdbini.h"
#include "data/writewatcher.h"
#include "tests/support/kolvfixture.h"

#include <QtTest>

class DataModuleTest : public QObject
{
    Q_OBJECT

private slots:
    void dateTimeValues();
    void failedTransactionLeavesNothing();
    void valuesAreBoundNotSpliced();
    void terminalDirectoryHoldsFingerprintTerminals();
    void terminalDirectoryIsReadAgainWhileEmpty();
    void terminalAssignmentsAreReadThroughAnIndex();
    void terminalDirectoryFailingPartWayStaysEmpty_data();
    void terminalDirectoryFailingPartWayStaysEmpty();
    void readFailingPartWayFails_data();
    void readFailingPartWayFails();
    void refusedWriteOnTheServerKeepsTheConnection_data();
    void refusedWriteOnTheServerKeepsTheConnection();
    void lockHeldElsewhereEndsTheStatement_data();
    void lockHeldElsewhereEndsTheStatement();
    void serverSessionLimits_data();
    void serverSessionLimits();
    void germanNameOrder_data();
    void germanNameOrder();
    void writeWaitsForTheLock_data();
    void writeWaitsForTheLock();
    void passwordInTheDictionaryIsRefused_data();
    void passwordInTheDictionaryIsRefused();
    void directoryReadWholeAfterADriverSelect();
    void openedAheadOnlyForTheFileAsked_data();
    void openedAheadOnlyForTheFileAsked();
    void failedOpeningAheadIsToldByOpen();
};

namespace {

// Records what the data module tells while it waits, and lets the other
// connection go once the wait has lasted RELEASEAFTERMS (never when negative):
// the thread that waits runs no event loop, so the release has to come from here.
class LockProbe : public WriteWatcher
{
public:
    LockProbe(KolvFixture &kolv, int releaseAfterMs) : m_kolv(kolv), m_releaseAfterMs(releaseAfterMs) {}
    void writeStarted() override { events << "start"; }
    void waiting(int elapsedMs) override
    {
        if (elapsedMs < longest)
            events << "time went back";
        longest = elapsedMs;
        if (m_releaseAfterMs >= 0 && elapsedMs >= m_releaseAfterMs && !released) {
            released = true;
            m_kolv.releaseWriteLock();
        }
    }
    void writeEnded() override { events << "end"; }

    QStringList events;
    int longest = -1;
    bool released = false;

private:
    KolvFixture &m_kolv;
    int m_releaseAfterMs;
};

}  // namespace

void DataModuleTest::dateTimeValues()
{
    QCOMPARE(datetimevalue::fromDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    QCOMPARE(datetimevalue::fromDateTime(QDateTime(QDate(2024, 12, 6), QTime(18, 0))), 45632.75);
    QCOMPARE(datetimevalue::toDateTime(45632.75), QDateTime(QDate(2024, 12, 6), QTime(18, 0)));
    QCOMPARE(datetimevalue::formatTimestamp(QDateTime(QDate(2011, 1, 31), QTime(8, 5, 9)), ":"),
             QString("2011-01-31 08:05:09"));
    QCOMPARE(datetimevalue::formatDayMinute(QDateTime(QDate(2024, 12, 6), QTime(6, 0)), "."),
             QString("06.12.2024 06.00"));
}

void DataModuleTest::failedTransactionLeavesNothing()
{
    KolvFixture kolv;
    Tdm &dm = kolv.dm();
    QVERIFY_THROWS_EXCEPTION(DbError, dm.transaction([&] {
        dm.execute("insert into fingerid (pid,name) values(?,?)", {5, "Anna"});
        dm.execute("insert into fingerid (pid,name) values(?,?)", {5, "Doppelt"});  // unique pid
    }));
    QCOMPARE(kolv.value("select count(*) from fingerid").toInt(), 0);
    dm.transaction([&] { dm.execute("insert into fingerid (pid,name) values(?,?)", {6, "Berta"}); });
    QCOMPARE(kolv.rows("select pid, name from fingerid"), QStringList{"6|Berta"});
}

void DataModuleTest::valuesAreBoundNotSpliced()
{
    KolvFixture kolv;
    Tdm &dm = kolv.dm();
    const QString name = "O'Brien'); drop table fingerid; --";
    dm.execute("insert into fingerid (pid,name) values(?,?)", {1, name});
    QCOMPARE(kolv.value("select name from fingerid where pid=1").toString(), name);
}

void DataModuleTest::terminalDirectoryHoldsFingerprintTerminals()
{
    KolvFixture kolv;
    // Left out: no setting, 0, negative, not a number, and a lower-case "g" row.
    kolv.sql("insert into geraetetree (typ,typid,parentref,ref,level,bezeichnung) values"
             "('G','7','10','107',2,'Aaa ohne Einstellung'),('G','8','10','108',2,'Aab negativ'),"
             "('G','9','10','109',2,'Aac Text'),('g','11','10','111',2,'Aad klein'),"
             "('O','12','1','12',1,'Gruppe mit Fingertyp'),('G','13','10','113',2,'Ärztezimmer')");
    kolv.sql("insert into ini (schluessel,wert) values('DOCKPORT8_FINGERTYPE','-1'),('DOCKPORT9_FINGERTYPE','x'),"
             "('DOCKPORT11_FINGERTYPE','1'),('DOCKPORT12_FINGERTYPE','1'),('DOCKPORT13_FINGERTYPE','1')");
    Tdbini settings(kolv.dm());
    Tdm &dm = kolv.dm();
    dm.LoadTerminals(settings);
    QStringList names;
    for (int i = 0; i < dm.TerminalCount(); ++i)
        names << dm.GetTerminal(i)->typid + ":" + dm.GetTerminal(i)->bezeichnung;
    // By level, then in German order: the umlaut beside its base letter.
    QCOMPARE(names,
             (QStringList{"13:Ärztezimmer", "2:Büro 1. OG", "1:Empfang", "5:Halle 2", "6:Lager", "4:Tor 'Süd'"}));
    QCOMPARE(dm.GetTerminal(0)->parentref, QString("10"));
    QVERIFY(!dm.GetTerminal(-1));
    QVERIFY(!dm.GetTerminal(dm.TerminalCount()));

    // Read once per run: a terminal added later is not seen.
    kolv.sql("insert into ini (schluessel,wert) values('DOCKPORT7_FINGERTYPE','1')");
    dm.LoadTerminals(settings);
    QCOMPARE(dm.TerminalCount(), 6);
}

void DataModuleTest::terminalDirectoryIsReadAgainWhileEmpty()
{
    KolvFixture kolv(false);
    Tdbini settings(kolv.dm());
    kolv.dm().LoadTerminals(settings);
    QCOMPARE(kolv.dm().TerminalCount(), 0);
    kolv.sql("insert into geraetetree (typ,typid,parentref,ref,level,bezeichnung) values('G','1','1','2',1,'Tor')");
    kolv.sql("insert into ini (schluessel,wert) values('DOCKPORT1_FINGERTYPE','3')");
    kolv.dm().LoadTerminals(settings);
    QCOMPARE(kolv.dm().TerminalCount(), 1);
}

void DataModuleTest::terminalAssignmentsAreReadThroughAnIndex()
{
    // An installation made before the index on the terminal column existed.
    KolvFixture kolv;
    kolv.sql("drop index fingerid_to_geraet_geraet");
    kolv.sql("insert into fingerid_to_geraet (pid,geraet) values (1,'4'),(2,'4'),(2,'5')");
    Tdm station(QStringLiteral("second station"));
    station.setConnectionPath(kolv.dictionaryFile());
    station.open();
    if (kolv.onServer()) {
        // The server's planner prefers a scan on tables this small; the index is there.
        QCOMPARE(kolv.value("select count(*) from pg_indexes where schemaname=current_schema()"
                            " and indexname='fingerid_to_geraet_geraet'")
                     .toInt(),
                 1);
    } else {
        QStringList plan;
        station.forEachRow("explain query plan select pid from fingerid_to_geraet where geraet=?", {"4"},
                           [&](const QSqlQuery &q) { plan << q.value(3).toString(); });
        QVERIFY2(plan.join(' ').contains("COVERING INDEX fingerid_to_geraet_geraet"), qPrintable(plan.join('\n')));
    }
    QCOMPARE(kolv.rows("select pid from fingerid_to_geraet where geraet='4' order by pid"), QStringList({"1", "2"}));
    // Present already: opened again, nothing is added twice.
    Tdm third(QStringLiteral("third station"));
    third.setConnectionPath(kolv.dictionaryFile());
    third.open();
    const QString indexes =
        kolv.onServer()
            ? "select count(*) from pg_indexes where schemaname=current_schema() and tablename='fingerid_to_geraet'"
            : "select count(*) from sqlite_master where type='index' and tbl_name='fingerid_to_geraet'";
    QCOMPARE(kolv.value(indexes).toInt(), 2);
}

// The directory or the setting of Halle 2 cannot be read: the read fails
// in the middle of the directory, and no part of it is taken for the whole.
// Afterwards the view is gone and the table is back.
void DataModuleTest::terminalDirectoryFailingPartWayStaysEmpty_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("the directory") << "geraetetree";
    QTest::newRow("a terminal's setting") << "ini";
}

void DataModuleTest::terminalDirectoryFailingPartWayStaysEmpty()
{
    QFETCH(QString, table);
    KolvFixture kolv;
    if (table == "ini") {
        // The setting's view has a column type the table did not have.
        kolv.sql("alter table ini rename to ini_rows");
        kolv.sql(QStringLiteral("create view ini as select schluessel, case when schluessel='DOCKPORT5_FINGERTYPE' "
                                "then %1 else wert end as wert from ini_rows")
                     .arg(kolv.failingText("schluessel")));
    } else {
        kolv.failReading("geraetetree", {"typ", "typid", "parentref", "ref", "level", "bezeichnung"}, "bezeichnung",
                         "typid = '5'");
    }
    Tdbini settings(kolv.dm());
    Tdm &dm = kolv.dm();
    QVERIFY_THROWS_EXCEPTION(DbError, dm.LoadTerminals(settings));
    QCOMPARE(dm.TerminalCount(), 0);
    if (table == "ini") {
        kolv.sql("drop view ini");
        kolv.sql("alter table ini_rows rename to ini");
    } else {
        kolv.readRowsAgain("geraetetree");
    }
    dm.LoadTerminals(settings);
    QCOMPARE(dm.TerminalCount(), 5);
}

// A select whose fifth row cannot be read fails as a whole on every read
// path, with the rows before it handed over at most: a caller never takes
// the first rows for all of them. The connection reads on afterwards.
void DataModuleTest::readFailingPartWayFails_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<bool>("bound");
    QTest::newRow("rows") << "rows" << false;
    QTest::newRow("rows, bound value") << "rows" << true;
    QTest::newRow("typed rows") << "typed" << false;
    QTest::newRow("typed rows, bound value") << "typed" << true;
    QTest::newRow("exists") << "exists" << true;
}

void DataModuleTest::readFailingPartWayFails()
{
    QFETCH(QString, reader);
    QFETCH(bool, bound);
    KolvFixture kolv(false);
    QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
    QStringList all;
    for (int pid = 1; pid <= 8; ++pid) {
        kolv.sql("insert into fingerid (pid,name) values(?,?)", {pid, QString("Person %1").arg(pid)});
        all << QString("%1:Person %1").arg(pid);
    }
    Tdm &dm = kolv.dm();
    const auto read = [&] {
        QStringList seen;
        // Without an order: the rows come as stored, the failing one after four others.
        const QString sql = bound ? "select pid, name from fingerid where pid > ?" : "select pid, name from fingerid";
        const QVariantList values = bound ? QVariantList{0} : QVariantList{};
        if (reader == "rows")
            dm.forEachRow(sql, values,
                          [&](const QSqlQuery &q) { seen << q.value(0).toString() + ":" + q.value(1).toString(); });
        else if (reader == "typed")
            dm.forEachTypedRow(sql, values, [&](const RowReader &row) {
                seen << QString::number(row.integer(0)) + ":" + row.text(1);
            });
        else if (dm.exists("select 1 from fingerid where name = ?", {"Person 8"}))
            seen << "found";
        return seen;
    };
    QCOMPARE(read(), reader == "exists" ? QStringList{"found"} : all);

    kolv.failReading("fingerid", {"pid", "name"}, "name", "pid = 5");
    QStringList seen;
    QString error;
    try {
        seen = read();
    } catch (const DbError &e) {
        error = e.text();
    }
    QVERIFY2(!error.isEmpty(), qPrintable("read without an error: " + seen.join(", ")));
    QVERIFY2(!error.startsWith("Die Verbindung"), qPrintable(error));
    kolv.readRowsAgain("fingerid");
    QCOMPARE(read(), reader == "exists" ? QStringList{"found"} : all);
    QVERIFY(dm.connected());
}

namespace {

// The server process serving the station's connection.
QVariant backendOf(Tdm &dm)
{
    QVariant pid;
    dm.forEachRow("select pg_backend_pid()", {}, [&](const QSqlQuery &q) { pid = q.value(0); });
    return pid;
}

}  // namespace

// A write the server refuses (a constraint, a trigger of the Kolv software)
// is an ordinary failure: the driver's text without the lead of a lost
// connection, nothing stored, and the same connection writes on.
void DataModuleTest::refusedWriteOnTheServerKeepsTheConnection_data()
{
    QTest::addColumn<bool>("inTransaction");
    QTest::newRow("in a transaction") << true;
    QTest::newRow("single statement") << false;
}

void DataModuleTest::refusedWriteOnTheServerKeepsTheConnection()
{
    QFETCH(bool, inTransaction);
    if (KolvFixture::testServer().isNull())
        QSKIP("needs the database server (KOLV_TEST_SERVER)");
    KolvFixture kolv(false);
    QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
    Tdm &dm = kolv.dm();
    const QVariant backend = backendOf(dm);
    QVERIFY(backend.isValid());
    kolv.refuse("insert", "fingerid", "new.pid = 6", "Nummer 6 gesperrt");
    QString error;
    try {
        if (inTransaction)
            dm.transaction([&] {
                dm.execute("insert into fingerid (pid,name) values(?,?)", {5, "Anna"});
                dm.execute("insert into fingerid (pid,name) values(?,?)", {6, "Berta"});
            });
        else
            dm.execute("insert into fingerid (pid,name) values(?,?)", {6, "Berta"});
    } catch (const DbError &e) {
        error = e.text();
    }
    QVERIFY2(error.contains("Nummer 6 gesperrt"), qPrintable(error));
    QVERIFY2(!error.contains("Verbindung"), qPrintable(error));
    QVERIFY(dm.connected());
    QCOMPARE(kolv.value("select count(*) from fingerid").toInt(), 0);
    QCOMPARE(backendOf(dm), backend);
    dm.transaction([&] { dm.execute("insert into fingerid (pid,name) values(?,?)", {7, "Cora"}); });
    QCOMPARE(kolv.rows("select pid from fingerid"), QStringList{"7"});
    QCOMPARE(backendOf(dm), backend);
}

// Another program holds a row or a table of the installation locked without
// the writer lock (the Kolv software's own transaction). The station's
// statement gives up after the lock timeout with the driver's text, instead
// of waiting as long as the other program holds on; the connection stays
// and the same action succeeds once the lock is gone. The holder is ended by
// the server after 5 s idle, so that a station waiting for ever (or for the
// usual 8 s instead of the 0.6 s it was given) would see the lock go and
// succeed, which the test refuses.
void DataModuleTest::lockHeldElsewhereEndsTheStatement_data()
{
    QTest::addColumn<QString>("lock");
    QTest::addColumn<QString>("action");
    QTest::newRow("row lock, the station writes that row") << "update fingerid set name='Kolv' where pid=5"
                                                           << "write";
    QTest::newRow("table lock, the station reads the table") << "lock table fingerid in access exclusive mode"
                                                             << "read";
    QTest::newRow("table lock, the station writes another table") << "lock table fingerstatus in share mode"
                                                                  << "journal";
}

void DataModuleTest::lockHeldElsewhereEndsTheStatement()
{
    QFETCH(QString, lock);
    QFETCH(QString, action);
    if (KolvFixture::testServer().isNull())
        QSKIP("needs the database server (KOLV_TEST_SERVER)");
    KolvFixture kolv(false);
    QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
    kolv.sql("insert into fingerid (pid,name) values(5,'Anna')");
    Tdm &dm = kolv.dm();
    dm.setLockTimeout(600);
    const QVariant backend = backendOf(dm);
    // Statements of their own, without the writer lock, which tests in
    // other schemas of the server may hold a moment (its wait is another
    // test's subject).
    const auto act = [&] {
        if (action == "write")
            dm.execute("update fingerid set name=? where pid=?", {"Station", 5});
        else if (action == "read")
            dm.forEachTypedRow("select name from fingerid", {}, [](const RowReader &) {});
        else
            dm.execute("insert into fingerstatus (pid,geraet,action,postet) values(?,?,?,?)",
                       {5, "1", "+", "2011-01-31 08:05:09"});
    };

    QSqlDatabase holder = kolv.other();
    kolv.sql("set idle_in_transaction_session_timeout = 5000");
    QVERIFY(holder.transaction());
    kolv.sql(lock);
    QString error;
    try {
        act();
    } catch (const DbError &e) {
        error = e.text();
    }
    QVERIFY2(!error.isEmpty(), "the station waited until the lock was gone");
    QVERIFY2(error.contains("lock timeout"), qPrintable(error));
    QVERIFY2(!error.contains("Verbindung"), qPrintable(error));
    QVERIFY(holder.rollback());
    QVERIFY(dm.connected());
    QCOMPARE(backendOf(dm), backend);
    QCOMPARE(kolv.rows("select name from fingerid"), QStringList{"Anna"});
    QCOMPARE(kolv.value("select count(*) from fingerstatus").toInt(), 0);
    act();
    QCOMPARE(kolv.value("select count(*) from fingerid where name='Station'").toInt(), action == "write" ? 1 : 0);
    QCOMPARE(kolv.value("select count(*) from fingerstatus").toInt(), action == "journal" ? 1 : 0);
}

// Every server session of the station carries the limits that keep a
// stalled statement, a held lock and a station stopped inside a
// transaction from freezing the others: the first connection, one made
// again after the server ended it, and one whose lock wait was changed.
void DataModuleTest::serverSessionLimits_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<int>("lockTimeoutMs");
    QTest::newRow("first") << "first" << kolv::defaultLockTimeoutMs;
    QTest::newRow("made again after a loss") << "again" << kolv::defaultLockTimeoutMs;
    QTest::newRow("lock wait changed") << "lock wait" << 600;
}

void DataModuleTest::serverSessionLimits()
{
    QFETCH(QString, connection);
    QFETCH(int, lockTimeoutMs);
    if (KolvFixture::testServer().isNull())
        QSKIP("needs the database server (KOLV_TEST_SERVER)");
    KolvFixture kolv(false);
    QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
    Tdm &dm = kolv.dm();
    const auto limits = [&] {
        QStringList seen;
        dm.forEachRow("select name, setting from pg_settings where name in "
                      "('idle_in_transaction_session_timeout', 'lock_timeout', 'statement_timeout') order by name",
                      {}, [&](const QSqlQuery &q) { seen << q.value(0).toString() + "=" + q.value(1).toString(); });
        return seen;
    };
    const QVariant first = backendOf(dm);
    if (connection == "again") {
        kolv.dropStationConnection();
        QVERIFY_THROWS_EXCEPTION(DbError, limits());
        dm.open();
        QVERIFY(backendOf(dm) != first);
    } else if (connection == "lock wait") {
        dm.setLockTimeout(lockTimeoutMs);
        QCOMPARE(backendOf(dm), first);
    }
    QCOMPARE(limits(),
             (QStringList{QString("idle_in_transaction_session_timeout=%1").arg(kolv::serverIdleInTransactionTimeoutMs),
                          QString("lock_timeout=%1").arg(lockTimeoutMs),
                          QString("statement_timeout=%1").arg(kolv::serverStatementTimeoutMs)}));
}

void DataModuleTest::germanNameOrder_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("umlaut beside its letter") << "Otto"
                                              << "Özdemir";
    QTest::newRow("umlaut before later letters") << "Özdemir"
                                                 << "x";
    QTest::newRow("capital umlaut") << "Ärger"
                                    << "Bach";
    QTest::newRow("case after letters") << "abel"
                                        << "Abend";
    QTest::newRow("sharp s") << "Strauß"
                             << "Stroh";
    QTest::newRow("numbers by value") << "Halle 2"
                                      << "Halle 10";
}

void DataModuleTest::germanNameOrder()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    const GermanNameOrder order;
    QVERIFY(order(first, second));
    QVERIFY(!order(second, first));
    QCOMPARE(order.compare(first, first), 0);
}

void DataModuleTest::writeWaitsForTheLock_data()
{
    QTest::addColumn<int>("releaseAfterMs");
    QTest::addColumn<bool>("stored");
    QTest::newRow("free at once") << 0 << true;
    QTest::newRow("released after 1.2 s") << 1200 << true;
    QTest::newRow("never released") << -1 << false;
}

void DataModuleTest::writeWaitsForTheLock()
{
    QFETCH(int, releaseAfterMs);
    QFETCH(bool, stored);
    KolvFixture kolv;
    QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
    Tdm &dm = kolv.dm();
    // Short where the wait is to fail; the usual one where it is to succeed,
    // which leaves room for a server's lock held by a test running beside.
    dm.setLockTimeout(releaseAfterMs < 0 ? 2500 : kolv::defaultLockTimeoutMs);
    LockProbe probe(kolv, releaseAfterMs);
    dm.setWriteWatcher(&probe);
    if (releaseAfterMs != 0)
        kolv.holdWriteLock();

    QString error;
    try {
        dm.transaction([&] {
            dm.execute("insert into fingerid (pid,name) values(?,?)", {5, "Anna"});
            // A nested write joins the outer one and is not told again.
            dm.transaction([&] { dm.execute("insert into fingerid (pid,name) values(?,?)", {6, "Berta"}); });
        });
    } catch (const DbError &e) {
        error = e.text();
    }
    if (releaseAfterMs < 0)
        kolv.releaseWriteLock();
    dm.setWriteWatcher(nullptr);

    QCOMPARE(probe.events, (QStringList{"start", "end"}));
    if (releaseAfterMs > 0) {
        QVERIFY(probe.released);
        QVERIFY2(probe.longest >= releaseAfterMs, qPrintable(QString::number(probe.longest)));
    }
    if (releaseAfterMs < 0)
        QVERIFY2(probe.longest >= 1000, qPrintable(QString::number(probe.longest)));
    // On a server the writer lock is the whole database's, which tests in
    // other schemas may hold at the same moment.
    if (releaseAfterMs == 0 && !kolv.onServer())
        QCOMPARE(probe.longest, -1);
    QCOMPARE(error.isEmpty(), stored);
    if (!stored)
        QVERIFY2(error.contains("gesperrt") && error.contains("nichts geschrieben"), qPrintable(error));
    QCOMPARE(kolv.value("select count(*) from fingerid").toInt(), stored ? 2 : 0);

    // The next write goes through on the same connection.
    dm.transaction([&] { dm.execute("insert into fingerid (pid,name) values(?,?)", {7, "Cora"}); });
    QCOMPARE(kolv.value("select count(*) from fingerid where pid=7").toInt(), 1);
}

void DataModuleTest::passwordInTheDictionaryIsRefused_data()
{
    QTest::addColumn<QString>("connect");
    QTest::addColumn<QString>("keyword");
    QTest::newRow("password") << "host=/nonexistent/kolv dbname=kolv user=kolv password=geheim"
                              << "password";
    QTest::newRow("after ';', upper case") << "host=/nonexistent/kolv;PASSWORD = 'geh eim'"
                                           << "password";
    QTest::newRow("sslpassword") << "host=/nonexistent/kolv sslpassword=geheim"
                                 << "sslpassword";
}

// kolv.add is read by every station of the installation: a password written
// into it by hand is refused before anything connects, with a message naming
// the file and where a password belongs. Nothing of it is shown.
void DataModuleTest::passwordInTheDictionaryIsRefused()
{
    QFETCH(QString, connect);
    QFETCH(QString, keyword);
    QTemporaryDir dir;
    const QString file = dir.filePath("kolv.add");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kolv::serverDescription(connect));
    f.close();
    Tdm dm(QStringLiteral("with password"));
    dm.setConnectionPath(file);
    try {
        dm.open();
        QFAIL("connected");
    } catch (const DbError &e) {
        QVERIFY2(e.text().startsWith(file + " enthält in CONNECT ein Passwort (" + keyword + ")"),
                 qPrintable(e.text()));
        QVERIFY2(e.text().contains(".pgpass") && e.text().contains("pg_service.conf"), qPrintable(e.text()));
        QVERIFY(!e.text().contains("geheim") && !e.text().contains("geh eim"));
    }
    QVERIFY(!dm.connected());
}

// A select Qt's driver reads row by row leaves that row mode set on the
// server connection, and libpq applied it to the first statement of the
// data module's next batch: the terminal directory, read with its settings
// in one batch, came out empty.
void DataModuleTest::directoryReadWholeAfterADriverSelect()
{
    KolvFixture kolv;
    QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
    Tdbini settings(kolv.dm());
    kolv.dm().LoadTerminals(settings);
    const int terminals = kolv.dm().TerminalCount();
    QVERIFY(terminals > 0);
    {
        QSqlQuery q(kolv.dm().database());
        q.setForwardOnly(true);
        QVERIFY(q.exec(QStringLiteral("select typid from geraetetree")));
        QVERIFY(q.next());
        q.finish();
    }
    kolv.dm().terminalsChanged();
    kolv.dm().LoadTerminals(settings);
    QCOMPARE(kolv.dm().TerminalCount(), terminals);
}

void DataModuleTest::openedAheadOnlyForTheFileAsked_data()
{
    QTest::addColumn<QString>("asked");  // the file open() is asked for: "ahead" or "other"
    QTest::addColumn<bool>("checkFails");
    QTest::addColumn<bool>("taken");  // the connection opened ahead is the one used
    QTest::newRow("the same file") << "ahead" << false << true;
    QTest::newRow("data.ini changed meanwhile") << "other" << false << false;
    QTest::newRow("its check failed") << "ahead" << true << false;
}

// While the window is built, the installation data.ini names is opened and
// checked on the data thread. open() takes that connection only for the file
// it is asked for, and only when its check passed; otherwise the file asked
// for is opened and checked as without it.
void DataModuleTest::openedAheadOnlyForTheFileAsked()
{
    QFETCH(QString, asked);
    QFETCH(bool, checkFails);
    QFETCH(bool, taken);
    KolvFixture ahead, other;
    QVERIFY2(ahead.ok() && other.ok(), qPrintable(ahead.error() + other.error()));
    ahead.sql("insert into fingerid (pid,name) values (1,'Ahead')");
    other.sql("insert into fingerid (pid,name) values (1,'Other')");
    Tdm dm(QStringLiteral("opened ahead"));
    dm.startThread();
    int checks = 0;
    dm.openAhead(ahead.dictionaryFile(), [&](Tdm &d) {
        ++checks;
        // A statement, as the start-up's check runs them.
        d.execute(QStringLiteral("select count(*) from fingerid"));
        if (checkFails)
            throw DbError(QStringLiteral("Tabelle fehlt"));
    });
    // Waits behind the opening on the data thread.
    dm.setConnectionPath((asked == "ahead" ? ahead : other).dictionaryFile());
    const QString aheadName = dm.call([](Tdm &d) { return d.database().connectionName(); });
    dm.open();
    QString name;
    dm.forEachRow(QStringLiteral("select name from fingerid where pid=1"), {},
                  [&](const QSqlQuery &q) { name = q.value(0).toString(); });
    QCOMPARE(name, asked == "ahead" ? QString("Ahead") : QString("Other"));
    if (ahead.onServer()) {
        // A server is connected to when asked, not before.
        QCOMPARE(checks, 0);
        QVERIFY(aheadName.isEmpty());
        QVERIFY(!dm.takeCheckedAhead());
        return;
    }
    QCOMPARE(checks, 1);
    QCOMPARE(dm.takeCheckedAhead(), taken);
    QVERIFY(!dm.takeCheckedAhead());  // told once
    QCOMPARE(dm.call([](Tdm &d) { return d.database().connectionName(); }) == aheadName, taken);
}

// A file opened ahead that is no database tells nothing then; open() tells
// what it tells without the opening ahead.
void DataModuleTest::failedOpeningAheadIsToldByOpen()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("kolv.add");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, 'x'));
    f.close();
    const auto openError = [&](bool openedAhead) {
        Tdm dm(QStringLiteral("no database"));
        dm.startThread();
        if (openedAhead)
            dm.openAhead(file, data::checkSchema);
        dm.setConnectionPath(file);
        QString text;
        try {
            dm.open();
            data::checkSchema(dm);
        } catch (const DbError &e) {
            text = e.text();
        }
        return text;
    };
    const QString told = openError(true);
    QVERIFY(!told.isEmpty());
    QCOMPARE(told, openError(false));
}

QTEST_GUILESS_MAIN(DataModuleTest)
#include "tst_datamodule.moc"
