// What a site can do to a station from outside, and what the station must
// hold whatever it is: a server backend that stops answering, another
// station stopped while it holds the writer lock, a commit whose answer is
// lost, a dictionary replaced or its -wal deleted while the station writes,
// a disk that fills up during a save. Each case places the fault exactly
// (a signal to the backend, a relay that cuts the connection at the commit,
// a file size limit) and checks what the operator is told and what is stored.
#include "data/clock.h"
#include "data/dberror.h"
#include "data/kolvinstallation.h"
#include "data/serverwatchdog.h"
#include "data/tdm.h"
#include "enrol/enrolmentstore.h"
#include "tests/support/kolvfixture.h"
#include "tests/support/serverrelay.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <csignal>
#include <sys/resource.h>
#include <thread>

namespace {

// One finger with three scans whose bytes tell this enrolment apart.
struct Enrolment
{
    FingerList fingers;
    ScanList scans;

    explicit Enrolment(uint8_t seed)
    {
        Tfinger &f = *fingers.byNumber(4);
        f.ScanCount = 3;
        f.BestScan = 1;
        f.BestScore = 70;
        f.Rank = 1;
        f.Selected = true;
        for (int n = 0; n < 3; ++n) {
            auto scan = std::make_unique<Tscan>();
            scan->FingerNo = 4;
            scan->ScanIndex = n;
            scan->TemplateLength = TEMPLATE_SIZE;
            for (int b = TEMPLATE_QUALITY_BYTE; b < TEMPLATE_SIZE; ++b)
                scan->Template[b] = uint8_t(seed + b * (n + 1));
            scan->Score = 70 - n;
            scan->Best = n == 0;
            scans.append(std::move(scan));
        }
    }
    EnrolmentSave save(int pid, const QString &name)
    {
        EnrolmentSave s;
        s.pid = pid;
        s.name = name;
        s.fingerSlots[3] = fingers.byNumber(4);
        return s;
    }
};

int backendOf(Tdm &dm)
{
    QSqlQuery &q = dm.run(QStringLiteral("select pg_backend_pid()"));
    const int pid = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return pid;
}

// Lets a stopped process go on after SAFETYMS whatever the test does, so that
// a station that waits without limit fails the test instead of hanging it.
class StoppedProcess
{
public:
    StoppedProcess(pid_t pid, int safetyMs) : m_pid(pid)
    {
        m_stopped = pid > 0 && ::kill(pid, SIGSTOP) == 0;
        m_thread = std::thread([this, safetyMs] {
            QElapsedTimer clock;
            clock.start();
            while (!m_done && clock.elapsed() < safetyMs)
                QThread::msleep(20);
            resume();
        });
    }
    ~StoppedProcess()
    {
        m_done = true;
        m_thread.join();
        resume();
    }
    bool stopped() const { return m_stopped; }
    void resume()
    {
        if (m_stopped.exchange(false))
            ::kill(m_pid, SIGCONT);
    }

private:
    pid_t m_pid;
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

QString writerProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/enrol-writer");
}

// A third program opening the installation now, as the Kolv service would.
QStringList freshRows(const QString &dictionary, const QString &select)
{
    kolv::Dictionary d;
    QStringList rows;
    const QString name = QStringLiteral("fresh-") + QString::number(QRandomGenerator::global()->generate());
    if (kolv::readDictionary(dictionary, &d).isEmpty() && kolv::openConnection(d, name).isEmpty()) {
        QSqlQuery q(QSqlDatabase::database(name, false));
        q.exec(select);
        while (q.next())
            rows << q.value(0).toString();
    }
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
    return rows;
}

}  // namespace

class TestSiteFaults : public QObject
{
    Q_OBJECT

    Clock clock;

private slots:
    void initTestCase() { QVERIFY2(QFile::exists(writerProgram()), qPrintable(writerProgram())); }

    // The server process of the station's own connection stops (SIGSTOP: it
    // answers neither the statement nor a cancel request). The save ends
    // with a message once the client's limit has passed, not after minutes;
    // the next save connects again and is stored.
    void stalledBackendEndsTheSave()
    {
        if (KolvFixture::testServer().isNull())
            QSKIP("needs the database server (KOLV_TEST_SERVER)");
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        Tdm &dm = kolv.dm();
        const int backend = backendOf(dm);
        QVERIFY(backend > 0);
        Enrolment e(1);
        QString error;
        QElapsedTimer took;
        {
            // Without a limit of its own the save would wait for ever; the
            // backend goes on after 60 s, so that the test fails instead.
            StoppedProcess stopped(pid_t(backend), 60000);
            QVERIFY(stopped.stopped());
            took.start();
            try {
                enrol::saveEnrolment(dm, clock, e.fingers, e.scans, e.save(41, "Stockend, Sina"));
            } catch (const DbError &failed) {
                error = failed.text();
            }
        }
        QVERIFY2(!error.isEmpty(), "saved while the server did not answer");
        QVERIFY2(error.startsWith(kolv::serverSilentText()), qPrintable(error));
        // Generous: the limit and the time to give up the connection.
        QVERIFY2(took.elapsed() < data::serverWaitLimitMs + 12000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(kolv.value("select count(*) from fingerid").toInt(), 0);
        enrol::saveEnrolment(dm, clock, e.fingers, e.scans, e.save(41, "Stockend, Sina"));
        QCOMPARE(kolv.rows("select pid, name from fingerid"), QStringList{"41|Stockend, Sina"});
    }

    // Another station holds the writer lock and stops (a laptop put to
    // sleep, a paused virtual machine): the server ends its session, idle
    // inside its transaction, before this station's wait for the lock gives
    // up, so that this station's save is stored; the stopped one's is not.
    void stoppedStationFreesTheWriterLock()
    {
        if (KolvFixture::testServer().isNull())
            QSKIP("needs the database server (KOLV_TEST_SERVER)");
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        QProcess other;
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other.start(writerProgram(), {kolv.dir(), "hold"});
        QVERIFY2(other.waitForStarted(5000), qPrintable(other.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(other.canReadLine() || other.state() != QProcess::Running, 30000);
        QCOMPARE(other.readLine(), QByteArray("holding\n"));
        StoppedProcess stopped(pid_t(other.processId()), 60000);
        QVERIFY(stopped.stopped());

        Enrolment e(2);
        enrol::saveEnrolment(kolv.dm(), clock, e.fingers, e.scans, e.save(42, "Wach, Walter"));
        QCOMPARE(kolv.rows("select pid, name from fingerid"), QStringList{"42|Wach, Walter"});
        stopped.resume();
        other.kill();
        other.waitForFinished(5000);
    }

    void unknownCommitOutcome_data()
    {
        QTest::addColumn<bool>("background");  // as the operator's station connects
        QTest::addColumn<bool>("answerLost");  // the server committed; else the commit never arrived
        QTest::newRow("answer lost") << false << true;
        QTest::newRow("commit lost") << false << false;
        QTest::newRow("answer lost, station") << true << true;
        QTest::newRow("commit lost, station") << true << false;
    }

    // The connection breaks while the save's commit is under way: the
    // station cannot know from its own side whether the server committed.
    // It asks the server on a new connection and tells the truth: stored
    // whole, or nothing stored. Waiting for a connection anyway, a program
    // asks at once and returns as the server decided; the operator's
    // station, which never waits for connecting, says that the outcome is
    // open and reports it once the connection is back.
    void unknownCommitOutcome()
    {
        QFETCH(bool, background);
        QFETCH(bool, answerLost);
        if (KolvFixture::testServer().isNull())
            QSKIP("needs the database server (KOLV_TEST_SERVER)");
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        ServerRelay relay(kolv.serverConnect());
        QVERIFY2(relay.ok(), qPrintable(relay.error()));
        QTemporaryDir dir;
        const QString dictionary = dir.filePath("kolv.add");
        QFile description(dictionary);
        QVERIFY(description.open(QIODevice::WriteOnly));
        description.write(kolv::serverDescription(relay.connect()));
        description.close();

        Tdm station(QStringLiteral("through the relay"));
        station.setConnectionPath(dictionary);
        station.setConnectInBackground(background);
        QStringList reported;
        station.setOutcomeReporter([&](const QString &text, bool) { reported << text; });
        if (background) {
            QVERIFY_THROWS_EXCEPTION(UnreachableError, station.open());
            QTRY_VERIFY_WITH_TIMEOUT(station.connected(), 20000);
        }
        Enrolment e(3);
        const EnrolmentSave save = e.save(43, "Offen, Olga");
        relay.cutAt(answerLost ? ServerRelay::Cut::AnswerOfNextCommit : ServerRelay::Cut::NextCommit);
        QString error;
        try {
            enrol::saveEnrolment(station, clock, e.fingers, e.scans, save);
        } catch (const DbError &failed) {
            error = failed.text();
        }
        QVERIFY(relay.cutDone());
        const QStringList stored = kolv.rows("select pid, name from fingerid");
        QCOMPARE(stored, answerLost ? QStringList{"43|Offen, Olga"} : QStringList{});
        if (!background) {
            // Asked at once: the save returns as stored, or says it is not.
            if (answerLost)
                QVERIFY2(error.isEmpty(), qPrintable(error));
            else
                QVERIFY2(error.contains("es wurde nichts gespeichert"), qPrintable(error));
            QVERIFY(reported.isEmpty());
            return;
        }
        QVERIFY2(error.contains("die Erfassung der Person 43 (Offen, Olga)") && error.contains("steht noch nicht fest"),
                 qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(reported.size(), 1, 30000);
        QCOMPARE(reported[0], answerLost
                                  ? QString("Nachtrag: Die Erfassung der Person 43 (Offen, Olga) ist vollständig "
                                            "gespeichert worden.")
                                  : QString("Nachtrag: Die Erfassung der Person 43 (Offen, Olga) ist nicht "
                                            "gespeichert worden; bitte noch einmal ausführen."));
        QVERIFY(!station.hasUnknownOutcomes());
    }

    void lostInsideATransaction_data()
    {
        QTest::addColumn<bool>("background");  // as the operator's station connects
        QTest::newRow("waiting for connections") << false;
        QTest::newRow("station") << true;
    }

    // The server ends the station's session in the middle of a write
    // transaction, and the action goes on after the failed statement (as
    // one that catches a read's error would). Nothing of it runs on a new
    // connection: every later statement of the transaction, and its
    // commit, fail without connecting; nothing is stored, and the operator
    // reads so. The next action connects again.
    void lostInsideATransaction()
    {
        QFETCH(bool, background);
        if (KolvFixture::testServer().isNull())
            QSKIP("needs the database server (KOLV_TEST_SERVER)");
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        Tdm station(QStringLiteral("losing its connection"));
        station.setConnectionPath(kolv.dictionaryFile());
        station.setConnectInBackground(background);
        const auto reachable = [&] {
            try {
                return station.exists("select 1");
            } catch (const DbError &) {
                return false;
            }
        };
        QTRY_VERIFY_WITH_TIMEOUT(reachable(), 20000);
        const int backend = backendOf(station);
        QString error;
        int failedStatements = 0;
        try {
            station.transaction([&] {
                station.execute("insert into fingerid (pid,name) values (51,'Vorher, Vera')");
                QVERIFY(kolv.value("select pg_terminate_backend(?)", {backend}).toBool());
                QTRY_VERIFY(kolv.value("select count(*) from pg_stat_activity where pid=?", {backend}).toInt() == 0);
                for (int i = 0; i < 2; ++i) {
                    try {
                        station.exists("select 1 from fingerid");
                    } catch (const DbError &) {
                        ++failedStatements;
                    }
                    // A new connection, were one made, would be there by now.
                    QTest::qWait(background ? 1500 : 0);
                }
                station.execute("insert into fingerid (pid,name) values (52,'Nachher, Nils')");
            });
        } catch (const DbError &e) {
            error = e.text();
        }
        QCOMPARE(failedStatements, 2);
        QVERIFY2(error.contains("es wurde nichts davon gespeichert"), qPrintable(error));
        QCOMPARE(kolv.rows("select pid from fingerid where pid in (51,52)"), QStringList());
        QTRY_VERIFY_WITH_TIMEOUT(reachable(), 20000);
    }

    void replacedDictionary_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("a copy moved over kolv.add") << "replaced";
        QTest::newRow("kolv.add-wal and -shm deleted") << "wal deleted";
    }

    // While the station runs, the dictionary is replaced by a copy (a backup
    // moved over it) or the files beside it are deleted. The station went on
    // writing into files nobody else reads; now its next write is refused,
    // naming the file, and the one after that opens the dictionary again and
    // is seen by every other program.
    void replacedDictionary()
    {
        QFETCH(QString, fault);
        if (!KolvFixture::testServer().isNull())
            QSKIP("SQLite files");
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        Tdm &dm = kolv.dm();
        const QString file = kolv.dictionaryFile();
        const auto add = [&](int pid) {
            dm.transaction([&] { dm.execute("insert into fingerid (pid,name) values(?,?)", {pid, "Person"}); });
        };
        add(1);
        if (fault == "replaced") {
            QVERIFY(QFile::copy(file, file + ".bak"));  // holds nothing of the write-ahead log
            QVERIFY(::rename(QFile::encodeName(file + ".bak").constData(), QFile::encodeName(file).constData()) == 0);
        } else {
            QVERIFY(QFile::remove(file + "-wal"));
            QVERIFY(QFile::remove(file + "-shm"));
        }
        QString error;
        try {
            add(2);
        } catch (const DbError &failed) {
            error = failed.text();
        }
        const QString named = fault == "replaced" ? file : file + "-wal";
        QVERIFY2(error.startsWith("Die Datei " + named + " wurde ersetzt oder gelöscht"), qPrintable(error));
        QVERIFY2(error.contains("es wurde nichts gespeichert"), qPrintable(error));
        add(3);
        QVERIFY(freshRows(file, "select pid from fingerid").contains("3"));
        QVERIFY(!freshRows(file, "select pid from fingerid").contains("2"));
    }

    // The disk fills up while a station saves (the process may write files
    // only up to 16 KB; SQLite's write-ahead log grows past it): each save
    // fails with one message naming the dictionary and the cause, nothing of
    // it is stored, and the file stays whole.
    void fullDiskOnSave()
    {
        if (!KolvFixture::testServer().isNull())
            QSKIP("SQLite files");
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        // The shared memory file is there before, as on a site where the
        // service runs: what fails is the save, not the opening.
        QCOMPARE(kolv.value("select count(*) from fingerid").toInt(), 0);
        QProcess writer;
        writer.setChildProcessModifier([] {
            struct rlimit limit;
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 16 * 1024;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_IGN);
        });
        writer.start(writerProgram(), {kolv.dir(), "compete", "Voll", "1", "100", "3"});
        QVERIFY(writer.waitForFinished(60000));
        QCOMPARE(writer.exitCode(), 0);
        // Each error's driver text follows on a line of its own.
        const QString out = QString::fromUtf8(writer.readAllStandardOutput());
        QStringList errors;
        for (const QString &line : out.split('\n', Qt::SkipEmptyParts))
            if (line.startsWith("error ") || line.startsWith("saved ") || line.startsWith("refused "))
                errors << line;
        QCOMPARE(errors.size(), 3);
        for (const QString &line : std::as_const(errors)) {
            QVERIFY2(line.startsWith("error 10"), qPrintable(out));
            QVERIFY2(line.contains("Die Datenbank " + kolv.dictionaryFile() + " kann nicht benutzt werden: ") &&
                         line.contains("begrenzt") && line.contains("Es wurde nichts gespeichert."),
                     qPrintable(line));
        }
        QCOMPARE(kolv.value("select count(*) from fingerid").toInt(), 0);
        QCOMPARE(kolv.value("pragma integrity_check").toString(), QString("ok"));
    }
};

QTEST_GUILESS_MAIN(TestSiteFaults)
#include "tst_sitefaults.moc"
