// A station that comes back after an outage is as current as one that never
// left. Station A reaches the server through a relay the test cuts; while A
// is cut off, station B enrols a person, renumbers another and deletes a
// third. Once A is connected again, without the operator doing anything, its
// open "Personen zuweisen" shows B's changes, its duplicate check (and with
// it "Person per Finger suchen") knows B's new finger and no longer the
// deleted one, and the Protokoll opened again shows B's entries. A new
// connection may have missed any commit: nothing but the change watch's
// announcement after it tells the station so, since B's notifications went
// to a connection that was gone.
#include "app/tprotokollform.h"
#include "app/trailmodel.h"
#include "assign/personmaintenance.h"
#include "assign/personmodel.h"
#include "assign/tzuweisungsform.h"
#include "data/changewatch.h"
#include "data/dberror.h"
#include "data/kolvinstallation.h"
#include "data/tdm.h"
#include "enrol/duplicatecheck.h"
#include "enrol/enrolmentstore.h"
#include "enrol/tfingersuchform.h"
#include "match/securitythreshold.h"
#include "module/modulelibrary.h"
#include "module/station.h"
#include "tests/support/controls.h"
#include "tests/support/serverrelay.h"
#include "tests/support/simcontrol.h"
#include "tests/support/stationrig.h"
#include "tests/support/windowinput.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTreeWidget>
#include <QtEndian>
#include <algorithm>
#include <map>

namespace {

const int threshold = match::duplicateThreshold(60);

// The stored form of a captured template as the Kolv software keeps it:
// the number in bytes 0-7, the finger in byte 8.
QByteArray stamped(QByteArray t, int32_t pid, int finger)
{
    qToLittleEndian<qint64>(pid, t.data());
    t[8] = char(finger);
    return t;
}

// One finger of a person with one scan, the best, as the enrolment dialog
// hands it to the save.
struct Enrolment
{
    FingerList fingers;
    ScanList scans;

    Enrolment(int fingerNo, const QByteArray &templ)
    {
        Tfinger &f = *fingers.byNumber(fingerNo);
        f.ScanCount = 1;
        f.BestScan = 1;
        f.BestScore = 70;
        f.Rank = 1;
        f.Selected = true;
        auto scan = std::make_unique<Tscan>();
        scan->FingerNo = fingerNo;
        scan->ScanIndex = 0;
        scan->TemplateLength = int(templ.size());
        std::copy(templ.begin(), templ.end(), scan->Template);
        scan->Score = 70;
        scan->Best = true;
        scans.append(std::move(scan));
    }
    EnrolmentSave save(int32_t pid, const QString &name, int fingerNo)
    {
        EnrolmentSave s;
        s.pid = pid;
        s.name = name;
        s.fingerSlots[0] = fingers.byNumber(fingerNo);
        return s;
    }
};

}  // namespace

class TestOutageReturn : public QObject
{
    Q_OBJECT

    SimControl sim;
    // Captures of the simulator's virtual fingers in data format 1, as a
    // station's series takes them.
    std::map<QByteArray, QByteArray> captured;

    static QList<int32_t> listed(Tzuweisungsform &window)
    {
        QList<int32_t> pids;
        for (int i = 0; i < window.persons()->rowCount(); ++i)
            pids << window.persons()->person(i)->pid;
        std::sort(pids.begin(), pids.end());
        return pids;
    }
    // The holders A's duplicate check finds for a placement of the finger.
    static QString holders(StationRig &station, const QByteArray &templ)
    {
        const DuplicateCheck::Outcome outcome = station.program().duplicates->check(1, templ, threshold);
        QStringList found;
        for (const match::FingerHit &hit : outcome.hits)
            found << QStringLiteral("%1/%2").arg(hit.pid).arg(hit.finger);
        return found.join(u' ');
    }
    // "Person per Finger suchen" from the menu with the virtual finger on
    // the sensor: the rows of the hit list.
    QStringList searchByFinger(StationRig &station, const char *virtualFinger)
    {
        Tfingersuchform &search = station.fingersuchform();
        QStringList rows;
        const bool shown = whileOpen(
            search,
            [&] {
                QVERIFY(sim.command(QByteArray("FINGER ") + virtualFinger));
                auto *start = control<QPushButton>(&search, "scanbtn");
                clickThroughWindow(start);
                QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), 10000);
                auto *list = control<QTreeWidget>(&search, "hitlist");
                for (int i = 0; i < list->topLevelItemCount(); ++i) {
                    const QTreeWidgetItem *item = list->topLevelItem(i);
                    rows << item->text(0) + "|" + item->text(1) + "|" + item->text(2);
                }
                search.reject();
            },
            [&] { station.triggerMenu("PersonperFingersuchen1"); });
        if (!shown)
            QTest::qFail("the search did not open", __FILE__, __LINE__);
        return rows;
    }
    // The Protokoll opened from the menu: each row's number and action.
    static QStringList protokoll(StationRig &station)
    {
        Tprotokollform &window = *station.program().protokollform;
        QStringList entries;
        const bool shown = whileOpen(
            window,
            [&] {
                for (const QStringList &row : window.rows()->texts())
                    entries << row.value(5) + " " + row.value(4);
                window.reject();
            },
            [&] { station.triggerMenu("Protokoll1"); });
        if (!shown)
            QTest::qFail("the Protokoll did not open", __FILE__, __LINE__);
        return entries;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        if (KolvFixture::testServer().isNull())
            return;
        QVERIFY(sim.reset());
        ModuleLibrary module(SimControl::binDir());
        QVERIFY2(module.loaded(), qPrintable(module.loadError()));
        QVERIFY(module.ComOpen("COM3"));
        QVERIFY(module.Init(1, 60, 0, 0));
        for (const QByteArray finger : {"uwe-2", "lea-1", "nora-3"}) {
            QVERIFY(sim.command(("FINGER " + finger).constData()));
            QVERIFY(module.ScanFinger(1));
            QByteArray t(256, '\0');
            int32_t length = int32_t(t.size());
            QVERIFY(module.GetTemplate(&length, reinterpret_cast<uint8_t *>(t.data())));
            t.truncate(length);
            captured[finger] = t;
        }
        QVERIFY(sim.reset());
    }

    void nothingCommittedDuringTheOutageIsMissed_data()
    {
        QTest::addColumn<bool>("looksWhileCut");  // the change watch looks while A is cut off
        QTest::newRow("the watch looks while A is cut off, the status tick connects again") << true;
        QTest::newRow("cut off and connected again between two looks of the watch") << false;
    }
    void nothingCommittedDuringTheOutageIsMissed()
    {
        QFETCH(bool, looksWhileCut);
        if (KolvFixture::testServer().isNull())
            QSKIP("a lost connection needs the database server (KOLV_TEST_SERVER); a SQLite file is never cut off");

        // B connects directly and stays connected; A, started after the
        // description names the relay, reaches the server only through it.
        StationRig b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        KolvFixture &kolv = b.kolv;
        kolv.sql("insert into fingerid (pid,name) values (10,'Umnummer, Uwe'),(11,'Löschmich, Lea'),"
                 "(12,'Bleibt, Berta')");
        kolv.sql("insert into Fingerdata (PID,FID,Datatype,fdata) values (10,2,1,?),(11,1,1,?)",
                 {stamped(captured["uwe-2"], 10, 2), stamped(captured["lea-1"], 11, 1)});
        kolv.sql("insert into fingerid_to_geraet (pid,geraet) values (10,'1'),(11,'1')");
        ServerRelay relay(kolv.serverConnect());
        QVERIFY2(relay.ok(), qPrintable(relay.error()));
        const QByteArray direct = [&] {
            QFile file(kolv.dictionaryFile());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        {
            QFile description(kolv.dictionaryFile());
            QVERIFY(description.open(QIODevice::WriteOnly));
            description.write(kolv::serverDescription(relay.connect()));
        }
        StationRig a(b);
        QVERIFY2(a.ok(), qPrintable(a.error()));
        Tdm &dm = *a.station().dm;
        // The description as it was, for the fixture's own connections at the end.
        struct Restore
        {
            QString path;
            QByteArray text;
            ~Restore()
            {
                QFile file(path);
                if (file.open(QIODevice::WriteOnly))
                    file.write(text);
            }
        } restore{kolv.dictionaryFile(), direct};

        // A's windows and its duplicate check have read what there is.
        Tzuweisungsform &persons = a.zuweisungsform();
        persons.show();
        QCOMPARE(listed(persons), (QList<int32_t>{10, 11, 12}));
        QCOMPARE(holders(a, captured["uwe-2"]), QStringLiteral("10/2"));
        QCOMPARE(holders(a, captured["nora-3"]), QString());
        const QStringList before = protokoll(a);

        // A is cut off; its next statement finds out.
        relay.setDown(true);
        if (looksWhileCut) {
            QTest::qWait(2 * ChangeWatch::serverLookMs + 500);
            QVERIFY(!dm.connected());
        } else {
            // No event loop turns from here until A is connected again: no
            // look of the watch sees the connection gone.
            bool cut = false;
            for (int i = 0; i < 100 && !cut; ++i) {
                try {
                    dm.exists("select 1");
                    QThread::msleep(50);
                } catch (const DbError &) {
                    cut = true;
                }
            }
            QVERIFY(cut);
        }

        // B enrols, renumbers and deletes.
        Station &s = b.station();
        Enrolment nora(3, captured["nora-3"]);
        enrol::saveEnrolment(*s.dm, *s.clock, nora.fingers, nora.scans, nora.save(301, "Neu, Nora", 3));
        assign::changePerson(*s.dm, *s.clock, {10, "Umnummer, Uwe"}, 20, "Umnummer, Uwe", {"1"}, {});
        assign::deletePerson(*s.dm, *s.clock, {11, "Löschmich, Lea"}, {"1"});
        QCOMPARE(kolv.rows("select pid from fingerid order by pid"), (QStringList{"12", "20", "301"}));

        relay.setDown(false);
        if (looksWhileCut) {
            // The station's status tick connects again, as in every run.
            a.mainform().timer().start();
            QTRY_VERIFY_WITH_TIMEOUT(dm.connected(), 60000);
        } else {
            // What the status tick does, without an event loop.
            QElapsedTimer waited;
            waited.start();
            while (!dm.connected() && waited.elapsed() < 60000) {
                try {
                    dm.open();
                } catch (const DbError &) {
                    QThread::msleep(50);
                }
            }
            QVERIFY(dm.connected());
        }

        // The open window shows B's changes by itself.
        QTRY_COMPARE_WITH_TIMEOUT(listed(persons), (QList<int32_t>{12, 20, 301}), 10000);
        QVERIFY(persons.isVisible());
        // The search and the duplicate check know B's new finger under its
        // person, the renumbered one under its new number, the deleted one
        // no longer.
        QCOMPARE(searchByFinger(a, "nora-3"), QStringList{"301|Neu, Nora|3"});
        QCOMPARE(holders(a, captured["nora-3"]), QStringLiteral("301/3"));
        QCOMPARE(holders(a, captured["uwe-2"]), QStringLiteral("20/2"));
        QCOMPARE(holders(a, captured["lea-1"]), QString());
        // The Protokoll opened again shows B's entries.
        const QStringList after = protokoll(a);
        for (const QString entry : {"301 Erfasst", "10 → 20 Personalnummer geändert", "11 Gelöscht"}) {
            QVERIFY2(!before.contains(entry), qPrintable(entry));
            QVERIFY2(after.contains(entry), qPrintable(after.join('\n')));
        }
        persons.hide();
        a.mainform().timer().stop();
    }
};

QTEST_MAIN(TestOutageReturn)
#include "tst_outagereturn.moc"
