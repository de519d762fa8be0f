// The "Protokoll" window of the wired station: its filters through its
// controls, the pages it reads while the operator scrolls, and its CSV
// export read back.
#include "app/tprotokollform.h"
#include "app/trailmodel.h"
#include "assign/personmaintenance.h"
#include "data/operatoridentity.h"
#include "data/trail.h"
#include "data/trailtext.h"
#include "module/station.h"
#include "tests/support/controls.h"
#include "tests/support/csvreader.h"
#include "tests/support/stationrig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

class TestProtokoll : public QObject
{
    Q_OBJECT
    std::unique_ptr<StationRig> rig;
    QTemporaryDir dir;

    Tprotokollform &window() { return *rig->program().protokollform; }

    // One column of every row shown.
    QStringList column(int c)
    {
        QStringList texts;
        for (const QStringList &row : window().rows()->texts())
            texts << row.value(c);
        return texts;
    }

    // A local day and time on the station's clock.
    void at(int day, int hour) { rig->clock.set(QDateTime(QDate(2024, 12, day), QTime(hour, 0))); }

    // Ticks "Zeitraum" and types both dates as the operator does: Tab into
    // the first edit, whose day is then selected, the digits of day, month
    // and year (each section full moves to the next), Tab to the second.
    void typeRange(const QDate &from, const QDate &to)
    {
        Tprotokollform &w = window();
        QCheckBox *range = control<QCheckBox>(&w, "zeitraum");
        QTest::mouseClick(range, Qt::LeftButton, {}, QPoint(5, range->height() / 2));
        QVERIFY(range->isChecked());
        QTest::keyClick(range, Qt::Key_Tab);
        QDateEdit *fromEdit = control<QDateEdit>(&w, "vonedit");
        QTest::keyClicks(fromEdit, from.toString("ddMMyyyy"));
        QTest::keyClick(fromEdit, Qt::Key_Tab);
        QDateEdit *toEdit = control<QDateEdit>(&w, "bisedit");
        QTest::keyClicks(toEdit, to.toString("ddMMyyyy"));
        QCOMPARE(fromEdit->date(), from);
        QCOMPARE(toEdit->date(), to);
    }

    // Opens the window from the main menu and runs inWindow inside it.
    void inWindow(const std::function<void()> &body)
    {
        QVERIFY(whileOpen(
            window(),
            [&] {
                // Active, so that Tab moves the focus as it does for the operator.
                QVERIFY(showActive(window()));
                body();
            },
            [this] { rig->triggerMenu("Protokoll1"); }));
    }

private slots:
    void initTestCase()
    {
        data::setOperatorIdentity({QStringLiteral("m.keller"), QStringLiteral("pforte-2")});
        QVERIFY(dir.isValid());
    }

    void init()
    {
        rig = std::make_unique<StationRig>();
        QVERIFY2(rig->ok(), qPrintable(rig->error()));
        rig->program().createWindows();
        Station &s = rig->station();
        // Person 5 assigned on the 1st, renumbered to 7 on the 6th with a
        // synchronisation request that day, deleted on the 10th.
        rig->kolv.sql("insert into fingerid (pid,name) values (5,'Meier')");
        at(1, 9);
        assign::setAssignment(*s.dm, *s.clock, {5, "Meier"}, "4", "Tor 'Süd'", true);
        at(6, 10);
        assign::changePerson(*s.dm, *s.clock, {5, "Meier"}, 7, "Meier", {"4"}, {});
        at(6, 15);
        s.dm->transaction([&] {
            data::appendTrail(*s.dm, *s.clock, {TrailAction::SyncRequested, {}, {}, {}, {}, {}, "sofort"});
        });
        at(10, 8);
        assign::deletePerson(*s.dm, *s.clock, {7, "Meier"}, {"4"});
        at(12, 12);
    }

    void cleanup() { rig.reset(); }

    void filters_data()
    {
        QTest::addColumn<QString>("pid");
        QTest::addColumn<QDate>("from");  // null: no date range
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("action");       // typed into the action box; empty: all
        QTest::addColumn<QStringList>("actions");  // the rows' actions, newest first
        QTest::addColumn<QString>("hint");

        const QDate none;
        const QStringList all{"Gelöscht", "Abgleich angefordert", "Personalnummer geändert", "Gerät zugewiesen"};
        QTest::newRow("everything") << "" << none << none << "" << all << "4 Einträge.";
        QTest::newRow("new number") << "7" << none << none << "" << QStringList{"Gelöscht", "Personalnummer geändert"}
                                    << "2 Einträge.";
        QTest::newRow("old number") << "5" << none << none << ""
                                    << QStringList{"Personalnummer geändert", "Gerät zugewiesen"} << "2 Einträge.";
        QTest::newRow("one day") << "" << QDate(2024, 12, 6) << QDate(2024, 12, 6) << ""
                                 << QStringList{"Abgleich angefordert", "Personalnummer geändert"} << "2 Einträge.";
        QTest::newRow("action") << "" << none << none << "Gel" << QStringList{"Gelöscht"} << "1 Eintrag.";
        QTest::newRow("number and days") << "5" << QDate(2024, 12, 2) << QDate(2024, 12, 31) << ""
                                         << QStringList{"Personalnummer geändert"} << "1 Eintrag.";
        QTest::newRow("none fits") << "8" << none << none << "" << QStringList{}
                                   << "Kein Eintrag passt zu dieser Auswahl.";
        QTest::newRow("not a number") << "5a" << none << none << "" << QStringList{}
                                      << "'5a' ist keine gültige Personal-ID";
        QTest::newRow("range backwards") << "" << QDate(2024, 12, 9) << QDate(2024, 12, 2) << "" << QStringList{}
                                         << "Der Zeitraum beginnt nach seinem Ende (09.12.2024 bis 02.12.2024)";
    }

    void filters()
    {
        QFETCH(QString, pid);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, action);
        QFETCH(QStringList, actions);
        QFETCH(QString, hint);
        inWindow([&] {
            Tprotokollform &w = window();
            // The last thirty days are offered, and all of them shown until the range is ticked.
            QCOMPARE(control<QDateEdit>(&w, "vonedit")->date(), QDate(2024, 11, 12));
            QCOMPARE(control<QDateEdit>(&w, "bisedit")->date(), QDate(2024, 12, 12));
            QVERIFY(!control<QDateEdit>(&w, "vonedit")->isEnabled());
            retype(control<QLineEdit>(&w, "pidedit"), pid);
            if (from.isValid())
                typeRange(from, to);
            if (!action.isEmpty()) {
                QComboBox *box = control<QComboBox>(&w, "aktionbox");
                box->setFocus(Qt::MouseFocusReason);
                QTest::keyClicks(box, action);
            }
            QCOMPARE(column(4), actions);
            QCOMPARE(w.hinweis()->text(), hint);
            QCOMPARE(control<QPushButton>(&w, "exportbtn")->isEnabled(),
                     !hint.startsWith("'") && !hint.startsWith("Der"));
        });
    }

    // Every row names when, where, who and what; on a server the login the
    // server stamped, beside the system account the station reported.
    void rowsShowTheirFields()
    {
        const QString account = rig->kolv.onServer() ? rig->kolv.value("select session_user").toString() + " (m.keller)"
                                                     : QString("m.keller");
        inWindow([&] {
            const QStringList renumbered = window().rows()->texts().value(2);
            QCOMPARE(renumbered,
                     (QStringList{"06.12.2024 10:00:00",
                                  QDateTime(QDate(2024, 12, 6), QTime(10, 0)).toUTC().toString("dd.MM.yyyy HH:mm:ss"),
                                  "pforte-2", account, "Personalnummer geändert", "5 → 7", "", "Tor 'Süd' (4)", ""}));
        });
    }

    // A trail longer than a page is read a page at a time as the list is
    // scrolled to its end, each row once, newest first; the export holds
    // every entry the filter lets through, not only those read so far.
    void pagesAndExport()
    {
        for (int i = 1; i <= 450; ++i)
            rig->kolv.sql("insert into pelvar_protokoll (token,zeit_lokal,zeit_utc,station,konto,aktion,pid) "
                          "values (?,?,?,'pc','op','assigned',?)",
                          {i, "2024-11-01 00:00:00",
                           QString("2024-11-01 %1:%2:00").arg(i / 60, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0')),
                           1000 + i});
        const QString path = dir.filePath("protokoll.csv");
        inWindow([&] {
            Tprotokollform &w = window();
            QCOMPARE(w.rows()->rowCount(), 200);
            QCOMPARE(w.hinweis()->text(), "200 Einträge angezeigt, ältere folgen beim Blättern.");
            w.liste()->scrollToBottom();
            QTRY_COMPARE(w.rows()->rowCount(), 400);
            w.liste()->scrollToBottom();
            QTRY_COMPARE(w.rows()->rowCount(), 454);
            QCOMPARE(w.hinweis()->text(), "454 Einträge.");
            QStringList numbers = column(5).mid(4);
            QCOMPARE(numbers.first(), "1450");
            QCOMPARE(numbers.last(), "1001");
            QCOMPARE(QSet<QString>(numbers.begin(), numbers.end()).size(), 450);

            // A filter changed back and forth starts again with the first page.
            retype(control<QLineEdit>(&w, "pidedit"), "1");
            retype(control<QLineEdit>(&w, "pidedit"), "");
            QCOMPARE(w.rows()->rowCount(), 200);
            rig->ui.setNextSaveFile(path);
            QTest::mouseClick(control<QPushButton>(&w, "exportbtn"), Qt::LeftButton);
            QCOMPARE(rig->ui.saveTitles, QStringList{"Protokoll exportieren"});
            QCOMPARE(rig->ui.messages, QStringList{"454 Einträge exportiert nach\n" + path});
            const CsvContents csv = readCsv(path);
            QVERIFY(csv.bom && csv.crlf);
            QCOMPARE(csv.formulas, QStringList());
            QCOMPARE(csv.lines.size(), 455);
            const QStringList beside{"Nr.", "Serverzeit (UTC)", "Adresse", "Kettenwert"};
            QCOMPARE(csv.lines.first(), data::trailHeader() + beside);
            w.liste()->scrollToBottom();
            QTRY_COMPARE(w.rows()->rowCount(), 400);
            w.liste()->scrollToBottom();
            QTRY_COMPARE(w.rows()->rowCount(), 454);
            // The window's columns, and beside them each entry's number and
            // chain value as stored, so that a printout can be held against
            // the installation.
            QVector<QStringList> shown;
            for (const QStringList &line : csv.lines.mid(1)) {
                shown << line.mid(0, data::trailHeader().size());
                QCOMPARE(line.size(), data::trailHeader().size() + beside.size());
                QCOMPARE(line.last(), rig->kolv
                                          .value("select coalesce(kette, '') from pelvar_protokoll where id=?",
                                                 {line[data::trailHeader().size()].toLongLong()})
                                          .toString());
            }
            QCOMPARE(shown, w.rows()->texts());
        });
    }

    // "Protokoll prüfen" walks the chain of the four entries written above;
    // an entry changed afterwards past the station is named with its number
    // and time, and the entries before it are said to be whole.
    void chainChecked()
    {
        const qint64 sync =
            rig->kolv.value("select id from pelvar_protokoll where aktion='sync_requested'").toLongLong();
        const qint64 before = rig->kolv.value("select max(id) from pelvar_protokoll where id<?", {sync}).toLongLong();
        inWindow([&] {
            Tprotokollform &w = window();
            QVERIFY(w.pruefergebnis()->isHidden());
            QPushButton *check = control<QPushButton>(&w, "pruefenbtn");
            QTest::mouseClick(check, Qt::LeftButton);
            QCOMPARE(rig->ui.messages.size(), 1);
            const QString newest = rig->kolv.value("select kette from pelvar_protokoll order by id desc").toString();
            QCOMPARE(rig->ui.messages.first(),
                     QString("Protokoll unverändert seit Beginn (4 Einträge). Kettenwert des letzten Eintrags "
                             "(Nr. %1): %2")
                         .arg(rig->kolv.value("select max(id) from pelvar_protokoll").toLongLong())
                         .arg(newest));
            QVERIFY(w.pruefergebnis()->isVisible());
            QCOMPARE(w.pruefergebnis()->text(), rig->ui.messages.first());

            rig->kolv.sql("update pelvar_protokoll set details='später' where id=?", {sync});
            QTest::mouseClick(check, Qt::LeftButton);
            QCOMPARE(rig->ui.messages.size(), 2);
            QCOMPARE(rig->ui.messages.last(),
                     QString("Das Protokoll wurde verändert: Eintrag Nr. %1 vom 06.12.2024 15:00:00 stimmt nicht "
                             "mehr mit seinem Kettenwert überein. Bis Eintrag Nr. %2 ist die Kette unverändert (2 "
                             "Einträge).")
                         .arg(sync)
                         .arg(before));
            QCOMPARE(w.pruefergebnis()->text(), rig->ui.messages.last());
        });
    }

    // Cancelling the save dialog writes nothing and says nothing.
    void exportCancelled()
    {
        inWindow([&] {
            QTest::mouseClick(control<QPushButton>(&window(), "exportbtn"), Qt::LeftButton);
            QCOMPARE(rig->ui.saveTitles.size(), 1);
            QVERIFY(rig->ui.messages.isEmpty());
        });
    }

    // An installation from before the trail, nothing written yet.
    void noTrailYet()
    {
        rig->kolv.sql("drop table pelvar_protokoll");
        inWindow([&] {
            QCOMPARE(window().rows()->rowCount(), 0);
            QCOMPARE(window().hinweis()->text(), "Das Protokoll hat noch keinen Eintrag.");
        });
        QVERIFY(rig->ui.messages.isEmpty());
    }
};

QTEST_MAIN(TestProtokoll)
#include "tst_protokoll.moc"
