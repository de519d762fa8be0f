// The operator's station while its database server cannot be reached: at
// start-up (a server that accepts connections and never answers, as behind
// a firewall) and in the middle of a run (the server goes away and comes
// back, through a relay the test cuts). The windows keep working, the status
// bar says what happens and when the next attempt comes, a menu item that
// needs the database says at once that it cannot run, and closing the
// station works whatever the connection does.
#include "app/stationprogram.h"
#include "assign/personmaintenance.h"
#include "data/clock.h"
#include "data/dberror.h"
#include "data/inifile.h"
#include "data/kolvinstallation.h"
#include "data/serverwatchdog.h"
#include "data/tdm.h"
#include "module/station.h"
#include "tests/support/controls.h"
#include "tests/support/handfixture.h"
#include "tests/support/kolvfixture.h"
#include "tests/support/scriptedoperatorui.h"
#include "tests/support/serverrelay.h"
#include "tests/support/silentserver.h"
#include "tests/support/simcontrol.h"
#include "tests/support/windowinput.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>

namespace {

// The station as the program wires it, on an installation whose dictionary
// names CONNECT, with its status timer running as in a real run.
struct ServerStation
{
    QTemporaryDir installation;
    QTemporaryDir programDir;
    ScriptedOperatorUi ui;
    Clock clock;
    std::unique_ptr<StationProgram> program;

    explicit ServerStation(const QString &connect)
    {
        QDir().mkpath(installation.filePath("daten"));
        QFile description(installation.filePath(kolv::dictionaryPath()));
        description.open(QIODevice::WriteOnly);
        description.write(kolv::serverDescription(connect));
        description.close();
        writeHandFiles(programDir.path() + "/");
        IniFile(programDir.filePath("data.ini")).writeString("APPLICATION", "DATAPATH", installation.path() + "/");
        program = std::make_unique<StationProgram>(clock, ui, programDir.path(), SimControl::binDir());
    }
    Tmainform &main() { return *program->mainform; }
    QString status(int panel) { return main().statusText(panel); }
    // The menu item chosen with the operator's clicks on the menu bar.
    void trigger(const char *action) { QVERIFY(chooseFromMenuBar(&main(), control<QAction>(&main(), action))); }
};

}  // namespace

class TestServerOutage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The last window closing would end the test's event loops too.
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }

    void silentServerAtStartUp_data()
    {
        QTest::addColumn<QString>("extra");  // what CONNECT says besides host and port
        QTest::newRow("no connect_timeout") << "";
        QTest::newRow("connect_timeout=0: wait for ever") << "connect_timeout=0";
        QTest::newRow("connect_timeout=60") << "connect_timeout=60";
    }

    void silentServerAtStartUp()
    {
        QFETCH(QString, extra);
        // It lets go of a connection after 30 s, so that a station without a
        // limit of its own fails this test instead of hanging it.
        SilentServer silent(30000);
        QVERIFY(silent.port() > 0);
        ServerStation station(silent.connect(extra));
        QElapsedTimer clock;
        clock.start();
        qint64 firedAt = -1;
        QTimer::singleShot(300, [&] { firedAt = clock.elapsed(); });
        station.main().show();
        // The event loop turns while the station connects: the timer fires
        // on time (generously: far below any connection timeout).
        QTRY_VERIFY_WITH_TIMEOUT(firedAt >= 0, 60000);
        QVERIFY2(firedAt < 3000, qPrintable(QString("the timer fired after %1 ms").arg(firedAt)));
        QTRY_VERIFY_WITH_TIMEOUT(silent.accepted() >= 1, 10000);
        QCOMPARE(station.status(0), QString("Dienst:unbekannt"));
        QCOMPARE(station.status(1), QString());  // not known, not shown
        QCOMPARE(station.status(2), QString("Verbinde mit dem Datenbankserver …"));
        QVERIFY(station.ui.messages.isEmpty());

        // Items stay enabled and say at once why they cannot run.
        for (const char *item : {"Erfassen1", "Zuweisen1", "Gertezuweisen1", "Einstellungen1"}) {
            QVERIFY2(control<QAction>(&station.main(), item)->isEnabled(), item);
            station.trigger(item);
            QVERIFY2(station.ui.messages.size() == 1 &&
                         station.ui.messages[0].startsWith("Der Datenbankserver ist nicht erreichbar; "),
                     qPrintable(station.ui.messages.join('\n')));
            station.ui.messages.clear();
        }
        // The attempt ends within the station's own bound, whatever CONNECT
        // says, and the bar says when the next one comes.
        QTRY_VERIFY_WITH_TIMEOUT(station.status(2).startsWith("Server nicht erreichbar – neuer Versuch in "),
                                 2000 * kolv::maxConnectTimeoutSeconds + 10000);
        QVERIFY(station.ui.messages.isEmpty());

        // Closing works while the station keeps trying.
        QVERIFY(station.main().close());
        QVERIFY(!station.main().isVisible());
        station.program.reset();
    }

    void silentThenHealthyServer_data()
    {
        QTest::addColumn<QString>("extra");  // what CONNECT says besides host and port
        QTest::newRow("connect_timeout=0: wait for ever") << "connect_timeout=0";
        QTest::newRow("connect_timeout=60") << "connect_timeout=60";
    }

    // The server named at start-up is silent (as behind a firewall); while
    // the station waits for its next attempt, the description is mended to
    // a server that answers. Whatever CONNECT says, the silent attempt ends
    // within the station's bound, and the next attempt of the schedule
    // connects: the station ends up working without the operator doing
    // anything.
    void silentThenHealthyServer()
    {
        QFETCH(QString, extra);
        if (KolvFixture::testServer().isNull())
            QSKIP("needs the database server (KOLV_TEST_SERVER)");
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        kolv.sql("insert into ini (schluessel,wert) values('SERVICE_ISALIVE','1')");
        SilentServer silent(60000);
        QVERIFY(silent.port() > 0);
        ServerStation station(silent.connect(extra));
        QElapsedTimer clock;
        clock.start();
        station.main().show();
        QTRY_VERIFY_WITH_TIMEOUT(silent.accepted() >= 1, 10000);
        QFile description(station.installation.filePath(kolv::dictionaryPath()));
        QVERIFY(description.open(QIODevice::WriteOnly));
        description.write(kolv::serverDescription(kolv.serverConnect()));
        description.close();
        // The attempt under way ends within the bound; the next comes after
        // the schedule's first wait and connects.
        QTRY_COMPARE_WITH_TIMEOUT(station.status(0), QString("Dienst:läuft"),
                                  1000 * kolv::maxConnectTimeoutSeconds + 8000);
        QVERIFY2(clock.elapsed() < 1000 * kolv::maxConnectTimeoutSeconds + 8000,
                 qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(station.ui.messages.isEmpty(), qPrintable(station.ui.messages.join('\n')));
        QVERIFY(station.main().close());
    }

    // The server goes away in the middle of a run and comes back: the tick
    // that finds it gone says so in the bar, never in a box; the bar says what is not known
    // and when the station tries again, instead of what the service did;
    // menu items say why they cannot run; once the server is back the
    // station connects by itself and everything works again.
    void outageIsShownAndOvercome()
    {
        if (KolvFixture::testServer().isNull())
            QSKIP("needs the database server (KOLV_TEST_SERVER)");
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        kolv.sql("insert into ini (schluessel,wert) values('SERVICE_ISALIVE','1')");
        ServerRelay relay(kolv.serverConnect());
        QVERIFY2(relay.ok(), qPrintable(relay.error()));
        ServerStation station(relay.connect());
        station.main().show();
        QTRY_COMPARE_WITH_TIMEOUT(station.status(0), QString("Dienst:läuft"), 20000);
        QVERIFY(station.ui.messages.isEmpty());

        relay.setDown(true);
        QTRY_COMPARE_WITH_TIMEOUT(station.status(0), QString("Dienst:unbekannt"), 20000);
        QCOMPARE(station.status(1), QString());
        QTRY_VERIFY_WITH_TIMEOUT(station.status(2).startsWith("Server nicht erreichbar – neuer Versuch"), 20000);
        // The tick says it in the bar; no box opens from a timer.
        QCOMPARE(station.ui.messages, QStringList());
        QVERIFY(control<QAction>(&station.main(), "QuorvelKolvGerteupdate1")->isEnabled());
        station.trigger("QuorvelKolvGerteupdate1");
        QCOMPARE(station.ui.messages.size(), 1);
        QVERIFY2(station.ui.messages[0].startsWith("Der Datenbankserver ist nicht erreichbar; "),
                 qPrintable(station.ui.messages[0]));
        // Several ticks later it has still said so only once.
        QTest::qWait(2500);
        QCOMPARE(station.ui.messages.size(), 1);

        relay.setDown(false);
        // The return is said once in the bar, then the usual status; no box.
        QTRY_COMPARE_WITH_TIMEOUT(station.status(2), QString("wieder verbunden"), 60000);
        QCOMPARE(station.status(0), QString("Dienst:läuft"));
        QTRY_VERIFY_WITH_TIMEOUT(station.status(2) != "wieder verbunden", 3000);
        QTest::qWait(2500);
        QVERIFY(station.status(2) != "wieder verbunden");
        QCOMPARE(station.ui.messages.size(), 1);
        QCOMPARE(station.status(1), QString("Abgleich: aus"));
        station.ui.setNextAnswer(true);  // nothing changed: request it all the same
        station.trigger("QuorvelKolvGerteupdate1");
        QCOMPARE(station.ui.messages.last(), QString("wurde ausgelöst"));
        QCOMPARE(kolv.value("select wert from ini where schluessel='PELVAR_DOUPDATE'").toString(), QString("1"));
        QVERIFY(station.main().close());
    }

    void settledCommitCountsAsAChange_data()
    {
        QTest::addColumn<bool>("answerLost");  // the server committed; else the commit never arrived
        QTest::newRow("committed, answer lost") << true;
        QTest::newRow("commit lost") << false;
    }

    // A write whose commit was cut off is settled once the server answers
    // again: one that landed is a change of this run (the close query asks
    // after it), one that did not is none; the operator is told either way.
    void settledCommitCountsAsAChange()
    {
        QFETCH(bool, answerLost);
        if (KolvFixture::testServer().isNull())
            QSKIP("needs the database server (KOLV_TEST_SERVER)");
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        ServerRelay relay(kolv.serverConnect());
        QVERIFY2(relay.ok(), qPrintable(relay.error()));
        ServerStation station(relay.connect());
        station.main().show();
        Tdm &dm = *station.program->dm;
        QTRY_VERIFY_WITH_TIMEOUT(dm.connected(), 20000);
        QVERIFY(!station.program->station.DataChanged);
        const WriteCheck check{"die Einstellung PELVAR_PROBE",
                               [](Tdm &d) { return d.exists("select 1 from ini where schluessel='PELVAR_PROBE'"); }};
        relay.cutAt(answerLost ? ServerRelay::Cut::AnswerOfNextCommit : ServerRelay::Cut::NextCommit);
        QString error;
        try {
            dm.transaction(check, [&] {
                dm.execute("insert into ini (schluessel,wert) values(?,?)", {"PELVAR_PROBE", "1"});
            });
        } catch (const DbError &e) {
            error = e.text();
        }
        QVERIFY(relay.cutDone());
        QVERIFY2(error.contains("steht noch nicht fest"), qPrintable(error));
        const auto told = [&] {
            for (const QString &m : station.ui.messages)
                if (m.startsWith("Nachtrag: "))
                    return m;
            return QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!told().isEmpty(), 30000);
        QVERIFY2(told().contains(answerLost ? "vollständig gespeichert" : "nicht gespeichert"), qPrintable(told()));
        QCOMPARE(station.program->station.DataChanged, answerLost);
        QCOMPARE(kolv.rows("select wert from ini where schluessel='PELVAR_PROBE'"),
                 answerLost ? QStringList{"1"} : QStringList{});
    }

    void renumberingSplitByTheServer_data()
    {
        QTest::addColumn<bool>("cut");  // the connection breaks; else the server only stalls
        QTest::newRow("the server stalls in the pause") << false;
        QTest::newRow("the connection breaks in the pause") << true;
    }

    // A renumbering waits inside its transaction with the event loop turning
    // (its pause between the "-" and the "+" rows), and the server stalls
    // or the connection breaks just then, for longer than the client's
    // limit. Whatever happens meanwhile in the station's event loop (its
    // status tick every second, connecting again), the renumbering is
    // stored whole or not at all, and the operator reads success only when
    // it is stored whole.
    void renumberingSplitByTheServer()
    {
        QFETCH(bool, cut);
        if (KolvFixture::testServer().isNull())
            QSKIP("needs the database server (KOLV_TEST_SERVER)");
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        kolv.sql("insert into ini (schluessel,wert) values('SERVICE_ISALIVE','1')");
        kolv.sql("insert into fingerid (pid,name) values (5000,'Teilung, Tom')");
        kolv.sql("insert into fingerid_to_geraet (pid,geraet) values (5000,'1'),(5000,'2')");
        ServerRelay relay(kolv.serverConnect());
        QVERIFY2(relay.ok(), qPrintable(relay.error()));
        ServerStation station(relay.connect());
        station.main().show();
        QTRY_COMPARE_WITH_TIMEOUT(station.status(0), QString("Dienst:läuft"), 20000);
        Tdm &dm = *station.program->dm;

        qsizetype toldInPause = -1;
        const auto pause = [&] {
            if (cut)
                relay.setDown(true);
            else
                relay.holdAnswers(60000);
            QTest::qWait(data::serverWaitLimitMs + 2000);
            relay.releaseAnswers();
            relay.setDown(false);
            // Time for the station to connect again, were it to.
            QElapsedTimer waited;
            waited.start();
            while (!dm.connected() && waited.elapsed() < 20000)
                QTest::qWait(100);
            QTest::qWait(1500);
            toldInPause = station.ui.messages.size();
        };
        QString error;
        try {
            assign::changePerson(dm, station.clock, {5000, "Teilung, Tom"}, 6000, "Teilung, Tom",
                                 {"1", "2", "4", "5", "6"}, pause);
        } catch (const DbError &e) {
            error = e.text();
        }
        // Nothing but the renumbering used the connection meanwhile: no
        // status tick read, failed and said so.
        QCOMPARE(toldInPause, qsizetype(0));
        const auto stored = [&] {
            return QStringList{kolv.rows("select pid from fingerid where pid in (5000,6000)").join(','),
                               kolv.rows("select distinct pid from fingerid_to_geraet").join(','),
                               kolv.rows("select pid || action || geraet from fingerstatus order by 1").join(',')};
        };
        const QStringList untouched{"5000", "5000", ""};
        const QStringList whole{"6000", "6000", "5000-1,5000-2,6000+1,6000+2"};
        if (error.isEmpty()) {
            QCOMPARE(stored(), whole);
            return;
        }
        if (error.contains("steht noch nicht fest")) {
            // The commit went out on the old connection and was cut: the
            // server tells later, and the station reports what it told.
            const auto told = [&] {
                for (const QString &m : station.ui.messages)
                    if (m.startsWith("Nachtrag: "))
                        return m;
                return QString();
            };
            QTRY_VERIFY_WITH_TIMEOUT(!told().isEmpty(), 40000);
            QCOMPARE(stored(), told().contains("vollständig gespeichert") ? whole : untouched);
            return;
        }
        QCOMPARE(stored(), untouched);
        QVERIFY2(error.contains("nichts davon gespeichert") || error.contains("nicht gespeichert"), qPrintable(error));
    }

    // The connection breaks while a commit is under way, and the server
    // process that was committing is still busy when the station is
    // connected again (here a statement sent with the commit runs longer
    // than the client's limit): the outcome cannot be told then. It is
    // asked again at the following rounds until it can, and then reported.
    void undecidedCommitIsAskedAgain()
    {
        if (KolvFixture::testServer().isNull())
            QSKIP("needs the database server (KOLV_TEST_SERVER)");
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        ServerStation station(kolv.serverConnect());
        station.main().show();
        Tdm &dm = *station.program->dm;
        QTRY_VERIFY_WITH_TIMEOUT(dm.connected(), 20000);
        const WriteCheck check{"die Einstellung PELVAR_PROBE",
                               [](Tdm &d) { return d.exists("select 1 from ini where schluessel='PELVAR_PROBE'"); }};
        const int busySeconds = data::serverWaitLimitMs / 1000 + 6;
        QString error;
        try {
            dm.transaction(check, [&] {
                dm.execute("insert into ini (schluessel,wert) values(?,?)", {"PELVAR_PROBE", "1"});
                // The write lands first, so that the installation's writer
                // lock is not held meanwhile (the other programs of the
                // server, other tests among them, would wait for it); the
                // session then works on, past the server's own statement
                // limit, which would end it first.
                dm.queue("commit");
                dm.queue("set statement_timeout = 0");
                dm.queue("select pg_sleep(?)", {busySeconds});
            });
        } catch (const DbError &e) {
            error = e.text();
        }
        QVERIFY2(error.contains("steht noch nicht fest"), qPrintable(error));
        // Connected again while the old server process still works.
        QTRY_VERIFY_WITH_TIMEOUT(dm.connected(), 5000);
        QVERIFY(dm.hasUnknownOutcomes());
        const auto told = [&] {
            for (const QString &m : station.ui.messages)
                if (m.startsWith("Nachtrag: "))
                    return m;
            return QString();
        };
        QVERIFY(told().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!told().isEmpty(), 30000);
        QVERIFY(!dm.hasUnknownOutcomes());
        QCOMPARE(kolv.rows("select wert from ini where schluessel='PELVAR_PROBE'"), QStringList{"1"});
        QVERIFY2(told().contains("ist vollständig gespeichert"), qPrintable(told()));
    }
};

QTEST_MAIN(TestServerOutage)
#include "tst_serveroutage.moc"
