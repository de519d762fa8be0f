#include "assign/personmaintenance.h"
#include "assign/personrecords.h"
#include "data/clock.h"
#include "data/dberror.h"
#include "data/personnelnumber.h"
#include "data/presumptions.h"
#include "data/trailschema.h"
#include "tests/support/kolvfixture.h"
#include "tests/support/storedrows.h"

#include <QSqlQuery>
#include <QTest>
#include <QtEndian>

class TestPersonMaintenance : public QObject
{
    Q_OBJECT
    std::unique_ptr<KolvFixture> kolv;
    Clock clock;

    // Two scans a finger, each body naming its person, finger and scan.
    void person(int32_t pid, const QString &name, QList<int> fids, QStringList terminals, int scans = 2)
    {
        stored::insertPerson(*kolv, {pid, name, fids, scans, terminals});
    }
    // Every stored row of the person: templates and archive, as their bytes describe them.
    QStringList templatesOf(int32_t pid)
    {
        const QString where = QStringLiteral("PID=%1").arg(pid);
        return stored::templates(*kolv, "Fingerdata", where) + stored::templates(*kolv, "Fingerdata_archiv", where);
    }
    // Everything stored of the person: rows of every table and the template bytes.
    QStringList everythingOf(int32_t pid)
    {
        QStringList all = templatesOf(pid);
        all << kolv->rows("select * from fingerid where pid=?", {pid})
            << kolv->rows(
                   "select PID, FID, Scannumber, Datatype, score, ranking, selected, fingerselected, bestscanindex"
                   " from Fingerdata_archiv where PID=? order by FID, Scannumber",
                   {pid})
            << kolv->rows("select geraet from fingerid_to_geraet where pid=? order by geraet", {pid})
            << kolv->rows("select * from fingerstatus where pid=? order by id", {pid});
        return all;
    }

private slots:
    void init()
    {
        kolv = std::make_unique<KolvFixture>();
        QVERIFY2(kolv->ok(), qPrintable(kolv->error()));
        clock.set(QDateTime(QDate(2011, 1, 31), QTime(8, 5, 9)));
    }

    // The person's rows go from every table; the neighbours' rows (persons
    // whose number is one above or below, or who share a terminal) stay byte
    // for byte.
    void deleteRemovesEverythingAndJournalsEveryTerminal()
    {
        person(16, "Vorher", {1, 2}, {"1"});
        person(17, "Meier", {1, 2}, {"1"});
        person(18, "Other", {1, 3}, {"1", "4"}, 3);
        kolv->sql("insert into fingerstatus (pid,geraet,action,postet) values (17,'1','+','x')");
        kolv->sql("insert into fingerstatus (pid,geraet,action,postet) values (18,'4','+','y')");
        // Terminal 9 is not in the window's list, but the person is assigned to it.
        kolv->sql("insert into fingerid_to_geraet (pid,geraet) values (17,'9')");
        const QStringList neighbours = everythingOf(16) + everythingOf(18);
        assign::deletePerson(kolv->dm(), clock, {17, "Meier"}, {"2", "1", "4"});
        for (const char *table : {"fingerid_to_geraet", "fingerdata", "fingerdata_archiv", "fingerid"})
            QCOMPARE(kolv->value(QString("select count(*) from %1 where pid=17").arg(table)).toInt(), 0);
        QCOMPARE(kolv->rows("select geraet, action from fingerstatus where pid=17 order by id"),
                 QStringList({"2|-", "1|-", "4|-", "9|-"}));
        QCOMPARE(everythingOf(16) + everythingOf(18), neighbours);
    }

    // A name change is held to the same limit as an enrolment, before
    // anything is written (the number change with it is not made either).
    void nameChangeOverTheLimitChangesNothing()
    {
        person(17, "Meier", {1}, {"1"});
        const QStringList before = kolv->rows("select pid, name from fingerid");
        try {
            assign::storePersonChange(kolv->dm(), 17, 4712, QString(51, 'M'));
            QFAIL("stored");
        } catch (const InputError &error) {
            QCOMPARE(error.text(), QStringLiteral("Der Name darf höchstens 50 Zeichen lang sein (51 Zeichen)"));
        }
        QCOMPARE(kolv->rows("select pid, name from fingerid"), before);
        QCOMPARE(kolv->value("select count(*) from fingerdata where pid=17").toInt(), 1);
    }

    // A stored block of 0-8 bytes has no room for the number: the renumbering
    // is refused as a whole, naming the finger, instead of leaving that
    // template under the old number.
    void renumberRefusedOverATemplateWithoutHeader_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("length");
        QTest::newRow("archive, 8 bytes") << "Fingerdata_archiv" << 8;
        QTest::newRow("transfer, empty") << "Fingerdata" << 0;
    }

    void renumberRefusedOverATemplateWithoutHeader()
    {
        QFETCH(QString, table);
        QFETCH(int, length);
        person(17, "Meier", {1, 3}, {"1"});
        kolv->sql(QString("update %1 set fdata=? where fid=3").arg(table), {QByteArray(length, '\x11')});
        QStringList before;
        for (const char *t : {"fingerid", "Fingerdata", "Fingerdata_archiv", "fingerid_to_geraet"})
            before << kolv->rows(QString("select * from %1 order by 1, 2").arg(t));
        try {
            assign::storePersonChange(kolv->dm(), 17, 4711, "Meier");
            QFAIL("renumbered");
        } catch (const InputError &error) {
            QVERIFY2(error.text().contains("Finger 3 in " + table) &&
                         error.text().contains(QString("%1 Bytes").arg(length)),
                     qPrintable(error.text()));
        }
        QStringList after;
        for (const char *t : {"fingerid", "Fingerdata", "Fingerdata_archiv", "fingerid_to_geraet"})
            after << kolv->rows(QString("select * from %1 order by 1, 2").arg(t));
        QCOMPARE(after, before);
    }

    // Every template and archive row goes to the new number with its own
    // body: the header names the new number and the row's finger, the body
    // is still the scan it was (nothing swapped, duplicated or cut). The
    // neighbouring numbers keep their rows.
    void renumberMovesAssignmentsAndHeaders()
    {
        person(16, "Vorher", {1}, {"5"}, 3);
        person(17, "Meier", {1, 3, 10}, {"1", "5"}, 3);
        person(18, "Danach", {3}, {"1"}, 3);
        const QStringList neighbours = everythingOf(16) + everythingOf(18);
        assign::storePersonChange(kolv->dm(), 17, 4711, "Meier-Neu");
        QCOMPARE(kolv->rows("select pid, name from fingerid where pid not in (16, 18)"),
                 QStringList({"4711|Meier-Neu"}));
        QCOMPARE(kolv->rows("select geraet from fingerid_to_geraet where pid=4711 order by geraet"),
                 QStringList({"1", "5"}));
        QStringList expected;
        for (int fid : {1, 3, 10})
            expected << QString("4711|%1|4711/%1 P17F%1S3").arg(fid);
        for (int fid : {1, 3, 10})
            for (int scan = 1; scan <= 3; ++scan)
                expected << QString("4711|%1|%2|4711/%1 P17F%1S%2").arg(fid).arg(scan);
        QCOMPARE(templatesOf(4711), expected);
        QCOMPARE(templatesOf(17), QStringList());
        QCOMPARE(everythingOf(16) + everythingOf(18), neighbours);
    }

    void takenNumberRefusedBeforeWriting()
    {
        person(17, "Meier", {1}, {"1"});
        person(18, "Schulz", {1}, {});
        try {
            assign::storePersonChange(kolv->dm(), 17, 18, "Anders");
            QFAIL("no refusal");
        } catch (const InputError &e) {
            QCOMPARE(e.text(), QString("Personalid ist schon Schulz zugeordnet"));
        }
        QCOMPARE(kolv->rows("select pid, name from fingerid order by pid"), QStringList({"17|Meier", "18|Schulz"}));
        QCOMPARE(kolv->value("select count(*) from fingerdata where pid=17").toInt(), 1);
        QCOMPARE(kolv->value("select count(*) from fingerid_to_geraet where pid=17").toInt(), 1);
    }

    // "<" moves the template and the finger's archive rows with it; the
    // scans of a finger without a template (scanned, not chosen) take the
    // old place. Every row keeps its own body, its header byte 8 follows
    // its finger, and the other fingers and persons keep theirs.
    void moveTemplateTakesItsArchiveRows()
    {
        person(17, "Meier", {1, 3}, {});
        person(18, "Nachbar", {1, 6}, {});
        // Finger 6 was scanned but not chosen for the terminals: archive rows only.
        for (int scan = 1; scan <= 3; ++scan)
            kolv->sql("insert into Fingerdata_archiv (PID,FID,Scannumber,fdata) values (17,6,?,?)",
                      {scan, stored::templateOf(17, 6, scan)});
        const QStringList neighbour = everythingOf(18);
        assign::moveStoredTemplate(kolv->dm(), clock, {17, "Meier"}, 1, 6, {"1"});
        // The moved finger's scans are at 6 now, the unchosen ones took its old place.
        const QStringList moved = {"17|3|17/3 P17F3S2",   "17|6|17/6 P17F1S2",   "17|1|1|17/1 P17F6S1",
                                   "17|1|2|17/1 P17F6S2", "17|1|3|17/1 P17F6S3", "17|3|1|17/3 P17F3S1",
                                   "17|3|2|17/3 P17F3S2", "17|6|1|17/6 P17F1S1", "17|6|2|17/6 P17F1S2"};
        QCOMPARE(templatesOf(17), moved);
        QCOMPARE(everythingOf(18), neighbour);
        // Onto a finger that carries a template already: refused, nothing changes.
        QVERIFY_THROWS_EXCEPTION(InputError, assign::moveStoredTemplate(kolv->dm(), clock, {17, "Meier"}, 6, 3, {"1"}));
        QCOMPARE(templatesOf(17), moved);
        // Onto its own finger: nothing moves, so nothing is written, journalled or entered.
        const QStringList rowsBefore = everythingOf(17);
        const QString counts = QStringLiteral("select (select count(*) from fingerstatus), (select count(*) from %1)")
                                   .arg(data::trailTable());
        const QStringList countsBefore = kolv->rows(counts);
        kolv->sql("update Fingerdata set fdata=? where PID=17 and FID=3", {stored::templateOf(17, 9, 2)});
        const QStringList misplacedHeader = templatesOf(17);
        assign::moveStoredTemplate(kolv->dm(), clock, {17, "Meier"}, 3, 3, {"1"});
        QCOMPARE(templatesOf(17), misplacedHeader);
        QCOMPARE(kolv->rows(counts), countsBefore);
        kolv->sql("update Fingerdata set fdata=? where PID=17 and FID=3", {stored::templateOf(17, 3, 2)});
        QCOMPARE(everythingOf(17), rowsBefore);
        // From a finger without a stored template: the dialog showed what is no longer so.
        QVERIFY_THROWS_EXCEPTION(StaleViewError,
                                 assign::moveStoredTemplate(kolv->dm(), clock, {17, "Meier"}, 9, 2, {"1"}));
        QCOMPARE(templatesOf(17), moved);
        // Back again: every row is where it started.
        assign::moveStoredTemplate(kolv->dm(), clock, {17, "Meier"}, 6, 1, {"1"});
        QCOMPARE(templatesOf(17), QStringList({"17|1|17/1 P17F1S2", "17|3|17/3 P17F3S2", "17|1|1|17/1 P17F1S1",
                                               "17|1|2|17/1 P17F1S2", "17|3|1|17/3 P17F3S1", "17|3|2|17/3 P17F3S2",
                                               "17|6|1|17/6 P17F6S1", "17|6|2|17/6 P17F6S2", "17|6|3|17/6 P17F6S3"}));
        QCOMPARE(everythingOf(18), neighbour);
    }

    void moveTemplateFailingLeavesBothTables()
    {
        person(17, "Meier", {1}, {});
        const QStringList before = templatesOf(17);
        kolv->refuse("update", "fingerdata_archiv", "", "gesperrt");
        QVERIFY_THROWS_EXCEPTION(DbError, assign::moveStoredTemplate(kolv->dm(), clock, {17, "Meier"}, 1, 6, {"1"}));
        QCOMPARE(templatesOf(17), before);
    }

    void renumberIsOneTransaction()
    {
        person(17, "Meier", {1}, {"1", "4"});
        bool pausedUnseen = false;
        assign::changePerson(kolv->dm(), clock, {17, "Meier"}, 4711, "Meier", {"1", "4"}, [&] {
            // Nothing is visible to the Kolv service before the whole change is.
            pausedUnseen = kolv->value("select count(*) from fingerstatus").toInt() == 0 &&
                           kolv->value("select count(*) from fingerid where pid=17").toInt() == 1;
            clock.set(clock.now().addSecs(1));
        });
        QVERIFY(pausedUnseen);
        QCOMPARE(kolv->rows("select pid, geraet, action, postet from fingerstatus order by id"),
                 QStringList({"17|1|-|2011-01-31 08:05:09", "17|4|-|2011-01-31 08:05:09",
                              "4711|1|+|2011-01-31 08:05:10", "4711|4|+|2011-01-31 08:05:10"}));
        QCOMPARE(kolv->rows("select pid from fingerid"), QStringList({"4711"}));
    }

    void renumberFailingInThePutRowsRollsBackEverything()
    {
        person(17, "Meier", {1, 2}, {"1"}, 3);
        const QStringList before = everythingOf(17);
        kolv->refuse("insert", "fingerstatus", "new.action='+'", "gesperrt");
        QVERIFY_THROWS_EXCEPTION(DbError,
                                 assign::changePerson(kolv->dm(), clock, {17, "Meier"}, 4711, "Neu", {"1"}, {}));
        QCOMPARE(everythingOf(17), before);
        QCOMPARE(kolv->value("select count(*) from fingerstatus").toInt(), 0);
        QCOMPARE(templatesOf(4711), QStringList());
    }

    // The journal rows of a move, a renumbering and a delete follow the
    // assignments as read in the action's transaction. When that read fails
    // after its first rows, the action fails whole: announced to only some
    // of its terminals, the person would stay on the others with the old
    // template or the old number.
    void actionFailsWhenItsAssignmentsCannotBeReadWhole_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("finger move") << "move";
        QTest::newRow("renumber") << "renumber";
        QTest::newRow("delete") << "delete";
    }
    void actionFailsWhenItsAssignmentsCannotBeReadWhole()
    {
        QFETCH(QString, action);
        const QStringList directory{"1", "2", "4", "5", "7"};
        person(17, "Meier", {1, 3}, directory);
        const QStringList before = everythingOf(17);
        kolv->failReading("fingerid_to_geraet", {"pid", "geraet"}, "geraet", "geraet = '5'");
        const data::ShownPerson meier{17, "Meier"};
        if (action == "move")
            QVERIFY_THROWS_EXCEPTION(DbError, assign::moveStoredTemplate(kolv->dm(), clock, meier, 1, 6, directory));
        else if (action == "renumber")
            QVERIFY_THROWS_EXCEPTION(DbError,
                                     assign::changePerson(kolv->dm(), clock, meier, 4711, "Meier", directory, {}));
        else
            QVERIFY_THROWS_EXCEPTION(DbError, assign::deletePerson(kolv->dm(), clock, meier, directory));
        kolv->readRowsAgain("fingerid_to_geraet");
        QCOMPARE(everythingOf(17), before);
        QCOMPARE(kolv->value("select count(*) from fingerstatus").toInt(), 0);
        QCOMPARE(everythingOf(4711), QStringList());
    }

    // The same number writes no journal row: a name alone needs none, and
    // each "<" announced its move already.
    void sameNumberWritesNoJournal()
    {
        person(17, "Meier", {1}, {"1"});
        bool paused = false;
        assign::changePerson(kolv->dm(), clock, {17, "Meier"}, 17, "Meyer", {"1"}, [&] { paused = true; });
        QVERIFY(!paused);
        QCOMPARE(kolv->rows("select name from fingerid"), QStringList({"Meyer"}));
        QCOMPARE(kolv->rows("select pid, geraet, action from fingerstatus"), QStringList());
    }

    // A move announces itself: "+" for each terminal of the directory the
    // person is assigned to as stored, in directory order, in the move's
    // transaction; a terminal outside the directory (no reader) gets none.
    void moveJournalsTheAssignedTerminals()
    {
        person(17, "Meier", {1}, {"4", "1", "7"});
        assign::moveStoredTemplate(kolv->dm(), clock, {17, "Meier"}, 1, 6, {"2", "1", "5", "4"});
        QCOMPARE(kolv->rows("select pid, geraet, action from fingerstatus order by id"),
                 QStringList({"17|1|+", "17|4|+"}));
        // A failing journal row takes the move back with it.
        kolv->refuse("insert", "fingerstatus", "", "gesperrt");
        QVERIFY_THROWS_EXCEPTION(DbError, assign::moveStoredTemplate(kolv->dm(), clock, {17, "Meier"}, 6, 2, {"1"}));
        QCOMPARE(kolv->rows("select fid from fingerdata where pid=17"), QStringList({"6"}));
    }

    // A renumbering journals the terminals as stored when it runs, not as
    // the window ticked them: one assigned meanwhile elsewhere loses the old
    // number and gets the new one.
    void renumberJournalsTheStoredAssignments()
    {
        person(17, "Meier", {1}, {"4"});
        kolv->sql("insert into fingerid_to_geraet (pid,geraet) values (17,'1')");
        assign::changePerson(kolv->dm(), clock, {17, "Meier"}, 18, "Meier", {"1", "4"}, {});
        QCOMPARE(kolv->rows("select pid, geraet, action from fingerstatus order by id"),
                 QStringList({"17|1|-", "17|4|-", "18|1|+", "18|4|+"}));
    }

    // A tick whose assignment another station made meanwhile (or an untick
    // of one it removed) writes nothing: no second row, no second "+" or "-".
    void assignmentAlreadyAsWantedWritesNothing_data()
    {
        QTest::addColumn<bool>("assigned");
        QTest::addColumn<QStringList>("terminals");
        QTest::newRow("tick, ticked elsewhere") << true << QStringList({"1"});
        QTest::newRow("untick, unticked elsewhere") << false << QStringList();
    }
    void assignmentAlreadyAsWantedWritesNothing()
    {
        QFETCH(bool, assigned);
        QFETCH(QStringList, terminals);
        person(17, "Meier", {1}, terminals);
        QVERIFY(!assign::setAssignment(kolv->dm(), clock, {17, "Meier"}, "1", "Empfang", assigned));
        QCOMPARE(kolv->rows("select geraet from fingerid_to_geraet where pid=17"), terminals);
        QCOMPARE(kolv->value("select count(*) from fingerstatus").toInt(), 0);
        QVERIFY(assign::setAssignment(kolv->dm(), clock, {17, "Meier"}, "1", "Empfang", !assigned));
        QCOMPARE(kolv->rows("select action from fingerstatus"), QStringList({assigned ? "-" : "+"}));
    }

    void prefixSearch_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("row");
        QTest::newRow("umlaut lower") << "name" << QString("mü") << 1;
        QTest::newRow("umlaut upper typed") << "name" << QString("MÜL") << 1;
        QTest::newRow("upper name found") << "name" << QString("müllers") << 2;
        QTest::newRow("no match") << "name" << QString("x") << -1;
        QTest::newRow("empty") << "name" << QString() << -1;
        QTest::newRow("sign that folds to a letter") << "name" << QString("ka") << 5;
        QTest::newRow("long s folds to s") << "name" << QString("STR") << 6;
        QTest::newRow("letter outside the first plane, other case") << "name" << QString("𐐨b") << 7;
        QTest::newRow("pid prefix") << "pid" << QString("12") << 3;
        QTest::newRow("pid no case") << "pid" << QString("a") << -1;
    }
    void prefixSearch()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(int, row);
        const QVector<PersonRow> rows = {{5, "Abel"}, {7, "Müller"},      {9, "MÜLLERSON"}, {123, "Zander"},
                                         {200, ""},   {201, "\u212Aamp"}, {202, "ſtraße"},  {203, "𐐀bc"}};
        QCOMPARE(assign::findByPrefix(rows, field, text), row);
    }
};

QTEST_GUILESS_MAIN(TestPersonMaintenance)
#include "tst_personmaintenance.moc"
