// The stand-in synchronisation service: when a request is due, what applying
// the journal does to the simulated terminals, and the real process against a
// database the test keeps reading meanwhile.
#include "data/dberror.h"
#include "data/tdm.h"
#include "tests/support/kolvfixture.h"
#include "tools/kolv-service/kolvservice.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>
#include <memory>

using namespace kolvservice;

namespace {

// Every at() time falls on this day, the day that the serial time in requestDue_data names, so
// cases that are early and cases that are due differ only by the clock.
const QDate requestDay(2024, 12, 6);

// ms lets a case land a single millisecond before the full minute.
QDateTime at(int h, int m, int s, int ms = 0)
{
    return QDateTime(requestDay, QTime(h, m, s, ms));
}

void addIni(KolvFixture &kolv, const QStringList &rows)
{
    for (const QString &row : rows) {
        // Splits at the first '=', so a value may itself contain '='.
        const int eq = row.indexOf(QLatin1Char('='));
        kolv.sql(QStringLiteral("insert into ini (schluessel,wert) values(?,?)"), {row.left(eq), row.mid(eq + 1)});
    }
}

QString ini(KolvFixture &kolv, const QString &key)
{
    return kolv.value(QStringLiteral("select wert from ini where schluessel=?"), {key}).toString();
}

void addJournal(KolvFixture &kolv, int pid, const QString &geraet, const QString &action, const QString &postet)
{
    kolv.sql(QStringLiteral("insert into fingerstatus (pid,geraet,action,postet) values(?,?,?,?)"),
             {pid, geraet, action, postet});
}

void addTemplate(KolvFixture &kolv, int pid, int fid, const QByteArray &data)
{
    kolv.sql(QStringLiteral("insert into Fingerdata (PID,FID,Datatype,fdata) values(?,?,1,?)"), {pid, fid, data});
}

QStringList store(KolvFixture &kolv)
{
    // Each row reads "terminal|pid|finger|fdata in hex", e.g. "2|19|1|1901", ordered so that whole
    // lists can be compared.
    return kolv.rows(QStringLiteral("select geraet, pid, fid, %1 from service_terminal_store"
                                    " order by geraet, pid, fid")
                         .arg(kolv.hex("fdata")));
}

}  // namespace

class KolvServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void requestDue_data();
    void requestDue();
    void journalAppliedToTerminals();
    void timedRequestWaitsForItsTime();
    void busyDatabaseLeavesRequestPending();
    void journalReadFailingPartWayAppliesNothing();
    void serviceProcessHandlesRequest();
    void serviceProcessOutlivesALostConnection();

private:
    // Shared by the rows of the request table: building an installation costs more than the check.
    std::unique_ptr<KolvFixture> m_requests;
};

void KolvServiceTest::initTestCase()
{
    // A failure here stops the whole test program, so no data row of requestDue runs against a
    // broken fixture.
    m_requests = std::make_unique<KolvFixture>();
    QVERIFY2(m_requests->ok(), qPrintable(m_requests->error()));
}

void KolvServiceTest::requestDue_data()
{
    QTest::addColumn<QStringList>("iniRows");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("due");

    // 45632.25 is 6 December 2024 06:00.
    const QString timed = QStringLiteral("PELVAR_SYNCMODE=1");
    const QString point = QStringLiteral("PELVAR_DOUPDATETIME=45632.25");
    const QString comma = QStringLiteral("PELVAR_DOUPDATETIME=45632,25");
    const QString pending = QStringLiteral("PELVAR_DOUPDATE=1");
    // Only the value "1" counts as a request; a missing row, "0" and "true" do not.
    QTest::newRow("no request row") << QStringList{} << at(12, 0, 0) << false;
    QTest::newRow("request reset") << QStringList{"PELVAR_DOUPDATE=0"} << at(12, 0, 0) << false;
    QTest::newRow("the word true is no request") << QStringList{"PELVAR_DOUPDATE=true"} << at(12, 0, 0) << false;
    // Modes 0 and 2 ignore the time: five o'clock is an hour before the given time, yet the
    // request is due.
    QTest::newRow("immediate") << QStringList{pending, "PELVAR_SYNCMODE=0", point} << at(5, 0, 0) << true;
    QTest::newRow("mode 2 is immediate") << QStringList{pending, "PELVAR_SYNCMODE=2", point} << at(5, 0, 0) << true;
    // One millisecond short of the time is still early, so the comparison keeps milliseconds.
    QTest::newRow("timed, a second early") << QStringList{pending, timed, point} << at(5, 59, 59, 999) << false;
    QTest::newRow("timed, on the minute") << QStringList{pending, timed, point} << at(6, 0, 0) << true;
    QTest::newRow("timed, later") << QStringList{pending, timed, point} << at(6, 1, 0) << true;
    // The time carries its day: 23:00 the evening before is not due, although it is later on the
    // clock.
    QTest::newRow("timed, the day before")
        << QStringList{pending, timed, point} << QDateTime(requestDay.addDays(-1), QTime(23, 0)) << false;
    // The comma form is read like the point form.
    QTest::newRow("decimal comma, early") << QStringList{pending, timed, comma} << at(5, 59, 0) << false;
    QTest::newRow("decimal comma, due") << QStringList{pending, timed, comma} << at(6, 0, 0) << true;
    // A time nobody can read must not keep the request pending for good.
    QTest::newRow("unreadable time") << QStringList{pending, timed, "PELVAR_DOUPDATETIME=morgen"} << at(5, 0, 0)
                                     << true;
    // Timed mode without a time row does not hold the request back.
    QTest::newRow("timed without a time") << QStringList{pending, timed} << at(5, 0, 0) << true;
    // A text in a form nobody writes is unreadable, not read in part: its
    // leading 45632 (midnight) would hold the request back the evening before.
    const QDateTime eveningBefore(requestDay.addDays(-1), QTime(23, 0));
    QTest::newRow("wrong separator") << QStringList{pending, timed, "PELVAR_DOUPDATETIME=45632;25"} << eveningBefore
                                     << true;
    QTest::newRow("thousands point") << QStringList{pending, timed, "PELVAR_DOUPDATETIME=45.632,25"} << eveningBefore
                                     << true;
    QTest::newRow("blank inside") << QStringList{pending, timed, "PELVAR_DOUPDATETIME=45632 25"} << eveningBefore
                                  << true;
    QTest::newRow("hex") << QStringList{pending, timed, "PELVAR_DOUPDATETIME=0xB240"} << eveningBefore << true;
    // Blanks around the number are dropped and the time is read, so on the evening before the
    // request waits.
    QTest::newRow("blanks around") << QStringList{pending, timed, "PELVAR_DOUPDATETIME= 45632,25 "} << eveningBefore
                                   << false;
}

void KolvServiceTest::requestDue()
{
    QFETCH(QStringList, iniRows);
    QFETCH(QDateTime, now);
    QFETCH(bool, due);
    KolvFixture &kolv = *m_requests;
    // The fixture is shared by all rows, so the three keys are cleared before each row writes its
    // own.
    kolv.sql("delete from ini where schluessel in ('PELVAR_DOUPDATE','PELVAR_SYNCMODE','PELVAR_DOUPDATETIME')");
    addIni(kolv, iniRows);
    QCOMPARE(kolvservice::requestDue(readSyncRequest(kolv.dm()), now), due);
}

void KolvServiceTest::journalAppliedToTerminals()
{
    KolvFixture kolv;
    QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
    Tdm &db = kolv.dm();
    addIni(kolv, {"PELVAR_DOUPDATE=1", "PELVAR_DIDUPDATE=unbekannt"});
    addTemplate(kolv, 17, 1, QByteArray::fromHex("1701"));
    addTemplate(kolv, 17, 2, QByteArray::fromHex("1702"));
    addTemplate(kolv, 18, 3, QByteArray::fromHex("1803"));
    // What the terminals held after an earlier synchronisation.
    ensureTerminalStore(db);
    // Terminal 1 holds 17's finger 5; terminal 2 holds 18's finger 3 and 19's finger 1.
    kolv.sql(QStringLiteral("insert into service_terminal_store values ('1',17,5,1,?), ('2',18,3,1,?), ('2',19,1,1,?)"),
             {QByteArray::fromHex("1705"), QByteArray::fromHex("1803"), QByteArray::fromHex("1901")});

    addJournal(kolv, 17, "1", "+", "2026-12-10 09:00:00");  // replaces the old finger 5
    addJournal(kolv, 18, "2", "-", "2026-12-10 09:00:00");  // 19 stays on terminal 2
    addJournal(kolv, 18, "4", "+", "2026-12-10 09:00:01");
    // Written out of order: the later "-" decides, although its row came first.
    addJournal(kolv, 17, "5", "-", "2026-12-10 09:00:03");
    addJournal(kolv, 17, "5", "+", "2026-12-10 09:00:02");
    // Within one second the order of writing decides.
    addJournal(kolv, 18, "6", "-", "2026-12-10 09:00:04");
    addJournal(kolv, 18, "6", "+", "2026-12-10 09:00:04");
    addJournal(kolv, 17, "1", "?", "2026-12-10 09:00:05");  // not ours to apply or to drop

    const QDateTime now(QDate(2026, 12, 10), QTime(9, 40, 2));
    const std::optional<ApplyResult> result = handlePendingRequest(db, now);
    QVERIFY(result);
    // Seven journal rows are applied (all but "?"): four "+" on terminals 1, 4, 5 and 6, three "-"
    // on terminals 2, 5 and 6, over five distinct terminals.
    QCOMPARE(result->applied, 7);
    QCOMPARE(result->added, 4);
    QCOMPARE(result->removed, 3);
    QCOMPARE(result->terminals, 5);
    QCOMPARE(result->unknown, 1);

    // Terminal 1 now holds 17's Fingerdata fingers 1 and 2, with finger 5 gone; terminal 2 keeps
    // only 19; terminal 4 gains 18; terminal 5 ends empty because its later "-" wins; terminal 6
    // holds 18 because its "+" was written after the "-" in the same second.
    QCOMPARE(store(kolv), (QStringList{"1|17|1|1701", "1|17|2|1702", "2|19|1|1901", "4|18|3|1803", "6|18|3|1803"}));
    // Applied rows leave the journal; only the row with the unknown action stays.
    QCOMPARE(kolv.rows("select pid, geraet, action from fingerstatus"), QStringList{"17|1|?"});
    // The old value is overwritten with the handling time (day.month.year hour:minute:second), and
    // the count below shows the row is replaced, not added.
    QCOMPARE(ini(kolv, "PELVAR_DIDUPDATE"), QStringLiteral("10.12.2026 09:40:02"));
    QCOMPARE(ini(kolv, "PELVAR_DOUPDATE"), QStringLiteral("0"));
    QCOMPARE(kolv.value("select count(*) from ini where schluessel='PELVAR_DIDUPDATE'").toInt(), 1);
    QCOMPARE(requestLogLine(now, *result),
             QStringLiteral("10.12.2026 09:40:02 Abgleich: 7 Einträge angewandt (4 +, 3 -), 5 Terminals,"
                            " 1 mit unbekannter Aktion übergangen"));

    // Handled once: the next tick finds nothing to do.
    QVERIFY(!handlePendingRequest(db, now.addSecs(1)));
}

void KolvServiceTest::timedRequestWaitsForItsTime()
{
    KolvFixture kolv;
    QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
    Tdm &db = kolv.dm();
    addIni(kolv, {"PELVAR_DOUPDATE=1", "PELVAR_SYNCMODE=1", "PELVAR_DOUPDATETIME=45632,25"});
    addTemplate(kolv, 17, 1, QByteArray::fromHex("1701"));
    addJournal(kolv, 17, "1", "+", "2024-12-06 05:00:00");

    // One second before its time the call returns nothing and touches nothing: the request, the
    // journal and the absence of a result row all stay as they were.
    QVERIFY(!handlePendingRequest(db, at(5, 59, 59)));
    QCOMPARE(ini(kolv, "PELVAR_DOUPDATE"), QStringLiteral("1"));
    QCOMPARE(kolv.value("select count(*) from fingerstatus").toInt(), 1);
    QVERIFY(kolv.rows("select * from ini where schluessel='PELVAR_DIDUPDATE'").isEmpty());

    const std::optional<ApplyResult> result = handlePendingRequest(db, at(6, 0, 1));
    QVERIFY(result);
    QCOMPARE(result->applied, 1);
    QCOMPARE(store(kolv), QStringList{"1|17|1|1701"});
    QCOMPARE(ini(kolv, "PELVAR_DOUPDATE"), QStringLiteral("0"));
    // The result row records the time of handling, not the requested time.
    QCOMPARE(ini(kolv, "PELVAR_DIDUPDATE"), QStringLiteral("06.12.2024 06:00:01"));
}

void KolvServiceTest::busyDatabaseLeavesRequestPending()
{
    KolvFixture kolv;
    QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
    Tdm &db = kolv.dm();
    // A short lock timeout, so that the blocked call ends with DbError instead of waiting out the
    // held lock.
    db.setLockTimeout(200);
    addIni(kolv, {"PELVAR_DOUPDATE=1"});
    addJournal(kolv, 17, "1", "-", "2024-12-06 05:00:00");

    kolv.holdWriteLock();  // the station writing at length
    QVERIFY_THROWS_EXCEPTION(DbError, handlePendingRequest(db, at(6, 0, 0)));
    kolv.releaseWriteLock();
    // The failed attempt leaves both the request and the journal row in place.
    QCOMPARE(ini(kolv, "PELVAR_DOUPDATE"), QStringLiteral("1"));
    QCOMPARE(kolv.value("select count(*) from fingerstatus").toInt(), 1);

    // The next tick succeeds on the same connection.
    QVERIFY(handlePendingRequest(db, at(6, 0, 1)));
    QCOMPARE(ini(kolv, "PELVAR_DOUPDATE"), QStringLiteral("0"));
    QCOMPARE(kolv.value("select count(*) from fingerstatus").toInt(), 0);
}

// A journal that cannot be read whole is not applied in part: the request
// stays pending, the terminals keep what they held and every row waits for
// the next request, which applies them all.
void KolvServiceTest::journalReadFailingPartWayAppliesNothing()
{
    KolvFixture kolv;
    QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
    Tdm &db = kolv.dm();
    addIni(kolv, {"PELVAR_DOUPDATE=1", "PELVAR_DIDUPDATE=unbekannt"});
    addTemplate(kolv, 17, 1, QByteArray::fromHex("1701"));
    ensureTerminalStore(db);
    kolv.sql(QStringLiteral("insert into service_terminal_store values ('9',18,3,1,?)"), {QByteArray::fromHex("1803")});
    // Eight "+" rows, one per terminal; terminal 9 already holds person 18.
    for (int terminal = 1; terminal <= 8; ++terminal)
        addJournal(kolv, 17, QString::number(terminal), "+", "2024-12-06 05:00:00");
    const QStringList journal = kolv.rows("select * from fingerstatus order by id");

    // Reading the action of the row for terminal 5 fails, so rows 1 to 4 have already been read
    // when the error comes.
    kolv.failReading("fingerstatus", {"id", "pid", "geraet", "action", "postet"}, "action", "geraet = '5'");
    QVERIFY_THROWS_EXCEPTION(DbError, handlePendingRequest(db, at(6, 0, 0)));
    // Undoes failReading so that the checks below can read the table.
    kolv.readRowsAgain("fingerstatus");
    QCOMPARE(ini(kolv, "PELVAR_DOUPDATE"), QStringLiteral("1"));
    QCOMPARE(ini(kolv, "PELVAR_DIDUPDATE"), QStringLiteral("unbekannt"));
    QCOMPARE(store(kolv), QStringList{"9|18|3|1803"});
    QCOMPARE(kolv.rows("select * from fingerstatus order by id"), journal);

    const std::optional<ApplyResult> result = handlePendingRequest(db, at(6, 0, 1));
    QVERIFY(result);
    QCOMPARE(result->applied, 8);
    // The earlier terminal 9 row plus person 17 on each of terminals 1 to 8.
    QCOMPARE(store(kolv).size(), 9);
    QCOMPARE(kolv.value("select count(*) from fingerstatus").toInt(), 0);
}

void KolvServiceTest::serviceProcessHandlesRequest()
{
    const QString binDir = qEnvironmentVariable("STATION_BIN_DIR");
    QVERIFY2(!binDir.isEmpty(), "STATION_BIN_DIR is not set");
    KolvFixture kolv;
    QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
    addTemplate(kolv, 17, 1, QByteArray::fromHex("1701"));

    QProcess service;
    service.setProgram(binDir + QStringLiteral("/kolv-service"));
    // The service polls every 100 ms, so the five-second waits below leave room for many ticks.
    service.setArguments({kolv.dir(), QStringLiteral("--interval-ms"), QStringLiteral("100")});
    service.start();
    QVERIFY2(service.waitForStarted(5000), qPrintable(service.errorString()));

    // Waits until the service reports itself alive before the request is written.
    QTRY_COMPARE_WITH_TIMEOUT(ini(kolv, "SERVICE_ISALIVE"), QStringLiteral("1"), 5000);
    addJournal(kolv, 17, "1", "+", "2026-12-10 09:00:00");
    addIni(kolv, {"PELVAR_DOUPDATE=1"});
    // Polls until the service has reset the request, which is the sign it was handled.
    QTRY_COMPARE_WITH_TIMEOUT(ini(kolv, "PELVAR_DOUPDATE"), QStringLiteral("0"), 5000);
    QVERIFY(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$")
                .match(ini(kolv, "PELVAR_DIDUPDATE"))
                .hasMatch());
    QCOMPARE(store(kolv), QStringList{"1|17|1|1701"});

    service.terminate();  // SIGTERM
    QVERIFY(service.waitForFinished(5000));
    // After SIGTERM the service is expected to exit normally with code 0 and to set
    // SERVICE_ISALIVE back to 0.
    QCOMPARE(service.exitStatus(), QProcess::NormalExit);
    QCOMPARE(service.exitCode(), 0);
    QCOMPARE(ini(kolv, "SERVICE_ISALIVE"), QStringLiteral("0"));
    const QString out = QString::fromLocal8Bit(service.readAllStandardOutput());
    // With a count of one the log uses the singular forms, "Eintrag" and "Terminal".
    QVERIFY2(out.contains(QStringLiteral("Abgleich: 1 Eintrag angewandt (1 +, 0 -), 1 Terminal\n")), qPrintable(out));
    QVERIFY2(service.readAllStandardError().isEmpty(), "the service reported an error");
}

// The server ends the running service's connection: the tick that finds it
// gone reports it once, the next one connects again, and the request made
// meanwhile is handled.
void KolvServiceTest::serviceProcessOutlivesALostConnection()
{
    if (KolvFixture::testServer().isNull())
        QSKIP("needs the database server (KOLV_TEST_SERVER)");
    const QString binDir = qEnvironmentVariable("STATION_BIN_DIR");
    QVERIFY2(!binDir.isEmpty(), "STATION_BIN_DIR is not set");
    KolvFixture kolv;
    QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
    addTemplate(kolv, 17, 1, QByteArray::fromHex("1701"));

    // libpq names the service's connection after this, so that the test finds it among the others.
    const QString appName = QStringLiteral("kolvtest-") + QUuid::createUuid().toString(QUuid::Id128);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGAPPNAME"), appName);
    QProcess service;
    service.setProcessEnvironment(env);
    service.setProgram(binDir + QStringLiteral("/kolv-service"));
    service.setArguments({kolv.dir(), QStringLiteral("--interval-ms"), QStringLiteral("100")});
    service.start();
    QVERIFY2(service.waitForStarted(5000), qPrintable(service.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(ini(kolv, "SERVICE_ISALIVE"), QStringLiteral("1"), 5000);

    QCOMPARE(kolv.dropConnectionsOf(appName), 1);
    addJournal(kolv, 17, "1", "+", "2026-12-10 09:00:00");
    addIni(kolv, {"PELVAR_DOUPDATE=1"});
    // A longer wait than in serviceProcessHandlesRequest, since the service must first notice the
    // loss and connect again.
    QTRY_COMPARE_WITH_TIMEOUT(ini(kolv, "PELVAR_DOUPDATE"), QStringLiteral("0"), 10000);
    QCOMPARE(store(kolv), QStringList{"1|17|1|1701"});

    service.terminate();
    QVERIFY(service.waitForFinished(5000));
    QCOMPARE(service.exitCode(), 0);
    QCOMPARE(ini(kolv, "SERVICE_ISALIVE"), QStringLiteral("0"));
    const QString err = QString::fromLocal8Bit(service.readAllStandardError());
    // Each message appears exactly once: the loss is not reported again on every tick while the
    // service reconnects.
    QCOMPARE(err.count(QStringLiteral("Die Verbindung zum Datenbankserver wurde unterbrochen")), 1);
    QCOMPARE(err.count(QStringLiteral("kolv-service: Datenbank wieder erreichbar\n")), 1);
}

QTEST_GUILESS_MAIN(KolvServiceTest)
#include "tst_kolvservice.moc"
