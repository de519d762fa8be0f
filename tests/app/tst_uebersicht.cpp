// The "Übersicht" window of the wired station against an installation whose
// answers are known: the five lists, the months of the last one, a
// candidate opened in "Personen zuweisen" and deleted there, and each list's
// CSV export read back.
#include "app/tuebersichtform.h"
#include "assign/personmodel.h"
#include "assign/tzuweisungsform.h"
#include "data/trailschema.h"
#include "tests/support/controls.h"
#include "tests/support/csvreader.h"
#include "tests/support/stationrig.h"
#include "ui/texttable.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using Rows = QVector<QStringList>;

class TestUebersicht : public QObject
{
    Q_OBJECT
    std::unique_ptr<StationRig> rig;
    QTemporaryDir dir;

    Tuebersichtform &window() { return *rig->program().uebersichtform; }

    // Stores Fingerdata rows for finger ids 1 up to templates, so 0 gives a person without
    // templates, plus one assignment per terminal id.
    void person(int32_t pid, const QString &name, int templates, QStringList terminals)
    {
        rig->kolv.sql("insert into fingerid (pid,name) values (?,?)", {pid, name});
        for (int f = 1; f <= templates; ++f)
            rig->kolv.sql("insert into Fingerdata (PID,FID,fdata) values (?,?,?)", {pid, f, QByteArray(216, 'x')});
        for (const QString &t : terminals)
            rig->kolv.sql("insert into fingerid_to_geraet (pid,geraet) values (?,?)", {pid, t});
    }

    // An entry another station wrote at that UTC time.
    void entry(const QString &utc, const QString &action, int pid, QVariant pidTo = QVariant())
    {
        // The UTC text is stored as given and also converted to the machine's local time for
        // zeit_lokal. A missing pidTo becomes a typed integer null rather than an invalid
        // QVariant.
        const QDateTime t(QDate::fromString(utc.left(10), "yyyy-MM-dd"), QTime::fromString(utc.mid(11), "HH:mm:ss"),
                          Qt::UTC);
        rig->kolv.sql(QStringLiteral("insert into %1 (token,zeit_lokal,zeit_utc,station,konto,aktion,pid,pid_neu) "
                                     "values (1,?,?,'pc','op',?,?,?)")
                          .arg(data::trailTable()),
                      {t.toLocalTime().toString("yyyy-MM-dd HH:mm:ss"), utc, action, pid,
                       pidTo.isValid() ? pidTo : QVariant(QMetaType::fromType<int>())});
    }

    static QString local(const QString &utc)
    {
        // Converts a UTC text to the local dd.MM.yyyy HH:mm:ss form that the lists display, so the
        // expectations hold in any machine zone.
        return QDateTime(QDate::fromString(utc.left(10), "yyyy-MM-dd"), QTime::fromString(utc.mid(11), "HH:mm:ss"),
                         Qt::UTC)
            .toLocalTime()
            .toString("dd.MM.yyyy HH:mm:ss");
    }

    Rows rows(Tuebersichtform::List list) { return window().model(list)->table().rows; }

    void showList(Tuebersichtform::List list)
    {
        // The tab is switched by clicking its centre, as a user would, and the resulting index is
        // then checked against the list.
        QTabBar *bar = control<QTabWidget>(&window(), "listen")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(list).center());
        QCOMPARE(control<QTabWidget>(&window(), "listen")->currentIndex(), int(list));
    }

    void inWindow(const std::function<void()> &body)
    {
        // The window is opened through the "Uebersicht1" menu, and body runs while it is open.
        QVERIFY(whileOpen(window(), body, [this] { rig->triggerMenu("Uebersicht1"); }));
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void init()
    {
        rig = std::make_unique<StationRig>();
        QVERIFY2(rig->ok(), qPrintable(rig->error()));
        rig->program().createWindows();
        // The clock is noon UTC converted to local time, so the month boundaries fall at noon UTC
        // whatever the machine's zone.
        rig->clock.set(QDateTime(QDate(2024, 12, 12), QTime(12, 0), Qt::UTC).toLocalTime());
        person(10, "Abel", 2, {"1", "4"});
        person(11, "Bauer", 0, {});
        person(12, "Cem", 0, {"4", "3"});  // 3: the canteen terminal, without a reader
        person(13, "Dora", 1, {});         // stored before the trail began
        person(14, "Emil", 1, {"2"});
        person(15, "Fritz", 3, {"4"});
        // This assignment has no fingerid row. It is not counted under "Empfang", which shows 1
        // assigned person.
        rig->kolv.sql("insert into fingerid_to_geraet (pid,geraet) values (99,'1')");  // nobody's
        // Emil's only entry is the renumbering that gave him 14, found through pid_neu. Fritz's
        // entry is newer than twelve months, and Abel's and Cem's entries are recent.
        entry("2023-06-01 08:00:00", "renumbered", 9, 14);
        entry("2023-10-01 08:00:00", "assigned", 11);
        entry("2023-12-15 08:00:00", "assigned", 15);
        entry("2024-11-01 08:00:00", "enrolled", 10);
        entry("2024-12-01 08:00:00", "assigned", 12);
    }

    void cleanup() { rig.reset(); }

    void listsWithKnownAnswers()
    {
        inWindow([&] {
            QCOMPARE(rows(Tuebersichtform::WithoutTemplates), (Rows{{"11", "Bauer"}, {"12", "Cem"}}));
            QCOMPARE(rows(Tuebersichtform::AssignedWithoutTemplates),
                     (Rows{{"12", "Cem", "Kantine (ohne Fingerleser), Tor 'Süd'"}}));
            QCOMPARE(rows(Tuebersichtform::WithoutTerminals), (Rows{{"11", "Bauer", "0"}, {"13", "Dora", "1"}}));
            // The columns are terminal name, terminal id, persons assigned and assigned persons
            // with templates. For example, terminal 4 holds Abel, Cem and Fritz, two of whom have
            // templates. Terminal 3 is listed last, marked as missing from the directory.
            QCOMPARE(rows(Tuebersichtform::PerTerminal),
                     (Rows{{"Büro 1. OG", "2", "1", "1"},
                           {"Empfang", "1", "1", "1"},
                           {"Halle 2", "5", "0", "0"},
                           {"Lager", "6", "0", "0"},
                           {"Tor 'Süd'", "4", "3", "2"},
                           {"Kantine (ohne Fingerleser) (nicht im Geräteverzeichnis)", "3", "1", "0"}}));
            // Twelve months: before 12.12.2023 12:00 UTC. A person without an
            // entry counts from the trail's beginning, which lies before that.
            const QString start = local("2023-06-01 08:00:00");
            QCOMPARE(rows(Tuebersichtform::Untouched),
                     (Rows{{"13", "Dora", "kein Eintrag seit Protokollbeginn (" + start + ")", ""},
                           {"14", "Emil", start, "Personalnummer geändert"},
                           {"11", "Bauer", local("2023-10-01 08:00:00"), "Gerät zugewiesen"}}));
            showList(Tuebersichtform::Untouched);
            QCOMPARE(control<QLabel>(&window(), "hinweis")->text(), "3 Personen");
            // Six months, stepped down with the keyboard.
            QSpinBox *months = control<QSpinBox>(&window(), "monate");
            // Six presses take the spin box from 12 to 6 months. Fritz's entry then becomes older
            // than the boundary, giving four rows and an updated hint.
            for (int i = 0; i < 6; ++i)
                QTest::keyClick(months, Qt::Key_Down);
            QCOMPARE(months->value(), 6);
            QCOMPARE(rows(Tuebersichtform::Untouched).size(), 4);
            QCOMPARE(rows(Tuebersichtform::Untouched).last(),
                     (QStringList{"15", "Fritz", local("2023-12-15 08:00:00"), "Gerät zugewiesen"}));
            QCOMPARE(control<QLabel>(&window(), "hinweis")->text(), "4 Personen");
        });
    }

    // A trail younger than the months chosen cannot tell how long a person
    // without an entry has been untouched: such persons are not offered.
    void youngTrailOffersNobodyWithoutAnEntry()
    {
        // Deleting the older entries makes the trail start at Abel's entry. No person is listed
        // any more, not even those whose entries were removed.
        rig->kolv.sql("delete from pelvar_protokoll where zeit_utc < '2024-01-01'");
        inWindow([&] {
            QCOMPARE(rows(Tuebersichtform::Untouched), Rows{});
            QVERIFY(control<QLabel>(&window(), "unberuehrthinweis")
                        ->text()
                        .startsWith("Das Protokoll beginnt am " + local("2024-11-01 08:00:00")));
        });
    }

    // A candidate opened in "Personen zuweisen" is the current person there
    // and is deleted with "Eintrag löschen", journalled as always; the lists
    // are read again afterwards.
    void candidateDeletedInPersonenZuweisen()
    {
        Tzuweisungsform &persons = rig->zuweisungsform();
        inWindow([&] {
            showList(Tuebersichtform::Untouched);
            QTableView *view = window().view(Tuebersichtform::Untouched);
            // Row 1 of the Untouched list is Emil, pid 14, which the opened window must show as
            // current.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->visualRect(view->model()->index(1, 1)).center());
            QPushButton *open = control<QPushButton>(&window(), "oeffnenbtn");
            QVERIFY(open->isEnabled());
            bool shown = false;
            QVERIFY(whileOpen(
                persons,
                [&] {
                    QCOMPARE(persons.persons()->persons().value(persons.currentRow()).pid, 14);
                    shown = true;
                    // The delete confirmation is answered yes before the context menu is used.
                    rig->ui.setNextAnswer(true);
                    QTableView *grid = control<QTableView>(&persons, "pgrid");
                    QVERIFY(chooseFromContextMenu(
                        grid->viewport(), grid->visualRect(persons.persons()->index(persons.currentRow(), 1)).center(),
                        "Eintrag löschen"));
                },
                [&] { QTest::mouseClick(open, Qt::LeftButton); }));
            QVERIFY(shown);
            // After the deletion the list is read again and drops from three rows to two.
            QCOMPARE(rows(Tuebersichtform::Untouched).size(), 2);
            QCOMPARE(rig->kolv.value("select count(*) from fingerid where pid=14").toInt(), 0);
            // Deleting sends "-" to five terminals, while the trail entry names only terminal 2,
            // his one assignment.
            QCOMPARE(rig->kolv.rows("select geraet, action from fingerstatus where pid=14 order by id"),
                     (QStringList{"2|-", "1|-", "5|-", "6|-", "4|-"}));
            QCOMPARE(rig->kolv.rows("select aktion, geraete from pelvar_protokoll where pid=14"),
                     QStringList{"deleted|2"});
            // The terminal list names no person to open.
            showList(Tuebersichtform::PerTerminal);
            // The open button is disabled on the per-terminal list.
            QVERIFY(!open->isEnabled());
        });
    }

    void everyListExportsWhatItShows()
    {
        inWindow([&] {
            for (int list = 0; list < Tuebersichtform::ListCount; ++list) {
                showList(Tuebersichtform::List(list));
                const QString path = dir.filePath(QString("liste-%1.csv").arg(list));
                rig->ui.setNextSaveFile(path);
                QTest::mouseClick(control<QPushButton>(&window(), "exportbtn"), Qt::LeftButton);
                const TextTable &table = window().model(Tuebersichtform::List(list))->table();
                // Each export adds one message, so the message at index list belongs to this
                // list's export.
                QCOMPARE(rig->ui.messages.value(list),
                         QString("%1 Zeilen exportiert nach\n%2").arg(table.rows.size()).arg(path));
                const CsvContents csv = readCsv(path);
                QVERIFY(csv.bom && csv.crlf);
                QCOMPARE(csv.formulas, QStringList());
                // The file must start with a BOM, use CRLF line ends, contain no formula cells,
                // and hold exactly the header followed by the rows the model shows.
                QCOMPARE(csv.lines, Rows{table.header} + table.rows);
            }
            // One suggested file name per list, collected across the loop in list order.
            QCOMPARE(rig->ui.suggestedNames,
                     (QStringList{"Ohne Vorlagen.csv", "Zugewiesen ohne Vorlagen.csv", "Ohne Geräte.csv",
                                  "Je Gerät.csv", "Lange unverändert.csv", "Ohne Einwilligung.csv",
                                  "Widerrufen mit Daten.csv", "Alte Einwilligungen.csv"}));
        });
    }
};

QTEST_MAIN(TestUebersicht)
#include "tst_uebersicht.moc"
