#include "assign/personmodel.h"
#include "assign/tchdataform.h"
#include "assign/tgzuweisenform.h"
#include "assign/tzuweisungsform.h"
#include "data/station.h"
#include "data/tdbini.h"
#include "enrol/tscanfingerform.h"
#include "module/tsaveidform.h"
#include "module/tscanningform.h"
#include "tests/support/handfixture.h"
#include "tests/support/simcontrol.h"
#include "tests/support/stationrig.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QtEndian>

// Two stations of one site on one installation, as the operators of a site
// with several workstations use them: a window left open on one station
// while the other changes what it shows.
class TestTwoStations : public QObject
{
    Q_OBJECT

    SimControl sim;
    std::unique_ptr<StationRig> one;  // "Station 1"
    std::unique_ptr<StationRig> two;  // "Station 2", on the installation of the first
    KolvFixture *kolv = nullptr;

    static QByteArray templ(int32_t pid, int fid)
    {
        QByteArray t(216, '\x55');
        qToLittleEndian<qint64>(pid, t.data());
        t[8] = char(fid);
        return t;
    }
    // A stored person: templates of the fingers, two archived scans each, and the terminals.
    void person(int32_t pid, const QString &name, QList<int> fids, QStringList terminals)
    {
        kolv->sql("insert into fingerid (pid,name) values (?,?)", {pid, name});
        for (int f : fids) {
            kolv->sql("insert into Fingerdata (PID,FID,Datatype,fdata) values (?,?,1,?)", {pid, f, templ(pid, f)});
            for (int s = 1; s <= 2; ++s)
                kolv->sql("insert into Fingerdata_archiv (PID,FID,Scannumber,Datatype,score,ranking,selected,"
                          "fingerselected,bestscanindex,fdata) values (?,?,?,1,50,1,?,true,1,?)",
                          {pid, f, s, s == 1, templ(pid, f)});
        }
        for (const QString &t : terminals)
            kolv->sql("insert into fingerid_to_geraet (pid,geraet) values (?,?)", {pid, t});
    }

    // The whole installation against the rule that every row belongs to a
    // person (scripts/lib/orphans.sql): the rows that break it.
    QStringList orphans()
    {
        QFile file(QStringLiteral(ORPHANS_SQL));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("%s missing", ORPHANS_SQL);
        QString sql;
        for (const QString &line : QString::fromUtf8(file.readAll()).split('\n'))
            if (!line.trimmed().startsWith("--"))
                sql += line + ' ';
        sql = sql.trimmed();
        if (sql.endsWith(';'))
            sql.chop(1);
        return kolv->rows(sql);
    }

    // "Personen zuweisen" of a station, shown as its menu shows it.
    static Tzuweisungsform &persons(StationRig &station)
    {
        Tzuweisungsform &window = station.zuweisungsform();
        window.hide();
        window.show();
        return window;
    }
    static int rowOf(Tzuweisungsform &window, int32_t pid)
    {
        for (int i = 0; i < window.persons()->rowCount(); ++i)
            if (window.persons()->person(i)->pid == pid)
                return i;
        return -1;
    }
    static QList<int32_t> listed(Tzuweisungsform &window)
    {
        QList<int32_t> pids;
        for (int i = 0; i < window.persons()->rowCount(); ++i)
            pids << window.persons()->person(i)->pid;
        return pids;
    }
    static QRect rowRect(Tzuweisungsform &window, int32_t pid)
    {
        return window.pgrid()->visualRect(window.persons()->index(rowOf(window, pid), 1));
    }
    // The person's row clicked in the grid.
    static void choose(Tzuweisungsform &window, int32_t pid)
    {
        QVERIFY(rowOf(window, pid) >= 0);
        clickThroughWindow(window.pgrid()->viewport(), rowRect(window, pid).center());
        QCOMPARE(window.persons()->person(window.currentRow())->pid, pid);
    }
    // The terminal's item in the terminal list clicked and its tick toggled
    // with the space bar.
    static void toggle(Tzuweisungsform &window, const QString &terminal)
    {
        QListWidget *box = window.gbox();
        const QList<QListWidgetItem *> found = box->findItems(terminal, Qt::MatchExactly);
        QVERIFY(!found.isEmpty());
        clickThroughWindow(box->viewport(), box->visualItemRect(found[0]).center());
        keyThroughWindow(box, Qt::Key_Space);
    }
    static QStringList ticks(Tzuweisungsform &window)
    {
        QStringList on;
        for (int i = 1; i < window.gbox()->count(); ++i)
            if (window.gbox()->item(i)->checkState() == Qt::Checked)
                on << window.gbox()->item(i)->text();
        return on;
    }

    // Station's change dialog for the current person of its window, the
    // number retyped, closed with OK. openByMenu: through the grid's context
    // menu; otherwise through the menu item itself, for a window that a
    // modal dialog of the other station keeps from the operator's clicks.
    static void renumber(StationRig &station, int32_t pid, const QString &number, bool openByMenu = true)
    {
        Tzuweisungsform &window = station.zuweisungsform();
        Tchdataform &dialog = station.chdataform();
        window.renumberPause = [&station] { station.clock.set(station.clock.now().addSecs(1)); };
        const auto inDialog = [&] {
            retype(dialog.nredit(), number);
            clickThroughWindow(control<QPushButton>(&dialog, "BitBtn1"));
        };
        if (openByMenu) {
            choose(window, pid);
            QVERIFY(chooseFromContextMenu(window.pgrid()->viewport(), rowRect(window, pid).center(),
                                          QStringLiteral("Eintrag bearbeiten"),
                                          [&] { QTimer::singleShot(0, &dialog, [&] { inDialog(); }); }));
        } else {
            window.setCurrentRow(rowOf(window, pid));
            QVERIFY(whileOpen(dialog, inDialog, [&] { window.Eintragbearbeiten1->trigger(); }));
        }
        QVERIFY(!dialog.isVisible());
    }
    // "Eintrag löschen" from the station's grid, answered with "Ja".
    static void remove(StationRig &station, int32_t pid)
    {
        Tzuweisungsform &window = station.zuweisungsform();
        choose(window, pid);
        station.ui.setNextAnswer(true);
        QVERIFY(chooseFromContextMenu(window.pgrid()->viewport(), rowRect(window, pid).center(),
                                      QStringLiteral("Eintrag löschen")));
    }
    // One series of scans on finger fingerNo in the station's open enrolment dialog.
    void scanFinger(StationRig &station, int fingerNo)
    {
        Tscanfingerform &form = station.scanfingerform();
        Tscanningform &scanning = station.scanningform();
        QWidget *picbox = control<QWidget>(&form, "picbox");
        // Keys and the pointer reach the dialog once it is the active window.
        QVERIFY(showActive(form));
        moveThroughWindow(picbox, centreOf(fingerNo));
        QVERIFY(form.CurrentFinger && form.CurrentFinger->FingerNo == fingerNo);
        QTimer::singleShot(0, &scanning, [&] {
            clickThroughWindow(control<QPushButton>(&scanning, "scanbtn"));
            QTRY_VERIFY_WITH_TIMEOUT(!scanning.isVisible(), 10000);
        });
        doubleClickThroughWindow(picbox, centreOf(fingerNo));
        QVERIFY(!scanning.isVisible());
    }

private slots:
    void initTestCase() { QVERIFY2(sim.ok(), qPrintable(sim.error())); }

    void init()
    {
        one = std::make_unique<StationRig>();
        QVERIFY2(one->ok(), qPrintable(one->error()));
        two = std::make_unique<StationRig>(*one);
        QVERIFY2(two->ok(), qPrintable(two->error()));
        kolv = &one->kolv;
        QVERIFY(sim.reset());
        for (StationRig *station : {one.get(), two.get()})
            station->clock.set(QDateTime(QDate(2011, 1, 31), QTime(8, 5, 9)));
    }
    void cleanup()
    {
        two.reset();
        one.reset();
    }

    // Station 2 opens "Neu scannen" for 1002; meanwhile station 1 renumbers
    // 1002 to 1003; station 2 scans a finger and saves. Nothing of the scan
    // may land under 1002, which no longer exists, and no "+" of 1002 may
    // follow the "-" rows of the renumbering.
    void rescanAfterARenumberElsewhere()
    {
        person(1002, "Meier, Hans", {1, 2}, {"1", "4"});
        one->settings().WriteInteger("PELVAR", "NOFSCANS", 1);
        Tzuweisungsform &first = persons(*one);
        Tzuweisungsform &second = persons(*two);
        Tscanfingerform &rescan = two->scanfingerform();
        TsaveidForm &transfer = two->saveidform();
        bool opened = false, transferShown = false;
        choose(second, 1002);
        QVERIFY(chooseFromContextMenu(second.pgrid()->viewport(), rowRect(second, 1002).center(),
                                      QStringLiteral("Neu scannen"), [&] {
            QTimer::singleShot(0, &rescan, [&] {
                opened = rescan.isVisible() && rescan.RescanMode;
                renumber(*one, 1002, "1003", false);
                scanFinger(*two, 6);
                transferShown = whileOpen(transfer, [&] {
                    clickThroughWindow(control<QPushButton>(&transfer, "BitBtn1"));
                }, [&] { clickThroughWindow(control<QPushButton>(&rescan, "BitBtn1")); });
                if (rescan.isVisible()) {
                    two->ui.setNextAnswer(true);
                    rescan.reject();
                }
            });
        }));
        QVERIFY(opened);
        QVERIFY(transferShown);
        QCOMPARE(kolv->rows("select pid from fingerid"), QStringList({"1003"}));
        QCOMPARE(orphans(), QStringList());
        QCOMPARE(kolv->rows("select fid from Fingerdata where pid=1003 order by fid"), QStringList({"1", "2"}));
        QCOMPARE(two->ui.messages.size(), 1);
        QVERIFY2(two->ui.messages[0].contains("1002"), qPrintable(two->ui.messages[0]));
        QCOMPARE(listed(second), QList<int32_t>({1003}));
        QCOMPARE(listed(first), QList<int32_t>({1003}));
    }

    // Both stations in "Personen zuweisen"; station 1 deletes person 7;
    // station 2 still shows 7 and ticks "Empfang".
    void tickAfterADeleteElsewhere()
    {
        person(7, "Sieben", {1}, {"4"});
        person(8, "Acht", {1}, {});
        persons(*one);
        Tzuweisungsform &second = persons(*two);
        choose(second, 7);
        remove(*one, 7);
        QCOMPARE(kolv->rows("select pid from fingerid"), QStringList({"8"}));
        toggle(second, "Empfang");
        QCOMPARE(orphans(), QStringList());
        QCOMPARE(kolv->value("select count(*) from fingerid_to_geraet where pid=7").toInt(), 0);
        QCOMPARE(two->ui.messages.size(), 1);
        QVERIFY2(two->ui.messages[0].contains("7"), qPrintable(two->ui.messages[0]));
        QCOMPARE(listed(second), QList<int32_t>({8}));
        QCOMPARE(ticks(second), QStringList());
    }
};

QTEST_MAIN(TestTwoStations)
#include "tst_twostations.moc"
