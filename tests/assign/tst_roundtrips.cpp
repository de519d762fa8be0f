#include "app/syncrequest.h"
#include "assign/personmaintenance.h"
#include "assign/tgzuweisenform.h"
#include "assign/tzuweisungsform.h"
#include "data/changejournal.h"
#include "data/changewatch.h"
#include "data/tdbini.h"
#include "data/tdm.h"
#include "enrol/duplicatecheck.h"
#include "enrol/enrolmentstore.h"
#include "enrol/tscanfingerform.h"
#include "module/station.h"
#include "module/templateheader.h"
#include "module/tsaveidform.h"
#include "tests/support/controls.h"
#include "tests/support/relay/latencyrelay.h"
#include "tests/support/stationrig.h"
#include "tests/support/windowinput.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

// The exchanges with the database an operator's action costs. On a server
// each is a network round trip, which a site whose server is far away pays
// in waiting time whatever the machine: the station talks to the server
// through a relay that counts them on the wire, the change watch's looks
// and subscriptions included. On SQLite the data module counts the
// statements; the bounds there are checked where the action is a read.
//
// The site: the demo tree with 50 more fingerprint terminals, a person
// assigned to some of them, and an enrolment of 10 fingers x 3 scans, so
// that a count that grew with fingers, scans or terminals would show.
class TestRoundTrips : public QObject
{
    Q_OBJECT
    std::unique_ptr<StationRig> rig;
    std::unique_ptr<LatencyRelay> relay;
    FingerList fingers;
    ScanList scans;

    Tdm &dm() { return *rig->station().dm; }

    void fillSite()
    {
        KolvFixture &kolv = rig->kolv;
        for (int t = 100; t < 150; ++t) {
            kolv.sql("insert into geraetetree (typ,typid,parentref,level,bezeichnung) values ('G',?,'1',1,?)",
                     {QString::number(t), QStringLiteral("Terminal %1").arg(t)});
            kolv.sql("insert into ini (schluessel,wert) values (?,'1')",
                     {QStringLiteral("DOCKPORT%1_FINGERTYPE").arg(t)});
        }
        kolv.sql("insert into fingerid (pid,name) values (7,'Abel, Anna')");
        for (int f = 1; f <= 3; ++f)
            kolv.sql("insert into Fingerdata (PID,FID,fdata) values (7,?,?)", {f, QByteArray(216, char(f))});
        for (const char *t : {"1", "4", "100", "101"})
            kolv.sql("insert into fingerid_to_geraet (pid,geraet) values (7,?)", {QString::fromLatin1(t)});
        dm().terminalsChanged();
        Tdbini settings(dm());
        dm().LoadTerminals(settings);
        for (int pos = 0; pos < fingers.size(); ++pos) {
            Tfinger &f = fingers.at(pos);
            f.ScanCount = 3;
            f.BestScan = 2;
            f.Rank = pos + 1;
            f.Selected = pos < 2;
            for (int n = 0; n < 3; ++n) {
                auto scan = std::make_unique<Tscan>();
                scan->FingerNo = f.FingerNo;
                scan->ScanIndex = n;
                scan->TemplateLength = TEMPLATE_SIZE;
                std::fill(std::begin(scan->Template), std::end(scan->Template), uint8_t(0x21 + n));
                scan->Score = 50 + n;
                scan->Best = n == 1;
                scans.append(std::move(scan));
            }
        }
        // The first showing reads the directory as after a start.
        dm().terminalsChanged();
    }

    QStringList directory() { return data::directoryTerminalIds(dm()); }

    void run(const QString &action)
    {
        Tzuweisungsform &persons = rig->zuweisungsform();
        Tgzuweisenform &terminals = rig->gzuweisenform();
        if (action == "first showing of Personen zuweisen") {
            persons.show();
        } else if (action == "later showing of Personen zuweisen") {
            persons.show();
            persons.hide();
            countFromHere();
            persons.show();
        } else if (action == "cursor move in Personen zuweisen") {
            rig->kolv.sql("insert into fingerid (pid,name) values (8,'Zander, Zoe')");
            persons.show();
            countFromHere();
            persons.setCurrentRow(1);
        } else if (action == "first showing of Geräte zuweisen") {
            terminals.show();
        } else if (action == "later showing of Geräte zuweisen") {
            terminals.show();
            terminals.hide();
            countFromHere();
            terminals.show();
        } else if (action == "terminal selection in Geräte zuweisen") {
            terminals.show();
            countFromHere();
            control<QListWidget>(&terminals, "gbox")->setCurrentRow(2);
        } else if (action == "status tick") {
            app::readServiceStatus(rig->settings());
        } else if (action == "terminal directory") {
            dm().terminalsChanged();
            Tdbini settings(dm());
            dm().LoadTerminals(settings);
        } else if (action == "storing an enrolment") {
            Tdbini settings(dm());
            dm().LoadTerminals(settings);
            countFromHere();
            EnrolmentSave save;
            save.pid = 4711;
            save.name = "Neu, Nina";
            for (int pos = 0; pos < 2; ++pos)
                save.fingerSlots[size_t(pos)] = &fingers.at(pos);
            for (int i = 0; i < dm().TerminalCount(); ++i)
                save.terminals.push_back(*dm().GetTerminal(i));
            QVERIFY(save.terminals.size() >= 50);
            enrol::saveEnrolment(dm(), rig->clock, fingers, scans, save);
        } else if (action == "storing an enrolment through the windows") {
            // The operator's whole save: "Speichern" in the enrolment
            // dialog, the transfer dialog's terminals, "OK".
            Tscanfingerform &form = rig->scanfingerform();
            form.show();
            for (int n : {2, 7}) {
                rig->scanned(n, 60 + n);
                form.Fingers.byNumber(n)->Rank = n == 7 ? 1 : 2;
            }
            retype(control<QLineEdit>(&form, "pidedit"), "4712");
            retype(control<QLineEdit>(&form, "nameedit"), "Neu, Nora");
            TsaveidForm &transfer = rig->saveidform();
            countFromHere();
            const bool shown = whileOpen(
                transfer, [&] { clickThroughWindow(control<QPushButton>(&transfer, "BitBtn1")); },
                [&] { clickThroughWindow(control<QPushButton>(&form, "BitBtn1")); });
            QVERIFY(shown);
            QCOMPARE(rig->ui.messages, QStringList());
            QCOMPARE(rig->kolv.rows("select name from fingerid where pid=4712"), QStringList{"Neu, Nora"});
        } else if (action == "rescan") {
            // What the dialog loaded when it opened, which the save presumes.
            FingerList loadedFingers;
            ScanList loadedScans;
            const QByteArray loaded = enrol::loadStoredScans(dm(), 7, loadedFingers, loadedScans, {});
            countFromHere();
            EnrolmentSave save;
            save.rescanLoaded = loaded;
            save.pid = save.rescanPid = 7;
            save.name = save.rescanName = "Abel, Anna";
            save.rescan = true;
            for (int pos = 0; pos < 2; ++pos)
                save.fingerSlots[size_t(pos)] = &fingers.at(pos);
            enrol::saveEnrolment(dm(), rig->clock, fingers, scans, save);
        } else if (action == "tick") {
            QVERIFY(assign::setAssignment(dm(), rig->clock, {7, "Abel, Anna"}, "102", "Terminal 102", true));
        } else if (action == "untick") {
            QVERIFY(assign::setAssignment(dm(), rig->clock, {7, "Abel, Anna"}, "100", "Terminal 100", false));
        } else if (action == "deleting a person") {
            assign::deletePerson(dm(), rig->clock, {7, "Abel, Anna"}, directory());
        } else if (action == "renumbering a person") {
            assign::changePerson(dm(), rig->clock, {7, "Abel, Anna"}, 9, "Abel, Anna", directory(), {});
        } else {
            QFAIL(qPrintable("no such action: " + action));
        }
    }

    // Retries of the writer lock are left out: other tests write to the
    // same server meanwhile, and waiting for them is not the action's cost.
    // So are the change watch's readings of the tables' fingerprints, which
    // a look makes when some transaction on the server completed without
    // notifying: other tests' writes on the shared test server.
    quint64 counted() const
    {
        const Tdm &station = *rig->station().dm;
        const quint64 exchanges = relay ? quint64(relay->roundTrips()) : station.roundTrips();
        return exchanges - station.lockRetries() - rig->station().changes->fingerprintReads();
    }
    quint64 m_start = 0;
    void countFromHere()
    {
        // What the station started before the action (its start-up's work
        // after the first paint, a reading on the duplicate check's own
        // connection) is over first: the relay has been quiet a while.
        if (relay) {
            QElapsedTimer waited;
            waited.start();
            long long before = -1;
            while (relay->roundTrips() != before && waited.elapsed() < 5000) {
                before = relay->roundTrips();
                QTest::qWait(150);
            }
        }
        m_start = counted();
    }

private slots:
    void init()
    {
        rig = std::make_unique<StationRig>();
        QVERIFY2(rig->ok(), qPrintable(rig->error()));
        fingers = FingerList();
        scans = ScanList();
        fillSite();
        if (rig->kolv.onServer()) {
            // Started again through the relay, as after a start of the day.
            relay = std::make_unique<LatencyRelay>(rig->kolv.serverConnect(), 0);
            QVERIFY2(relay->ok(), qPrintable(relay->error()));
            rig->kolv.describeServerAs(relay->connect());
            rig->restartProgram();
            QVERIFY2(rig->ok(), qPrintable(rig->error()));
            // The duplicate check's reading on its own connection is not an
            // action's.
            const DuplicateCheck &check = *rig->program().duplicates;
            QTRY_VERIFY_WITH_TIMEOUT(check.readings() > 0 && !check.preparing(), 20000);
        }
        // The status bar's tick asks the database every second, whatever
        // the operator does: its exchange is not the action's.
        rig->mainform().timer().stop();
    }
    void cleanup()
    {
        rig.reset();
        relay.reset();
    }

    void roundTripsPerAction_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("server");  // the most exchanges on a server
        QTest::addColumn<int>("sqlite");  // the most statements on SQLite, or -1: not bounded there
        // The watch subscribes to the other stations' notifications and
        // takes its first state when the station has connected, not in the
        // first window shown.
        QTest::newRow("first showing, persons") << "first showing of Personen zuweisen" << 5 << 6;
        // Shown again with nothing changed: the watch's look, nothing read.
        QTest::newRow("later showing, persons") << "later showing of Personen zuweisen" << 1 << 1;
        QTest::newRow("cursor move") << "cursor move in Personen zuweisen" << 1 << 1;
        QTest::newRow("first showing, terminals") << "first showing of Geräte zuweisen" << 5 << 5;
        QTest::newRow("later showing, terminals") << "later showing of Geräte zuweisen" << 1 << 1;
        QTest::newRow("terminal selection") << "terminal selection in Geräte zuweisen" << 1 << 1;
        QTest::newRow("status tick") << "status tick" << 1 << 1;
        QTest::newRow("terminal directory") << "terminal directory" << 1 << 2;
        QTest::newRow("enrolment") << "storing an enrolment" << 8 << -1;
        // Through the windows: the number's check, the transfer dialog's
        // groups, directory and look, then "OK": one look for the duplicate
        // check of both fingers, and the save.
        QTest::newRow("enrolment, windows") << "storing an enrolment through the windows" << 8 << -1;
        QTest::newRow("rescan") << "rescan" << 8 << -1;
        QTest::newRow("tick") << "tick" << 4 << -1;
        QTest::newRow("untick") << "untick" << 4 << -1;
        QTest::newRow("delete") << "deleting a person" << 10 << -1;
        QTest::newRow("renumber") << "renumbering a person" << 10 << -1;
    }
    void roundTripsPerAction()
    {
        QFETCH(QString, action);
        QFETCH(int, server);
        QFETCH(int, sqlite);
        const int most = rig->kolv.onServer() ? server : sqlite;
        countFromHere();
        run(action);
        const quint64 trips = counted() - m_start;
        qInfo("%s: %llu", qPrintable(action), trips);
        if (most < 0)
            return;
        QVERIFY2(
            trips <= quint64(most),
            qPrintable(QStringLiteral("%1: %2 round trips, at most %3 expected").arg(action).arg(trips).arg(most)));
        QVERIFY(trips > 0);
    }
};

QTEST_MAIN(TestRoundTrips)
#include "tst_roundtrips.moc"
