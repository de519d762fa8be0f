/*
 * Tests enrol::saveEnrolment and enrol::loadStoredScans directly against a KolvFixture database,
 * with no dialog involved. Enrolment builds four fingers whose scans carry readable markers, and
 * its save() turns them into an EnrolmentSave with one slot per scanned finger. Tests compare the
 * rows of the five tables a save writes before and after the call. A refusal (InputError, DbError
 * or StaleViewError) must therefore leave them unchanged, and other persons' rows must survive a
 * save. Rescan tests load the stored scans back, pass the returned digest on as rescanLoaded, and
 * write the scans back to check them byte for byte.
 */
#include "data/clock.h"
#include "data/dberror.h"
#include "data/personnelnumber.h"
#include "data/presumptions.h"
#include "data/tdbini.h"
#include "data/terminals.h"
#include "data/trailschema.h"
#include "enrol/enrolmentstore.h"
#include "tests/support/kolvfixture.h"
#include "tests/support/storedrows.h"

#include <QSemaphore>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <QUuid>

// Four fingers (3, 7, 1 and 10, the first and the last of the list) with
// three scans each, as the module delivers
// them: bytes 0-8 zero, then quality, minutiae and a body naming the
// finger and scan (stored::describe shows "P0F7S2" for finger 7, scan 2).
struct Enrolment
{
    // Scanned fingers are looked up both by finger number (byNumber) and by slot index 0 to 9
    // (at).
    FingerList fingers;
    ScanList scans;

    // With the defaults this is 4 fingers × 3 scans = 12 scans of 161 bytes. The k-th finger in
    // the list 3, 7, 1, 10 gets BestScore 60+k and Rank 3−k: finger 3 ranks 3, finger 7 ranks 2,
    // finger 1 ranks 1, finger 10 ranks 0. Only fingers 3 and 7 are Selected.
    explicit Enrolment(int scansPerFinger = 3, int length = 161)
    {
        const int numbers[] = {3, 7, 1, 10};
        for (int k = 0; k < 4; ++k) {
            Tfinger &f = *fingers.byNumber(numbers[k]);
            f.ScanCount = scansPerFinger;
            // Scan numbers are 1-based, so best scan 2 is the scan with ScanIndex 1, the one
            // marked Best below.
            f.BestScan = 2;
            f.BestScore = 60 + k;
            f.Rank = 3 - k;
            f.Selected = k < 2;
            for (int n = 0; n < scansPerFinger; ++n) {
                auto scan = std::make_unique<Tscan>();
                scan->FingerNo = f.FingerNo;
                scan->ScanIndex = n;
                // Person 0 and scan number n+1 go into the body, so "P0F7S2" is finger 7's scan
                // with index 1.
                stored::fillScan(*scan, 0, f.FingerNo, n + 1, length);
                // Scores run 50, 51, 52 per finger; the Best scan (index 1) scores 51.
                scan->Score = 50 + n;
                scan->Best = n == 1;
                scans.append(std::move(scan));
            }
        }
    }

    // Only fingers with scans get a slot; the others stay unset. pid, terminals, rescan and
    // dataFormat are left for the test to adjust.
    EnrolmentSave save(const QString &pid, const QString &name)
    {
        EnrolmentSave s;
        // "007" comes out as 7; "12a" is refused with an InputError, and the test expects that
        // before any database statement runs.
        s.pid = data::personnelNumber(pid);  // as the enrolment dialog reads it
        s.name = name;
        for (int p = 0; p < 10; ++p)
            if (fingers.at(p).ScanCount > 0)
                s.fingerSlots[size_t(p)] = &fingers.at(p);
        return s;
    }
};

class TestEnrolmentStore : public QObject
{
    Q_OBJECT

    Clock clock;

    // Every row of the tables an enrolment writes, but those of person PID.
    QStringList everythingBut(KolvFixture &kolv, int32_t pid)
    {
        // Per table, every row of other persons, with pid bound as a parameter; the template
        // descriptions of both template tables are added so that bytes are compared too, not just
        // columns.
        QStringList all;
        for (const char *table : {"fingerid", "Fingerdata", "Fingerdata_archiv", "fingerid_to_geraet", "fingerstatus"})
            all << kolv.rows(QStringLiteral("select * from %1 where pid<>? order by 1,2").arg(table), {pid});
        return all + stored::templates(kolv, "Fingerdata", QString("PID<>%1").arg(pid)) +
               stored::templates(kolv, "Fingerdata_archiv", QString("PID<>%1").arg(pid));
    }

    // All rows of the five tables without template descriptions; the terminal directory and the
    // ini settings are not included.
    QStringList everything(KolvFixture &kolv)
    {
        QStringList all;
        for (const char *table : {"fingerid", "Fingerdata", "Fingerdata_archiv", "fingerid_to_geraet", "fingerstatus"})
            all << kolv.rows(QStringLiteral("select * from ") + QLatin1String(table) + QStringLiteral(" order by 1,2"));
        return all;
    }

private slots:
    // Every journal row written by these saves is stamped 2011-01-31 08:05:09.
    void initTestCase() { clock.set(QDateTime(QDate(2011, 1, 31), QTime(8, 5, 9))); }

    void savesEveryScanTheSelectedBestScansAndTheTerminals()
    {
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        Tdbini settings(kolv.dm());
        kolv.dm().LoadTerminals(settings);
        // The numbers beside it keep every row.
        stored::insertPerson(kolv, {6, "Vorher", {3, 7}, 3, {"1"}});
        stored::insertPerson(kolv, {8, "Danach", {1}, 2, {"2"}});
        const QStringList neighbours = everythingBut(kolv, 7);
        Enrolment e;
        // The name with an apostrophe must be stored exactly as given, and the leading zeros of
        // "007" vanish in the number.
        EnrolmentSave save = e.save(QStringLiteral("007"), QStringLiteral("O'Neill, Anna"));
        // Ticked in list order: the third, then the first terminal of the directory.
        save.terminals = {*kolv.dm().GetTerminal(2), *kolv.dm().GetTerminal(0)};
        enrol::saveEnrolment(kolv.dm(), clock, e.fingers, e.scans, save);

        QCOMPARE(kolv.rows("select pid,name from fingerid where pid=7"), QStringList{"7|O'Neill, Anna"});
        // 12 archive rows: 4 fingers × 3 scans, none dropped for not being selected or best.
        QCOMPARE(kolv.value("select count(*) from Fingerdata_archiv where PID=7").toInt(), 12);
        // Finger 1 is the third in the list, so its rank is 3−2 = 1 and it is not selected
        // (fingerselected 0). Only scan 2, the Best one, has selected = 1. bestscanindex is 2 and
        // Datatype is 1 for every scan.
        QCOMPARE(kolv.rows("select score,ranking,selected,fingerselected,bestscanindex,Datatype from Fingerdata_archiv "
                           "where PID=7 and FID=1 order by Scannumber"),
                 (QStringList{"50|1|0|0|2|1", "51|1|1|0|2|1", "52|1|0|0|2|1"}));
        // Each scan in its own row, stamped with the number and its finger;
        // the best one (scan 2) of each selected finger for the terminals.
        QStringList archive;
        // The order is by finger number, 1, 3, 7, 10, not the order the fingers were scanned.
        for (int fid : {1, 3, 7, 10})
            for (int scan = 1; scan <= 3; ++scan)
                archive << QString("7|%1|%2|7/%1 P0F%1S%2").arg(fid).arg(scan);
        QCOMPARE(stored::templates(kolv, "Fingerdata_archiv", "PID=7"), archive);
        // Only the two selected fingers, 3 and 7, get a transfer template, and each is its best
        // scan 2.
        QCOMPARE(stored::templates(kolv, "Fingerdata", "PID=7"), (QStringList{"7|3|7/3 P0F3S2", "7|7|7/7 P0F7S2"}));
        const QByteArray fdata = kolv.value("select fdata from Fingerdata where PID=7 and FID=7").toByteArray();
        QCOMPARE(fdata.size(), 161);
        // The stamp is the personnel number as 8 little-endian bytes (7 → 07 followed by seven 00)
        // and then the finger number in byte 8.
        QCOMPARE(fdata.left(9), QByteArray::fromHex("070000000000000007"));
        // The templates in memory keep what the module delivered.
        for (int i = 0; i < e.scans.size(); ++i)
            QCOMPARE(e.scans.at(i).Template[0] | e.scans.at(i).Template[8], 0);

        // Sorted because the query orders by device id, not by ticking order.
        QStringList assigned{"7|" + save.terminals[0].typid, "7|" + save.terminals[1].typid};
        assigned.sort();
        QCOMPARE(kolv.rows("select pid,geraet from fingerid_to_geraet where pid=7 order by geraet"), assigned);
        // Persons 6 and 8, on either side of 7, keep every row and every template byte.
        QCOMPARE(everythingBut(kolv, 7), neighbours);
        // Ordered by id, the journal follows the ticking order: the directory's third terminal
        // comes first. Each row has action "+" and the clock's time.
        QCOMPARE(kolv.rows("select pid,geraet,action,postet from fingerstatus order by id"),
                 (QStringList{"7|" + save.terminals[0].typid + "|+|2011-01-31 08:05:09",
                              "7|" + save.terminals[1].typid + "|+|2011-01-31 08:05:09"}));
    }

    void negativeNumberStampsSignExtended()
    {
        KolvFixture kolv;
        Enrolment e;
        // -2 is stamped sign-extended to FE followed by seven FF, and byte 8 holds finger 3 as 03.
        enrol::saveEnrolment(kolv.dm(), clock, e.fingers, e.scans, e.save("-2", "Neg"));
        QCOMPARE(kolv.value("select fdata from Fingerdata where FID=3").toByteArray().left(9),
                 QByteArray::fromHex("FEFFFFFFFFFFFFFF03"));
    }

    void refusedSavesWriteNothing_data()
    {
        QTest::addColumn<QString>("pid");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        // 12 is Otto's number, so saving a new person under it is refused.
        QTest::newRow("taken number") << "12"
                                      << ""
                                      << "Personalid ist schon Alt, Otto zugeordnet";
        // A rescan of person 13 typed over with 12 would replace Otto's templates.
        QTest::newRow("rescan under another number") << "12"
                                                     << "rescan of 13"
                                                     << "Beim Neu scannen bleibt die Personalid 13; sie wird mit "
                                                        "\"Eintrag bearbeiten\" geändert";
        // 13 is free, so the save starts writing and fails at its first Fingerdata insert.
        QTest::newRow("failure in the middle") << "13"
                                               << "broken inserts"
                                               << "kaputt";
    }

    void refusedSavesWriteNothing()
    {
        QFETCH(QString, pid);
        QFETCH(QString, setup);
        QFETCH(QString, message);
        KolvFixture kolv;
        kolv.sql("insert into fingerid (pid,name) values(12,'Alt, Otto')");
        // Person 13 has only an archive row and no fingerid row.
        kolv.sql("insert into Fingerdata_archiv (PID,FID,Scannumber,fdata) values(13,2,1,?)", {QByteArray(1, '\0')});
        const bool rescan = setup == "rescan of 13";
        if (rescan)
            kolv.sql("insert into Fingerdata (PID,FID,fdata) values(12,2,?)", {QByteArray(1, '\x0c')});
        else if (setup == "broken inserts")
            kolv.refuse("insert", "Fingerdata", "", "kaputt");
        // Snapshot taken before anything is loaded or saved; whatever error is thrown, all five
        // tables must match it afterwards.
        const QStringList before = everything(kolv);
        Tdbini settings(kolv.dm());
        kolv.dm().LoadTerminals(settings);
        Enrolment e;
        EnrolmentSave save = e.save(pid, "Neu");
        save.terminals = {*kolv.dm().GetTerminal(0)};
        if (rescan) {
            save.rescan = true;
            save.rescanPid = 13;
        }
        // An InputError must match the message exactly; a DbError, which carries the database's
        // text, need only contain it.
        try {
            enrol::saveEnrolment(kolv.dm(), clock, e.fingers, e.scans, save);
            QFAIL("saved");
        } catch (const InputError &error) {
            QCOMPARE(error.text(), message);
        } catch (const DbError &error) {
            QVERIFY2(error.text().contains(message), qPrintable(error.text()));
        }
        QCOMPARE(everything(kolv), before);
    }

    // The ticked terminals are checked again in the save's transaction (one
    // by its keys, several in one reading of the directory): one that left
    // the tree, became a folder or lost its fingerprint reader since the
    // dialog showed it refuses the whole save, naming it.
    void terminalChangedMeanwhile_data()
    {
        QTest::addColumn<int>("ticked");      // the first N terminals of the directory
        QTest::addColumn<int>("changed");     // which of them changes, -1: none
        QTest::addColumn<QString>("change");  // %1: its id
        const QString gone = "delete from geraetetree where typid='%1'";
        const QString folder = "update geraetetree set typ='O' where typid='%1'";
        // A wert of 0 for the port's DOCKPORT…_FINGERTYPE setting counts as having no fingerprint
        // reader.
        const QString noReader = "update ini set wert='0' where schluessel='DOCKPORT%1_FINGERTYPE'";
        // A missing setting is refused just like a reader set to 0.
        const QString noSetting = "delete from ini where schluessel='DOCKPORT%1_FINGERTYPE'";
        QTest::newRow("one, unchanged") << 1 << -1 << QString();
        QTest::newRow("one, gone from the tree") << 1 << 0 << gone;
        QTest::newRow("one, no reader") << 1 << 0 << noReader;
        QTest::newRow("three, unchanged") << 3 << -1 << QString();
        QTest::newRow("three, the last gone from the tree") << 3 << 2 << gone;
        QTest::newRow("three, the last a folder now") << 3 << 2 << folder;
        QTest::newRow("three, the middle without reader") << 3 << 1 << noReader;
        QTest::newRow("three, the first without its setting") << 3 << 0 << noSetting;
    }

    void terminalChangedMeanwhile()
    {
        QFETCH(int, ticked);
        QFETCH(int, changed);
        QFETCH(QString, change);
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        Tdbini settings(kolv.dm());
        kolv.dm().LoadTerminals(settings);
        // The rows tick up to three terminals, so the fixture's directory must hold at least that
        // many.
        QVERIFY(kolv.dm().TerminalCount() >= ticked);
        Enrolment e;
        EnrolmentSave save = e.save("31", "Neu, Nora");
        for (int i = 0; i < ticked; ++i)
            save.terminals.push_back(*kolv.dm().GetTerminal(i));
        if (changed >= 0)
            kolv.sql(change.arg(save.terminals[size_t(changed)].typid));
        const QStringList before = everything(kolv);
        try {
            enrol::saveEnrolment(kolv.dm(), clock, e.fingers, e.scans, save);
            // Only the unchanged rows may save.
            QVERIFY2(changed < 0, "saved");
        } catch (const StaleViewError &error) {
            QVERIFY2(changed >= 0, qPrintable(error.text()));
            // The refusal names the changed terminal by its bezeichnung, not by its id.
            QCOMPARE(error.change(), QString("Das Terminal '%1' steht inzwischen nicht mehr als Fingerprint-Terminal "
                                             "im Geräteverzeichnis: es wurde in der Kolv-Software geändert.")
                                         .arg(save.terminals[size_t(changed)].bezeichnung));
            // A refusal leaves every table as it was, including the rows for terminals that were
            // unchanged.
            QCOMPARE(everything(kolv), before);
            return;
        }
        // One fingerid_to_geraet row per ticked terminal.
        QCOMPARE(kolv.value("select count(*) from fingerid_to_geraet where pid=31").toInt(), ticked);
    }

    // Another program holds the writer lock and changes what the save
    // presumes before it lets go: only a check made once the save holds the
    // lock can see it. The save waits, then refuses and writes nothing.
    void changedWhileTheSaveWaitedForTheLock_data()
    {
        QTest::addColumn<int>("ticked");      // terminals of a new person's save; -1: a rescan of person 5
        QTest::addColumn<QString>("change");  // what the other writer does; %1: the first terminal's id
        QTest::addColumn<QString>("refusal");
        const QString noReader = "update ini set wert='0' where schluessel='DOCKPORT%1_FINGERTYPE'";
        const QString terminal = "Das Terminal '%1' steht inzwischen nicht mehr";
        QTest::newRow("one terminal") << 1 << noReader << terminal;
        QTest::newRow("three terminals") << 3 << noReader << terminal;
        QTest::newRow("rescan, template moved")
            << -1 << "update Fingerdata set FID=9 where PID=5 and FID=3"
            << "Die Fingerdaten der Person 5 wurden inzwischen an einer anderen Station geändert";
        QTest::newRow("rescan, archive row deleted")
            << -1 << "delete from Fingerdata_archiv where PID=5 and FID=7 and Scannumber=3"
            << "Die Fingerdaten der Person 5 wurden inzwischen an einer anderen Station geändert";
        QTest::newRow("rescan, person renamed") << -1 << "update fingerid set name='Fünf, Franz' where pid=5"
                                                << "Die Person 5 heißt inzwischen 'Fünf, Franz' statt 'Fünf'";
    }

    void changedWhileTheSaveWaitedForTheLock()
    {
        QFETCH(int, ticked);
        QFETCH(QString, change);
        QFETCH(QString, refusal);
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        Tdbini settings(kolv.dm());
        kolv.dm().LoadTerminals(settings);
        Enrolment e;
        EnrolmentSave save;
        // A rescan needs person 5 stored first; loadStoredScans then gives the digest that
        // rescanLoaded holds against later changes.
        if (ticked < 0) {
            EnrolmentSave first = e.save("5", "Fünf");
            first.dataFormat = 0;  // the fixture's scans are 161 bytes long
            enrol::saveEnrolment(kolv.dm(), clock, e.fingers, e.scans, first);
            save = e.save("5", "Fünf");
            save.rescan = true;
            save.rescanPid = 5;
            save.rescanName = "Fünf";
            FingerList fingers;
            ScanList scans;
            save.rescanLoaded = enrol::loadStoredScans(kolv.dm(), 5, fingers, scans, {});
        } else {
            save = e.save("31", "Neu, Nora");
            for (int i = 0; i < ticked; ++i)
                save.terminals.push_back(*kolv.dm().GetTerminal(i));
            // Both the expected refusal and the change are filled in with the first ticked
            // terminal; the one-terminal and three-terminal rows therefore change the same entry.
            refusal = refusal.arg(save.terminals[0].bezeichnung);
            change = change.arg(save.terminals[0].typid);
        }
        const QStringList before = everything(kolv);
        // Taken apart from the table snapshot, because the trail table is not among the five
        // tables compared.
        const int trailBefore = kolv.value(QStringLiteral("select count(*) from ") + data::trailTable()).toInt();
        QSemaphore locked;
        const QString dictionary = kolv.dictionaryFile();
        // A second Tdm with a unique connection name on the same dictionary file stands in for the
        // other program. Inside its transaction it makes its change, releases the semaphore, and
        // keeps the transaction open for 400 ms.
        std::unique_ptr<QThread> other(QThread::create([&] {
            Tdm writer(QStringLiteral("writer-") + QUuid::createUuid().toString());
            writer.setConnectionPath(dictionary);
            writer.transaction([&] {
                writer.execute(change);
                locked.release();
                QThread::msleep(400);
            });
        }));
        other->start();
        // Waits up to 10 s until the other writer has made its change, so the save below starts
        // while that writer still holds the lock.
        QVERIFY(locked.tryAcquire(1, 10000));
        try {
            enrol::saveEnrolment(kolv.dm(), clock, e.fingers, e.scans, save);
            QFAIL("saved over what changed meanwhile");
        } catch (const StaleViewError &error) {
            QVERIFY2(error.text().startsWith(refusal), qPrintable(error.text()));
        }
        QVERIFY(other->wait(10000));
        // Nothing of the save: no trail entry, no journal row, and the other
        // writer's change stands (made once more, it changes nothing).
        const QString trailCount = QStringLiteral("select count(*) from ") + data::trailTable();
        QCOMPARE(kolv.value(trailCount).toInt(), trailBefore);
        const QStringList after = everything(kolv);
        // For terminals the change is in the ini settings, which are outside the compared tables,
        // so "after" equals "before". The rescan changes touch Fingerdata, Fingerdata_archiv or
        // fingerid, so "after" must differ.
        QCOMPARE(after == before, ticked >= 0);  // the directory is not among the tables compared
        // Repeating the change must leave every table as it is, which shows the other writer's
        // change was committed and the save wrote nothing on top of it.
        kolv.sql(change);
        QCOMPARE(everything(kolv), after);
    }

    // The server ends the connection in the middle of a save, after the
    // person's row and its scans, while the templates are written: nothing of
    // the person stays, the error says the connection was lost, and the same
    // save on the next try connects again and stores the person whole.
    void connectionLostInTheMiddleOfASave()
    {
        // Runs only against the database server named by KOLV_TEST_SERVER; otherwise the test is
        // skipped.
        if (KolvFixture::testServer().isNull())
            QSKIP("needs the database server (KOLV_TEST_SERVER)");
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        Tdbini settings(kolv.dm());
        kolv.dm().LoadTerminals(settings);
        // The connection is dropped on the insert into Fingerdata, which comes after the person's
        // row and its archive scans.
        kolv.dropConnectionOn("insert", "Fingerdata");
        const QStringList before = everything(kolv);
        Enrolment e;
        EnrolmentSave save = e.save("21", "Neu, Nina");
        save.terminals = {*kolv.dm().GetTerminal(0)};
        try {
            enrol::saveEnrolment(kolv.dm(), clock, e.fingers, e.scans, save);
            QFAIL("saved");
        } catch (const DbError &error) {
            QVERIFY2(error.text().startsWith("Die Verbindung zum Datenbankserver wurde unterbrochen"),
                     qPrintable(error.text()));
        }
        QCOMPARE(everything(kolv), before);
        // After the loss the Tdm reports itself as not connected, so the next save has to connect
        // again.
        QVERIFY(!kolv.dm().connected());

        // Removes the trigger drop_on_insert_Fingerdata, so the retry's Fingerdata inserts go
        // through.
        kolv.sql("drop trigger drop_on_insert_Fingerdata on Fingerdata");
        // The same save object is used again: it connects anew and stores the person whole, with
        // 12 archive rows, templates for fingers 3 and 7, and one journal row.
        enrol::saveEnrolment(kolv.dm(), clock, e.fingers, e.scans, save);
        QCOMPARE(kolv.rows("select pid,name from fingerid"), QStringList{"21|Neu, Nina"});
        QCOMPARE(kolv.value("select count(*) from Fingerdata_archiv where PID=21").toInt(), 12);
        QCOMPARE(kolv.rows("select FID from Fingerdata order by FID"), (QStringList{"3", "7"}));
        QCOMPARE(kolv.rows("select pid,geraet,action from fingerstatus"),
                 QStringList{"21|" + save.terminals[0].typid + "|+"});
    }

    // The store holds the name to 50 characters whoever calls it; a
    // character outside the Basic Multilingual Plane counts once and is
    // stored whole, never cut to a lone surrogate.
    void nameLimit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal");                   // empty: stored as given
        // U+1D11E is one character but two UTF-16 units, so a limit counted in units would fail
        // the rows below.
        const QString clef = QString::fromUcs4(U"\U0001D11E");  // two UTF-16 units
        QTest::newRow("50 letters") << QString(50, 'a') << QString();
        QTest::newRow("51 letters") << QString(51, 'a') << "Der Name darf höchstens 50 Zeichen lang sein (51 Zeichen)";
        QTest::newRow("100000 letters") << QString(100000, 'x')
                                        << "Der Name darf höchstens 50 Zeichen lang sein (100000 Zeichen)";
        // 100 UTF-16 units are still 50 characters, so this name passes.
        QTest::newRow("50 characters in 100 units") << clef.repeated(50) << QString();
        QTest::newRow("49 letters and one pair") << QString(49, 'b') + clef << QString();
        QTest::newRow("51 characters in 102 units")
            << clef.repeated(51) << "Der Name darf höchstens 50 Zeichen lang sein (51 Zeichen)";
        // A string ending in a high surrogate with no low surrogate after it is refused, never
        // stored.
        QTest::newRow("lone high surrogate")
            << QString(10, 'c') + clef.at(0) << "Der Name enthält ein unvollständiges Zeichen";
        QTest::newRow("lone low surrogate")
            << clef.at(1) + QString("d") << "Der Name enthält ein unvollständiges Zeichen";
        QTest::newRow("umlauts") << QString("Ärger, Özlem-Müß") << QString();
        // Control characters: SQLite would store them, the server refuses a
        // NUL with a driver text; both engines refuse them alike, by position.
        QTest::newRow("NUL") << QString("Ab") + QChar(0) + "c"
                             << "Der Name darf keine Steuerzeichen enthalten (Zeichen 3: U+0000)";
        QTest::newRow("tab") << QString("Ab\tc") << "Der Name darf keine Steuerzeichen enthalten (Zeichen 3: U+0009)";
        QTest::newRow("line feed") << QString("Ab,\nc")
                                   << "Der Name darf keine Steuerzeichen enthalten (Zeichen 4: U+000A)";
        // The ESC is UTF-16 unit 3 but character 2, because the leading pair counts as one
        // character.
        QTest::newRow("escape after a pair") << clef + "\x1b[2J"
                                             << "Der Name darf keine Steuerzeichen enthalten (Zeichen 2: U+001B)";
        QTest::newRow("delete") << QString("x\x7f")
                                << "Der Name darf keine Steuerzeichen enthalten (Zeichen 2: U+007F)";
        // "Müller" has 6 characters, so U+0085 is character 7.
        QTest::newRow("C1 next line") << QString("Müller") + QChar(0x85)
                                      << "Der Name darf keine Steuerzeichen enthalten (Zeichen 7: U+0085)";
    }

    void nameLimit()
    {
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        KolvFixture kolv;
        Enrolment e;
        try {
            enrol::saveEnrolment(kolv.dm(), clock, e.fingers, e.scans, e.save("31", name));
            QVERIFY2(refusal.isEmpty(), "saved");
            // Accepted names come back unchanged, surrogate pairs and umlauts included.
            QCOMPARE(kolv.value("select name from fingerid where pid=31").toString(), name);
        } catch (const InputError &error) {
            QCOMPARE(error.text(), refusal);
            // A refused name leaves no fingerid row and no archive rows behind.
            QCOMPARE(kolv.value("select count(*) from fingerid").toInt(), 0);
            QCOMPARE(kolv.value("select count(*) from Fingerdata_archiv").toInt(), 0);
        }
    }

    void badNumberIsRefusedBeforeAnyStatement()
    {
        // No database at all: any statement would fail with a database error.
        Tdm dm(QStringLiteral("nowhere"));
        // The path does not exist, so any attempt to connect or run a statement would end in a
        // database error rather than an InputError.
        dm.setConnectionPath(QStringLiteral("/nonexistent/dir/kolv.add"));
        Enrolment e;
        try {
            enrol::saveEnrolment(dm, clock, e.fingers, e.scans, e.save("12a", "X"));
            QFAIL("saved");
        } catch (const InputError &error) {
            QCOMPARE(error.text(), QStringLiteral("'12a' ist kein gültiger Integerwert für Feld 'PID'"));
        }
        // The refusal came without ever connecting.
        QVERIFY(!dm.connected());
    }

    // Every archived scan comes back as the scan it was: its own bytes at its
    // finger and number, its score, its data type; written back unchanged.
    void rescanReloadsEveryArchivedScanWithItsDataType()
    {
        KolvFixture kolv;
        // Five scans per finger at TEMPLATE_SIZE, saved as format 1.
        Enrolment first(5, TEMPLATE_SIZE);  // captured in this run's format 1
        // The first scan built is finger 3's scan 1; it is refilled to 161 bytes and marked format
        // 0, so one person holds scans of both formats.
        stored::fillScan(first.scans.at(0), 0, 3, 1, 161);
        first.scans.at(0).DataType = 0;  // finger 3, scan 1 captured in format 0
        EnrolmentSave save = first.save("21", "Fünf");
        save.dataFormat = 1;
        stored::insertPerson(kolv, {20, "Vorher", {3, 7}, 3, {"1"}});
        stored::insertPerson(kolv, {22, "Danach", {1}, 2, {"2"}});
        const QStringList neighbours = everythingBut(kolv, 21);
        enrol::saveEnrolment(kolv.dm(), clock, first.fingers, first.scans, save);
        const QStringList archive = stored::templates(kolv, "Fingerdata_archiv", "PID=21");
        // 20 archive rows: 4 fingers × 5 scans.
        QCOMPARE(archive.size(), 20);

        FingerList fingers;
        ScanList scans;
        int scored = 0;
        // The callback is passed each finger that lacks a stored best scan and needs scoring; here
        // none does, so the count stays 0.
        const QByteArray digest = enrol::loadStoredScans(kolv.dm(), 21, fingers, scans, [&](Tfinger &) { ++scored; });
        QCOMPARE(scans.size(), 20);
        QCOMPARE(scored, 0);  // every finger had a stored best scan
        QStringList loaded;
        for (int fid : {1, 3, 7, 10})
            for (int n = 1; n <= fingers.byNumber(fid)->ScanCount; ++n) {
                const Tscan *scan = scans.FindScan(fid, n);
                QVERIFY(scan);
                QCOMPARE(scan->FingerNo, fid);
                loaded << QString("21|%1|%2|").arg(fid).arg(n) +
                              stored::describe(
                                  QByteArray(reinterpret_cast<const char *>(scan->Template), scan->TemplateLength)) +
                              QString(" score %1").arg(scan->Score);
            }
        QStringList expected;
        for (int i = 0; i < archive.size(); ++i)
            expected << archive[i] + QString(" score %1").arg(50 + i % 5);
        QCOMPARE(loaded, expected);
        const Tfinger &f = *fingers.byNumber(7);
        QCOMPARE(f.ScanCount, 5);
        // The stored best scan is scan 2, the one with index 1, and its score is 51.
        QCOMPARE(f.BestScan, 2);
        QCOMPARE(f.BestScore, 51);
        // Finger 7 was among the two selected; finger 1 was not.
        QVERIFY(f.Selected);
        QVERIFY(!fingers.byNumber(1)->Selected);
        QCOMPARE(scans.FindScan(3, 1)->DataType, 0);
        // The format-0 scan keeps its own length of 161 bytes rather than TEMPLATE_SIZE.
        QCOMPARE(scans.FindScan(3, 1)->TemplateLength, 161);
        QCOMPARE(scans.FindScan(3, 2)->DataType, 1);

        // Written back, each keeps its bytes and its data type.
        EnrolmentSave again;
        again.pid = 21;
        again.rescan = true;
        again.rescanPid = 21;
        again.rescanName = "Fünf";
        // The digest from the load vouches that nothing changed between loading and saving.
        again.rescanLoaded = digest;
        again.dataFormat = 1;
        for (int p = 0; p < 10; ++p)
            if (fingers.at(p).ScanCount > 0)
                again.fingerSlots[size_t(p)] = &fingers.at(p);
        enrol::saveEnrolment(kolv.dm(), clock, fingers, scans, again);
        // Only finger 3's scan 1 keeps Datatype 0; writing back does not convert it to the save's
        // dataFormat of 1.
        QCOMPARE(kolv.rows("select Datatype from Fingerdata_archiv where PID=21 and FID=3 order by Scannumber"),
                 (QStringList{"0", "1", "1", "1", "1"}));
        QCOMPARE(stored::templates(kolv, "Fingerdata_archiv", "PID=21"), archive);
        QCOMPARE(stored::templates(kolv, "Fingerdata", "PID=21"),
                 (QStringList{"21|3|21/3 P0F3S2", "21|7|21/7 P0F7S2"}));
        // Rewriting person 21 leaves persons 20 and 22 untouched.
        QCOMPARE(everythingBut(kolv, 21), neighbours);
    }

    void rescanFallsBackToFingerdata()
    {
        KolvFixture kolv;
        // Person 5 has transfer templates only and no archive rows, one in format 0 (161 bytes)
        // and one in format 1.
        kolv.sql("insert into Fingerdata (PID,FID,Datatype,fdata) values(5,4,0,?)", {stored::templateOf(5, 4, 1, 161)});
        kolv.sql("insert into Fingerdata (PID,FID,Datatype,fdata) values(5,9,1,?)", {stored::templateOf(5, 9, 3)});
        // Neighbours 4 and 6 hold the same finger numbers, so a load that ignored the PID would
        // pick up their rows.
        stored::insertPerson(kolv, {4, "Vorher", {4, 9}, 2, {}});
        stored::insertPerson(kolv, {6, "Danach", {4}, 2, {}});
        FingerList fingers;
        ScanList scans;
        enrol::loadStoredScans(kolv.dm(), 5, fingers, scans, {});
        QCOMPARE(scans.size(), 2);
        for (int no : {4, 9}) {
            const Tfinger &f = *fingers.byNumber(no);
            QCOMPARE(f.ScanCount, 1);
            QVERIFY(f.Selected);
            // Each transfer template becomes a single, selected best scan numbered 1, with score
            // 10.
            QCOMPARE(f.BestScan, 1);
            QCOMPARE(f.BestScore, 10);
            QCOMPARE(scans.FindScan(no, 1)->Score, 10);
            QVERIFY(scans.FindScan(no, 1)->Best);
        }
        const auto bytes = [&](int no) {
            const Tscan *scan = scans.FindScan(no, 1);
            return stored::describe(QByteArray(reinterpret_cast<const char *>(scan->Template), scan->TemplateLength));
        };
        QCOMPARE(bytes(4), QString("5/4 P5F4S1"));
        // The bytes are kept as stored, so the body still says scan 3 even though the scan is
        // loaded as scan 1.
        QCOMPARE(bytes(9), QString("5/9 P5F9S3"));
        QCOMPARE(scans.FindScan(4, 1)->DataType, 0);
        QCOMPARE(scans.FindScan(9, 1)->DataType, 1);
        // Fingers with no stored row stay unscanned.
        QCOMPARE(fingers.byNumber(1)->ScanCount, 0);
    }

    // Archive rows as the Kolv software may leave them. Readable ones load
    // with their format and go back byte for byte (a gap in the scan numbers
    // closes up); one that cannot be a template of its format refuses the
    // load, naming the person and the finger, so it is never cut or padded.
    void rescanLoadOfForeignRows_data()
    {
        QTest::addColumn<QList<int>>("scanNumbers");
        QTest::addColumn<QVariantList>("dataTypes");  // per row; invalid = NULL
        QTest::addColumn<QList<int>>("lengths");      // per row; -1 = NULL fdata
        QTest::addColumn<QStringList>("storedBack");  // Datatype|length per scan; empty when refused
        QTest::addColumn<QString>("refusal");
        const QVariant null;
        // Scan numbers 1, 3 and 7 are written back as 1, 2 and 3.
        QTest::newRow("gaps in the numbers")
            << QList<int>{1, 3, 7} << QVariantList{1, 1, 1} << QList<int>{216, 216, 216}
            << QStringList{"1|1|216", "2|1|216", "3|1|216"} << QString();
        // With a NULL Datatype the rows are read by their length: 161 bytes as format 0 here, and
        // 216 bytes as format 1 in the next row.
        QTest::newRow("NULL type, short format") << QList<int>{1, 2} << QVariantList{null, 0} << QList<int>{161, 161}
                                                 << QStringList{"1|0|161", "2|0|161"} << QString();
        QTest::newRow("NULL type, long format")
            << QList<int>{2} << QVariantList{null} << QList<int>{216} << QStringList{"1|1|216"} << QString();
        // A 216-byte template labelled format 0 is refused, not cut down to 161 bytes.
        QTest::newRow("long template as format 0") << QList<int>{1, 2} << QVariantList{1, 0} << QList<int>{216, 216}
                                                   << QStringList() << "Finger 2, Scan 2: 216 Bytes, Datentyp 0";
        QTest::newRow("cut template") << QList<int>{1, 2, 3} << QVariantList{1, 1, 1} << QList<int>{216, 216, 200}
                                      << QStringList() << "Finger 2, Scan 3: 200 Bytes, Datentyp 1";
        QTest::newRow("five bytes") << QList<int>{1} << QVariantList{1} << QList<int>{5} << QStringList()
                                    << "Finger 2, Scan 1: 5 Bytes, Datentyp 1";
        QTest::newRow("NULL template") << QList<int>{4} << QVariantList{null} << QList<int>{-1} << QStringList()
                                       << "Finger 2, Scan 4: 0 Bytes, Datentyp leer";
        QTest::newRow("unknown format") << QList<int>{1} << QVariantList{7} << QList<int>{216} << QStringList()
                                        << "Finger 2, Scan 1: 216 Bytes, Datentyp 7";
        // Types that a reading cut to a byte or rounded to a whole number
        // would take for format 1 (SQLite keeps 1.4 as it was stored).
        QTest::newRow("format 257") << QList<int>{1} << QVariantList{257} << QList<int>{216} << QStringList()
                                    << "Finger 2, Scan 1: 216 Bytes, Datentyp 257";
        QTest::newRow("format 1.4") << QList<int>{1} << QVariantList{1.4} << QList<int>{216} << QStringList()
                                    << "Finger 2, Scan 1: 216 Bytes, Datentyp 1.4";
        // 1.0 is a whole 1 and loads as format 1, unlike 257 and 1.4 above.
        QTest::newRow("format 1.0") << QList<int>{1} << QVariantList{1.0} << QList<int>{216} << QStringList{"1|1|216"}
                                    << QString();
    }

    void rescanLoadOfForeignRows()
    {
        QFETCH(QList<int>, scanNumbers);
        QFETCH(QVariantList, dataTypes);
        QFETCH(QList<int>, lengths);
        QFETCH(QStringList, storedBack);
        QFETCH(QString, refusal);
        KolvFixture kolv;
        // The server stores 1.4 as 1 in its integer column, so that row would load instead of
        // being refused.
        if (kolv.onServer() && QByteArray(QTest::currentDataTag()) == "format 1.4")
            QSKIP("the server's integer column rounds the value when it is stored");
        QList<QByteArray> blobs;
        for (int i = 0; i < scanNumbers.size(); ++i) {
            QByteArray data;
            if (lengths[i] >= 0) {
                // Each row gets its own fill byte, 0x40 plus its index, so the byte-for-byte check
                // can tell the rows apart.
                data = QByteArray(lengths[i], char(0x40 + i));
                if (data.size() >= 9)
                    data.replace(0, 9, QByteArray::fromHex("080000000000000002"));
            }
            blobs << data;
            kolv.sql("insert into Fingerdata_archiv (PID,FID,Scannumber,Datatype,score,selected,fingerselected,fdata) "
                     "values(8,2,?,?,?,?,true,?)",
                     {scanNumbers[i], dataTypes[i], 40 + i, i == 0,
                      lengths[i] >= 0 ? QVariant(data) : QVariant(QMetaType(QMetaType::QByteArray))});
        }
        kolv.sql("insert into fingerid (pid,name) values (8,'Acht')");
        FingerList fingers;
        ScanList scans;
        QByteArray loaded;
        try {
            loaded = enrol::loadStoredScans(kolv.dm(), 8, fingers, scans, {});
            QVERIFY2(refusal.isEmpty(), "loaded");
        } catch (const InputError &error) {
            // A refused load names person 8 as well as the finger, the scan, the length and the
            // data type.
            QVERIFY2(error.text().contains("Person 8") && error.text().contains(refusal), qPrintable(error.text()));
            return;
        }
        EnrolmentSave again;
        again.pid = 8;
        again.rescanPid = 8;
        again.rescanName = "Acht";
        again.rescanLoaded = loaded;
        again.rescan = true;
        again.dataFormat = 1;
        enrol::saveEnrolment(kolv.dm(), clock, fingers, scans, again);
        QCOMPARE(kolv.rows("select Scannumber, Datatype, length(fdata) from Fingerdata_archiv order by Scannumber"),
                 storedBack);
        // Read through kolv.other(), a second connection, so the bytes compared are the ones
        // actually committed.
        QSqlQuery q(kolv.other());
        QVERIFY(q.exec("select fdata from Fingerdata_archiv order by Scannumber"));
        for (const QByteArray &blob : blobs) {
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toByteArray(), blob);
        }
    }

    void unusableTransferTemplateRefusesTheLoad()
    {
        KolvFixture kolv;
        // A 161-byte transfer template labelled format 1 cannot be a template of that format, so
        // the load is refused.
        kolv.sql("insert into Fingerdata (PID,FID,Datatype,fdata) values(5,4,1,?)", {QByteArray(161, '\x05')});
        FingerList fingers;
        ScanList scans;
        try {
            enrol::loadStoredScans(kolv.dm(), 5, fingers, scans, {});
            QFAIL("loaded");
        } catch (const InputError &error) {
            QVERIFY2(error.text().contains("Person 5") && error.text().contains("Finger 4: 161 Bytes, Datentyp 1"),
                     qPrintable(error.text()));
        }
    }

    void severalScansWithoutBestAreScored()
    {
        KolvFixture kolv;
        // Two scans of finger 2, both scoring 0, none selected and no best one marked.
        for (int n = 1; n <= 2; ++n)
            kolv.sql("insert into Fingerdata_archiv (PID,FID,Scannumber,Datatype,score,selected,fingerselected,fdata) "
                     "values(6,2,?,1,0,false,false,?)",
                     {n, QByteArray(216, '\x01')});
        FingerList fingers;
        ScanList scans;
        QList<int> scored;
        enrol::loadStoredScans(kolv.dm(), 6, fingers, scans, [&](Tfinger &f) { scored << f.FingerNo; });
        // The scoring callback runs once for finger 2 only, because it has several scans and no
        // best scan.
        QCOMPARE(scored, QList<int>{2});
    }
};

QTEST_GUILESS_MAIN(TestEnrolmentStore)
#include "tst_enrolmentstore.moc"
