// The duplicate-finger check on the operator's road, on the wired station and
// the simulator's virtual fingers: a finger stored under one number and
// scanned again under another is named after its series and asked about at
// "OK"; a rescan never finds the person's own fingers; another station's new
// template is found; the check can be switched off; "Person per Finger
// suchen" finds the holder and opens "Personen zuweisen" at that person.
#include "app/tsetupform.h"
#include "assign/personmodel.h"
#include "assign/tzuweisungsform.h"
#include "data/tdbini.h"
#include "enrol/duplicatecheck.h"
#include "enrol/tfingersuchform.h"
#include "enrol/tscanfingerform.h"
#include "module/station.h"
#include "module/tsaveidform.h"
#include "module/tscanningform.h"
#include "tests/support/handfixture.h"
#include "tests/support/simcontrol.h"
#include "tests/support/stationrig.h"
#include "tests/support/windowinput.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <map>

namespace {

const QString annaHolds3 = QStringLiteral("Personalid 101, Muster, Anna, Finger 3");

}  // namespace

class TestDuplicateFinger : public QObject
{
    Q_OBJECT

    SimControl sim;
    std::unique_ptr<StationRig> rig;

    // One series of scans of the virtual finger on finger fingerNo of the
    // station's open enrolment dialog, as the operator takes it.
    void scanFinger(StationRig &station, int fingerNo, const char *virtualFinger)
    {
        QVERIFY(sim.command(QByteArray("FINGER ") + virtualFinger));
        Tscanfingerform &form = station.scanfingerform();
        Tscanningform &scanning = station.scanningform();
        QWidget *picbox = control<QWidget>(&form, "picbox");
        QVERIFY(showActive(form));
        moveThroughWindow(picbox, centreOf(fingerNo));
        QTimer::singleShot(0, &scanning, [&] {
            clickThroughWindow(control<QPushButton>(&scanning, "scanbtn"));
            QTRY_VERIFY_WITH_TIMEOUT(!scanning.isVisible(), 10000);
        });
        doubleClickThroughWindow(picbox, centreOf(fingerNo));
        QVERIFY(!scanning.isVisible());
    }
    static QString details(StationRig &station)
    {
        return control<QPlainTextEdit>(&station.scanfingerform(), "resultmemo")->toPlainText();
    }
    // "OK" in the open enrolment dialog, then "OK" in the transfer dialog;
    // whether the transfer dialog was still open after it.
    static bool okAndOk(StationRig &station)
    {
        Tscanfingerform &form = station.scanfingerform();
        TsaveidForm &transfer = station.saveidform();
        bool stillOpen = false;
        whileOpen(
            transfer,
            [&] {
                clickThroughWindow(control<QPushButton>(&transfer, "BitBtn1"));
                stillOpen = transfer.isVisible();
            },
            [&] { clickThroughWindow(control<QPushButton>(&form, "BitBtn1")); });
        return stillOpen;
    }
    // "Erfassen": the person with the virtual fingers scanned on their
    // fingers, stored with "OK" and "OK", or with what atOk does instead.
    void enrol(StationRig &station, int32_t pid, const QString &name, const std::map<int, const char *> &fingers,
               const std::function<void()> &atOk = {})
    {
        Tscanfingerform &form = station.scanfingerform();
        const bool shown = whileOpen(
            form,
            [&] {
                retype(control<QLineEdit>(&form, "pidedit"), QString::number(pid));
                retype(control<QLineEdit>(&form, "nameedit"), name);
                for (const auto &[finger, virtualFinger] : fingers)
                    scanFinger(station, finger, virtualFinger);
                if (atOk)
                    atOk();
                else
                    okAndOk(station);
                if (form.isVisible()) {
                    station.ui.setNextAnswer(true);  // the scans are discarded
                    form.reject();
                }
            },
            [&] { station.triggerMenu("Erfassen1"); });
        QVERIFY(shown);
    }
    QStringList storedFingers(int32_t pid)
    {
        return rig->kolv.rows("select FID from Fingerdata where PID=? order by FID", {pid});
    }
    // The question at "OK" about the holder, and the default button it had.
    static int questionAbout(StationRig &station, const QString &holders)
    {
        const QString question = holders + QStringLiteral("\nTrotzdem speichern ??");
        const int at = int(station.ui.questions.indexOf(question));
        if (at >= 0 && station.ui.defaults.value(at) != OperatorUi::Default::No)
            return -2;
        return at;
    }

private slots:
    void initTestCase() { QVERIFY2(sim.ok(), qPrintable(sim.error())); }

    void init()
    {
        QVERIFY(sim.reset());
        rig = std::make_unique<StationRig>();
        QVERIFY2(rig->ok(), qPrintable(rig->error()));
        rig->station().LastTerminalGroup = QStringLiteral("Alle");
        // One scan a finger: the series' pauses are not what is tested here.
        rig->settings().WriteInteger(QStringLiteral("PELVAR"), QStringLiteral("NOFSCANS"), 1);
        enrol(*rig, 101, QStringLiteral("Muster, Anna"), {{3, "anna-3"}, {4, "anna-4"}});
        QCOMPARE(storedFingers(101), (QStringList{"3", "4"}));
        QCOMPARE(rig->ui.messages, QStringList());
        QCOMPARE(rig->ui.questions, QStringList());
    }
    void cleanup() { rig.reset(); }

    // The same finger under 102: named after its series, in the scan
    // details, and asked about at "OK" with "Nein" as the default.
    void aFingerStoredUnderAnotherNumber_data()
    {
        QTest::addColumn<bool>("storeAnyway");
        QTest::newRow("Nein: nothing stored, the dialogs stay") << false;
        QTest::newRow("Ja: stored") << true;
    }
    void aFingerStoredUnderAnotherNumber()
    {
        QFETCH(bool, storeAnyway);
        const QStringList before = rig->stored();
        QString pointedAt;
        bool transferStayed = false, enrolmentStayed = false;
        Tscanfingerform &form = rig->scanfingerform();
        enrol(*rig, 102, QStringLiteral("Beispiel, Berta"), {{3, "anna-3"}, {5, "berta-5"}}, [&] {
            // The other finger's series showed its own details meanwhile;
            // pointing at finger 3 again shows what was found.
            moveThroughWindow(control<QWidget>(&form, "picbox"), centreOf(3));
            pointedAt = details(*rig);
            rig->ui.setNextAnswer(storeAnyway);
            transferStayed = okAndOk(*rig);
            enrolmentStayed = form.isVisible();
        });
        QCOMPARE(rig->ui.messages, QStringList{"Dieser Finger ist bereits gespeichert: " + annaHolds3});
        QVERIFY2(pointedAt.endsWith("\nBereits gespeichert: " + annaHolds3), qPrintable(pointedAt));
        QVERIFY2(pointedAt.startsWith("Finger:3\n"), qPrintable(pointedAt));
        QVERIFY(questionAbout(*rig, "Finger 3 ist bereits gespeichert: " + annaHolds3) >= 0);
        QCOMPARE(transferStayed, !storeAnyway);
        QCOMPARE(enrolmentStayed, !storeAnyway);
        // The trail: the enrolment, and in its transaction the overridden
        // hit named (finger 3 of 102 matched finger 3 of 101); "Nein" leaves
        // nothing.
        const QStringList trail =
            rig->kolv.rows("select aktion, finger, details from pelvar_protokoll where pid=102 order by id");
        if (storeAnyway) {
            QCOMPARE(storedFingers(102), (QStringList{"3", "5"}));
            QCOMPARE(trail.size(), 2);
            QCOMPARE(trail[0].section('|', 0, 1), QString("enrolled|3,5"));
            QVERIFY2(trail[1].startsWith("duplicate_stored|3|Treffer: Personal-ID 101, Finger 3, Übereinstimmung "),
                     qPrintable(trail[1]));
        } else {
            QCOMPARE(rig->stored(), before);
            QCOMPARE(trail, QStringList());
        }
    }

    // "Neu scannen" of 101: finger 3 scanned anew, and finger 6 from the
    // same virtual finger, find nothing of 101's own; nothing is asked.
    void aRescanFindsNotThePersonsOwnFingers()
    {
        Tzuweisungsform &persons = rig->zuweisungsform();
        Tscanfingerform &rescan = rig->scanfingerform();
        bool saved = false;
        QVERIFY(whileOpen(
            persons,
            [&] {
                const int row =
                    int(std::find_if(persons.persons()->persons().begin(), persons.persons()->persons().end(),
                                     [](const PersonRow &p) { return p.pid == 101; }) -
                        persons.persons()->persons().begin());
                const QRect rect = control<QTableView>(&persons, "pgrid")->visualRect(persons.persons()->index(row, 1));
                clickThroughWindow(control<QTableView>(&persons, "pgrid")->viewport(), rect.center());
                QVERIFY(chooseFromContextMenu(control<QTableView>(&persons, "pgrid")->viewport(), rect.center(),
                                              QStringLiteral("Neu scannen"), [&] {
                                                  QTimer::singleShot(0, &rescan, [&] {
                                                      QWidget *picbox = control<QWidget>(&rescan, "picbox");
                                                      moveThroughWindow(picbox, centreOf(3));
                                                      QVERIFY(chooseFromContextMenu(
                                                          picbox, centreOf(3), QStringLiteral("Fingerdaten löschen")));
                                                      scanFinger(*rig, 3, "anna-3");
                                                      scanFinger(*rig, 6, "anna-3");
                                                      okAndOk(*rig);
                                                      saved = !rescan.isVisible();
                                                      if (rescan.isVisible()) {
                                                          rig->ui.setNextAnswer(true);
                                                          rescan.reject();
                                                      }
                                                  });
                                              }));
            },
            [&] { rig->triggerMenu("Zuweisen1"); }));
        QVERIFY(saved);
        QCOMPARE(rig->ui.messages, QStringList());
        QCOMPARE(rig->ui.questions, QStringList());
        QVERIFY(!details(*rig).contains("Bereits gespeichert"));
    }

    // A second station on the installation stores 201 with anna-7; this
    // station's enrolment of 202 scans the same finger before or after.
    void anotherStationsNewTemplateIsFound_data()
    {
        QTest::addColumn<bool>("storedBeforeTheSeries");
        QTest::newRow("stored before the series: named after it and at OK") << true;
        QTest::newRow("stored between the series and OK: found at OK") << false;
    }
    void anotherStationsNewTemplateIsFound()
    {
        QFETCH(bool, storedBeforeTheSeries);
        StationRig two(*rig);
        QVERIFY2(two.ok(), qPrintable(two.error()));
        two.station().LastTerminalGroup = QStringLiteral("Alle");
        const auto storeElsewhere = [&] {
            enrol(two, 201, QStringLiteral("Anders, Ada"), {{7, "ada-7"}, {8, "ada-8"}});
        };
        if (storedBeforeTheSeries)
            storeElsewhere();
        enrol(*rig, 202, QStringLiteral("Zweiter, Zeno"), {{7, "ada-7"}, {9, "zeno-9"}}, [&] {
            if (!storedBeforeTheSeries)
                storeElsewhere();
            rig->ui.setNextAnswer(false);
            okAndOk(*rig);
        });
        const QString holder = QStringLiteral("Personalid 201, Anders, Ada, Finger 7");
        QCOMPARE(rig->ui.messages, storedBeforeTheSeries
                                       ? QStringList{"Dieser Finger ist bereits gespeichert: " + holder}
                                       : QStringList());
        QVERIFY(questionAbout(*rig, "Finger 7 ist bereits gespeichert: " + holder) >= 0);
        QCOMPARE(storedFingers(202), QStringList());
        QCOMPARE(storedFingers(201), (QStringList{"7", "8"}));
        QCOMPARE(two.ui.messages, QStringList());
    }

    // At start-up the station reads and prepares the stored fingers in the
    // background, before any window opens, so that the first finger of the
    // day is checked without reading the table; switched off, it prepares
    // nothing.
    void preparedFromStartUp_data()
    {
        QTest::addColumn<bool>("checking");
        QTest::newRow("check on: prepared before the first window") << true;
        QTest::newRow("check off: nothing prepared") << false;
    }
    void preparedFromStartUp()
    {
        QFETCH(bool, checking);
        if (!checking)
            rig->settings().WriteBool(QStringLiteral("PELVAR"), QStringLiteral("DUPCHECK"), false);
        rig->restartProgram();
        QVERIFY2(rig->ok(), qPrintable(rig->error()));
        DuplicateCheck &check = *rig->program().duplicates;
        QVERIFY(!rig->program().scanfingerform);
        if (!checking) {
            QVERIFY(!check.preparing());
            QCOMPARE(check.readings(), 0);
            return;
        }
        QTRY_COMPARE(check.readings(), 1);
        QCOMPARE(check.fingers(), 2);
        QCOMPARE(check.prepared(), 2);
        QVERIFY(!rig->program().scanfingerform);
        enrol(*rig, 102, QStringLiteral("Beispiel, Berta"), {{3, "anna-3"}}, [&] {
            // The first finger was checked without preparing or reading
            // anything again: the start-up reading began after the change
            // watch's first look, which tells whatever came since.
            QCOMPARE(check.prepared(), 2);
            QCOMPARE(check.readings(), 1);
            rig->ui.setNextAnswer(false);
            okAndOk(*rig);
        });
        QCOMPARE(rig->ui.messages, QStringList{"Dieser Finger ist bereits gespeichert: " + annaHolds3});
    }

    // Switched off in "Einstellungen": stored in the settings table, and the
    // same finger under another number goes through without a word.
    void switchedOffInTheSettings()
    {
        TSetupform &settings = rig->setupform();
        QVERIFY(whileOpen(
            settings,
            [&] {
                auto *box = control<QCheckBox>(&settings, "dupcheck");
                QVERIFY(box->isChecked());
                clickThroughWindow(box);
                clickThroughWindow(control<QPushButton>(&settings, "BitBtn1"));
            },
            [&] { rig->triggerMenu("Einstellungen1"); }));
        QVERIFY(!rig->station().CheckDuplicates);
        QCOMPARE(rig->kolv.rows("select wert from ini where schluessel='PELVAR_DUPCHECK'"), QStringList{"0"});
        enrol(*rig, 102, QStringLiteral("Beispiel, Berta"), {{3, "anna-3"}, {5, "berta-5"}});
        QCOMPARE(rig->ui.messages, QStringList());
        QCOMPARE(rig->ui.questions, QStringList());
        QCOMPARE(storedFingers(102), (QStringList{"3", "5"}));
    }

    // "Bearbeiten" -> "Person per Finger suchen": one capture, the holders
    // listed best first, "Person zeigen" opens "Personen zuweisen" at the
    // person; a finger nobody holds is "nicht gefunden"; "Abbrechen" during
    // the capture ends it and closes the dialog.
    void searchByFinger_data()
    {
        QTest::addColumn<QString>("script");  // the simulator's command for the capture
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("found") << "FINGER anna-3" << false
                               << "Dieser Finger ist gespeichert bei:" << QStringList{"101|Muster, Anna|3"};
        QTest::newRow("not found") << "FINGER niemand-1" << false << "nicht gefunden" << QStringList{};
        QTest::newRow("cancelled") << "NOFINGER" << true << "Bitte Finger auflegen" << QStringList{};
    }
    void searchByFinger()
    {
        QFETCH(QString, script);
        QFETCH(bool, cancel);
        QFETCH(QString, answer);
        QFETCH(QStringList, listed);
        // A person before 101 in the list: "Personen zuweisen" must move to 101.
        rig->kolv.sql("insert into fingerid (pid,name) values (100,'Erster, Emil')");
        Tfingersuchform &search = rig->fingersuchform();
        Tzuweisungsform &persons = rig->zuweisungsform();
        QString shownAnswer;
        QStringList shownRows;
        int32_t personShown = 0;
        bool searchClosed = false;
        int looks = 0;
        // "Personen zuweisen" opens after the search closed: what it shows
        // is noted as soon as it is there.
        std::function<void()> whenPersonsShown = [&] {
            if (!persons.isVisible()) {
                if (++looks < 1000)
                    QTimer::singleShot(10, &persons, whenPersonsShown);
                return;
            }
            searchClosed = !search.isVisible();
            const PersonRow *current = persons.persons()->person(persons.currentRow());
            personShown = current ? current->pid : -1;
            persons.reject();
        };
        QVERIFY(whileOpen(
            search,
            [&] {
                QVERIFY(sim.command(script.toLatin1()));
                auto *start = control<QPushButton>(&search, "scanbtn");
                auto *info = control<QLabel>(&search, "infolabel");
                clickThroughWindow(start);
                if (cancel) {
                    QTRY_COMPARE(info->text(), answer);
                    clickThroughWindow(control<QPushButton>(&search, "cnxbtn"));
                    shownAnswer = info->text();
                    return;
                }
                QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), 10000);
                shownAnswer = info->text();
                auto *list = control<QTreeWidget>(&search, "hitlist");
                for (int i = 0; i < list->topLevelItemCount(); ++i) {
                    const QTreeWidgetItem *item = list->topLevelItem(i);
                    shownRows << item->text(0) + "|" + item->text(1) + "|" + item->text(2);
                }
                auto *show = control<QPushButton>(&search, "showbtn");
                QCOMPARE(show->isEnabled(), !listed.isEmpty());
                if (show->isEnabled()) {
                    QTimer::singleShot(0, &persons, whenPersonsShown);
                    clickThroughWindow(show);
                }
            },
            [&] { rig->triggerMenu("PersonperFingersuchen1"); }));
        QCOMPARE(shownAnswer, answer);
        QCOMPARE(shownRows, listed);
        QVERIFY(!search.isVisible());
        QVERIFY(!rig->station().ModuleOpen);
        QCOMPARE(search.chosenPerson().has_value(), !listed.isEmpty());
        if (!listed.isEmpty()) {
            QVERIFY(searchClosed);
            QCOMPARE(personShown, 101);
        }
        QCOMPARE(rig->ui.messages, QStringList());
    }
};

QTEST_MAIN(TestDuplicateFinger)
#include "tst_duplicatefinger.moc"
