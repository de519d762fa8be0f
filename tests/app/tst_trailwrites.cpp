// Every write path of the station leaves exactly one audit trail entry with
// the fields of what it did, in the transaction of the write: when the write
// fails nothing of it and no entry stays, and when the entry cannot be
// written the write is rolled back with it. Paths that change nothing write
// no entry. The firmware load, which writes nothing else, is in tst_firmware.
#include "app/settingsexchange.h"
#include "app/syncrequest.h"
#include "assign/personmaintenance.h"
#include "data/clock.h"
#include "data/dberror.h"
#include "data/operatoridentity.h"
#include "data/presumptions.h"
#include "data/tdbini.h"
#include "data/terminals.h"
#include "data/trailschema.h"
#include "enrol/enrolmentstore.h"
#include "module/station.h"
#include "tests/support/kolvfixture.h"
#include "tests/support/scriptedoperatorui.h"

#include <QTest>
#include <QtEndian>
#include <functional>
#include <memory>

namespace {

// Builds 216 bytes of one filler value, with pid written little-endian into bytes 0 to 7 and fid
// into byte 8. Each (pid, fid) pair therefore gives distinct bytes, and a moved or renumbered
// template shows up in everything(). The length matches the TemplateLength the scans of Enrolment
// claim.
QByteArray templ(int32_t pid, int fid)
{
    QByteArray t(216, '\x55');
    qToLittleEndian<qint64>(pid, t.data());
    t[8] = char(fid);
    return t;
}

// Fingers 2 and 7 with three scans each, both chosen for the terminals.
struct Enrolment
{
    FingerList fingers;
    ScanList scans;

    Enrolment()
    {
        // Only fingers 2 and 7 get scans, which gives the "2,7" finger column and the six archived
        // scans in the expected entries. In each finger the scan with index 0 is marked best.
        for (int number : {2, 7}) {
            Tfinger &f = *fingers.byNumber(number);
            f.ScanCount = 3;
            f.BestScan = 1;
            f.Selected = true;
            for (int n = 0; n < 3; ++n) {
                auto scan = std::make_unique<Tscan>();
                scan->FingerNo = number;
                scan->ScanIndex = n;
                scan->TemplateLength = 216;
                scan->Best = n == 0;
                scans.append(std::move(scan));
            }
        }
    }
    // fingerSlots receives pointers only for fingers with scans, and they point into this
    // Enrolment's fingers. The Enrolment must therefore outlive the returned save. rescanPid is
    // set equal to pid.
    EnrolmentSave save(int32_t pid, bool rescan)
    {
        EnrolmentSave s;
        s.pid = pid;
        s.name = QStringLiteral("Meier");
        s.rescan = rescan;
        s.rescanPid = s.pid;
        for (int p = 0; p < 10; ++p)
            if (fingers.at(p).ScanCount > 0)
                s.fingerSlots[size_t(p)] = &fingers.at(p);
        return s;
    }
};

}  // namespace

class TestTrailWrites : public QObject
{
    Q_OBJECT

    std::unique_ptr<KolvFixture> kolv;
    std::unique_ptr<Tdbini> settings;
    Clock clock;
    ScriptedOperatorUi ui;
    Station station;

    // Stores a person with one Fingerdata row and one archive row per finger id, each holding
    // templ(pid, f), plus one assignment row per terminal id.
    void person(int32_t pid, QList<int> fids, QStringList terminals)
    {
        kolv->sql("insert into fingerid (pid,name) values (?,?)", {pid, "Meier"});
        for (int f : fids) {
            kolv->sql("insert into Fingerdata (PID,FID,Datatype,fdata) values (?,?,1,?)", {pid, f, templ(pid, f)});
            kolv->sql("insert into Fingerdata_archiv (PID,FID,Scannumber,fdata) values (?,?,1,?)",
                      {pid, f, templ(pid, f)});
        }
        for (const QString &t : terminals)
            kolv->sql("insert into fingerid_to_geraet (pid,geraet) values (?,?)", {pid, t});
    }

    // Searches the loaded terminals linearly by typid and returns nullptr when none matches. act()
    // dereferences the result, so ids "1" and "4" must exist in the fixture.
    const tgeraet *terminal(const QString &typid)
    {
        Tdm &dm = kolv->dm();
        for (int i = 0; i < dm.TerminalCount(); ++i)
            if (dm.GetTerminal(i)->typid == typid)
                return dm.GetTerminal(i);
        return nullptr;
    }

    // What the path finds stored before it runs.
    void setUp(const QString &path)
    {
        // Settings paths start from SECURITY 60 and NOFSCANS 3, the "before" values in the
        // expected entry's details.
        if (path.startsWith("settings")) {
            settings->WriteInteger("PELVAR", "SECURITY", 60);
            settings->WriteInteger("PELVAR", "NOFSCANS", 3);
        } else if (path != "enrolled" && !path.startsWith("sync")) {
            // Person 17 with fingers 1 and 3 backs every path except enrolment and sync.
            // "unassigned" places him on terminal 4 only, so there is an assignment to remove. The
            // others place him on 1 and 5, which reappear as "1,5" in the expected entries.
            person(17, {1, 3}, path == "unassigned" ? QStringList{"4"} : QStringList{"1", "5"});
        }
    }

    // The path itself, as the windows call it.
    void act(const QString &path)
    {
        Tdm &dm = kolv->dm();
        // The shown person matches what setUp stored for 17.
        const data::ShownPerson shown{17, QStringLiteral("Meier")};
        const QStringList directory = data::directoryTerminalIds(dm);
        Enrolment e;
        if (path == "enrolled") {
            EnrolmentSave save = e.save(4711, false);
            // The terminals are copied in the order 4, 1, and the expected entry keeps that order
            // as "4,1".
            save.terminals = {*terminal("4"), *terminal("1")};
            enrol::saveEnrolment(dm, clock, e.fingers, e.scans, save);
        } else if (path == "rescanned") {
            EnrolmentSave save = e.save(17, true);
            save.rescanName = QStringLiteral("Meier");
            FingerList loadedFingers;
            ScanList loadedScans;
            // A rescan first loads person 17's stored scans, so the save can replace them.
            save.rescanLoaded = enrol::loadStoredScans(dm, 17, loadedFingers, loadedScans, {});
            enrol::saveEnrolment(dm, clock, e.fingers, e.scans, save);
        } else if (path == "deleted") {
            // Three terminal ids are passed while the person is assigned to 1 and 5 only. The
            // expected entry lists "1,5" under geraete but counts all 3 in its details.
            assign::deletePerson(dm, clock, shown, {"2", "1", "5"});
        } else if (path == "renamed") {
            // The four changePerson rows vary name only, number only, both, and neither. When both
            // change, the entry keeps the action "renumbered" and adds "Name geändert". When
            // neither changes, no entry is expected.
            assign::changePerson(dm, clock, shown, 17, "Meyer", directory, {});
        } else if (path == "renumbered") {
            assign::changePerson(dm, clock, shown, 4711, "Meier", directory, {});
        } else if (path == "renumbered and renamed") {
            assign::changePerson(dm, clock, shown, 4711, "Meyer", directory, {});
        } else if (path == "change without change") {
            assign::changePerson(dm, clock, shown, 17, "Meier", directory, {});
        } else if (path == "finger moved") {
            // Moving stored finger 1 to 6 fills finger with 1 and finger_neu with 6.
            assign::moveStoredTemplate(dm, clock, shown, 1, 6, directory);
        } else if (path == "assigned") {
            assign::setAssignment(dm, clock, shown, "4", terminal("4")->bezeichnung, true);
        } else if (path == "unassigned") {
            assign::setAssignment(dm, clock, shown, "4", terminal("4")->bezeichnung, false);
        } else if (path == "assigned already") {
            // Person 17 is already on terminal 1, so nothing is written and no entry is expected.
            assign::setAssignment(dm, clock, shown, "1", terminal("1")->bezeichnung, true);
        } else if (path.startsWith("settings")) {
            // As the dialog's OK: over what it read when it opened.
            const StoredSettings shown = app::ReadSettings(station);
            shown.values.applyTo(station);
            station.Security = path == "settings changed" ? 70 : 60;
            station.NofScans = path == "settings changed" ? 5 : 3;
            app::SaveSettings(station, shown);
        } else if (path == "sync requested at once") {
            // A SyncMode of 0 requests at once, recorded as "sofort".
            station.SyncMode = 0;
            app::QuorvelKolvGerteupdate1Click(station);
        } else if (path == "sync requested at a time") {
            station.SyncMode = 1;
            // With the clock fixed at 05:59, a 06:00 sync time falls on the same day, which gives
            // the "für … 06:00" details.
            station.SyncTime = 0.25;  // 06:00
            app::QuorvelKolvGerteupdate1Click(station);
        } else {
            // QFAIL only returns from act, so an unknown path fails the row there.
            QFAIL(qPrintable("no such path: " + path));
        }
    }

    // Produces rows in the same aktion|pid|pid_neu|finger|finger_neu|geraete|details form as the
    // "entry" column. Ordering by id keeps them in write order.
    QStringList entries()
    {
        // A missing number reads as an empty text on both engines.
        const auto text = [](const char *column) {
            return QStringLiteral("coalesce(cast(%1 as varchar(12)), '')").arg(QLatin1String(column));
        };
        return kolv->rows(QStringLiteral("select aktion, %2, %3, finger, %4, geraete, details from %1 order by id")
                              .arg(data::trailTable(), text("pid"), text("pid_neu"), text("finger_neu")));
    }

    // Takes a snapshot of the six written tables, ordered by their first two columns so that two
    // snapshots compare row by row. The trail table is compared separately through entries().
    QStringList everything()
    {
        QStringList all;
        for (const char *table :
             {"fingerid", "Fingerdata", "Fingerdata_archiv", "fingerid_to_geraet", "fingerstatus", "ini"})
            all << kolv->rows(QStringLiteral("select * from ") + QLatin1String(table) +
                              QStringLiteral(" order by 1,2"));
        return all;
    }

private slots:
    void initTestCase()
    {
        // The operator identity and the clock are set once for all rows. The fixed clock
        // determines the date in the timed-sync details.
        data::setOperatorIdentity({QStringLiteral("pruefer"), QStringLiteral("station-7")});
        clock.set(QDateTime(QDate(2024, 12, 6), QTime(5, 59, 0)));
    }

    void init()
    {
        kolv = std::make_unique<KolvFixture>();
        QVERIFY2(kolv->ok(), qPrintable(kolv->error()));
        settings = std::make_unique<Tdbini>(kolv->dm());
        // Settings are written with a decimal comma here, unlike Rig in the sync tests.
        settings->setDecimalSeparator(QStringLiteral(","));
        // Terminals are loaded before any path runs, because terminal() and directoryTerminalIds
        // read the loaded list.
        kolv->dm().LoadTerminals(*settings);
        station = Station{};
        station.dm = &kolv->dm();
        station.Settings = settings.get();
        station.clock = &clock;
        station.prompts = &ui;
        // DataChanged is set so the sync paths write without asking first, as
        // unchangedDataAsksFirst shows they otherwise would.
        station.DataChanged = true;
        ui.messages.clear();
    }

    void cleanup()
    {
        // settings is released before kolv because it was built from kolv->dm().
        settings.reset();
        kolv.reset();
    }

    // The paths; writingOnly leaves out those that change nothing.
    void paths(bool writingOnly)
    {
        QTest::addColumn<QString>("path");
        // For example, the "finger moved" row expects aktion finger_moved, pid 17, no pid_neu,
        // finger 1, finger_neu 6, geraete 1,5 and empty details.
        QTest::addColumn<QString>("entry");  // aktion|pid|pid_neu|finger|finger_neu|geraete|details; empty: none
        // A statement of the path's own that fails after its entry is built: event and table.
        QTest::addColumn<QString>("refusedEvent");
        QTest::addColumn<QString>("refusedTable");

        QTest::newRow("enrolled") << "enrolled"
                                  << "enrolled|4711||2,7||4,1|6 Scans archiviert"
                                  << "insert"
                                  << "fingerstatus";
        QTest::newRow("rescanned") << "rescanned"
                                   << "rescanned|17||2,7||1,5|6 Scans archiviert"
                                   << "insert"
                                   << "fingerstatus";
        QTest::newRow("deleted") << "deleted"
                                 << "deleted|17||||1,5|„-“ an alle 3 Geräte"
                                 << "delete"
                                 << "fingerid";
        QTest::newRow("renamed") << "renamed"
                                 << "renamed|17|||||"
                                 << "update"
                                 << "fingerid";
        QTest::newRow("renumbered") << "renumbered"
                                    << "renumbered|17|4711|||1,5|"
                                    << "update"
                                    << "Fingerdata_archiv";
        QTest::newRow("renumbered and renamed") << "renumbered and renamed"
                                                << "renumbered|17|4711|||1,5|Name geändert"
                                                << "insert"
                                                << "fingerstatus";
        if (!writingOnly)
            QTest::newRow("change without change") << "change without change"
                                                   << ""
                                                   << ""
                                                   << "";
        QTest::newRow("finger moved") << "finger moved"
                                      << "finger_moved|17||1|6|1,5|"
                                      << "insert"
                                      << "fingerstatus";
        QTest::newRow("assigned") << "assigned"
                                  << "assigned|17||||4|"
                                  << "insert"
                                  << "fingerstatus";
        QTest::newRow("unassigned") << "unassigned"
                                    << "unassigned|17||||4|"
                                    << "insert"
                                    << "fingerstatus";
        if (!writingOnly)
            QTest::newRow("assigned already") << "assigned already"
                                              << ""
                                              << ""
                                              << "";
        QTest::newRow("settings changed")
            << "settings changed"
            << "settings||||||Sicherheit (SECURITY): 60 → 70; Anzahl Scans/ Finger (NOFSCANS): 3 → 5"
            << "update"
            << "ini";
        if (!writingOnly)
            QTest::newRow("settings unchanged") << "settings unchanged"
                                                << ""
                                                << ""
                                                << "";
        QTest::newRow("sync requested at once") << "sync requested at once"
                                                << "sync_requested||||||sofort"
                                                << "insert"
                                                << "ini";
        QTest::newRow("sync requested at a time") << "sync requested at a time"
                                                  << "sync_requested||||||für 06.12.2024 06:00"
                                                  << "insert"
                                                  << "ini";
    }

    void onePerWrite_data() { paths(false); }

    void onePerWrite()
    {
        QFETCH(QString, path);
        QFETCH(QString, entry);
        setUp(path);
        const QStringList before = entries();
        act(path);
        // The trail must grow by exactly the expected entry, or not at all when that entry is
        // empty.
        QCOMPARE(entries(), before + (entry.isEmpty() ? QStringList() : QStringList{entry}));
    }

    // The path's own statement fails after its entry was written or built:
    // nothing of the path is stored, and no entry either.
    void noEntryForAFailedWrite_data() { paths(true); }

    void noEntryForAFailedWrite()
    {
        QFETCH(QString, path);
        QFETCH(QString, refusedEvent);
        QFETCH(QString, refusedTable);
        setUp(path);
        const QStringList before = everything();
        const QStringList entriesBefore = entries();
        // The refusal carries no condition, so every statement of that event on that table fails,
        // and act must throw DbError.
        kolv->refuse(refusedEvent, refusedTable, {}, "Platte voll");
        QVERIFY_THROWS_EXCEPTION(DbError, act(path));
        // All six tables and the trail must equal their earlier snapshots, so the path's earlier
        // statements were rolled back with it.
        QCOMPARE(everything(), before);
        QCOMPARE(entries(), entriesBefore);
    }

    // The entry cannot be written: the write it records is rolled back too.
    void noWriteWithoutItsEntry_data() { paths(true); }

    void noWriteWithoutItsEntry()
    {
        QFETCH(QString, path);
        setUp(path);
        const QStringList before = everything();
        const QStringList entriesBefore = entries();
        // Every insert into the trail table is refused, so the entry can never be written,
        // whichever path runs.
        kolv->refuse("insert", data::trailTable(), {}, "Protokoll voll");
        QVERIFY_THROWS_EXCEPTION(DbError, act(path));
        QCOMPARE(everything(), before);
        QCOMPARE(entries(), entriesBefore);
    }
};

QTEST_GUILESS_MAIN(TestTrailWrites)
#include "tst_trailwrites.moc"
