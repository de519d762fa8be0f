#include "assign/personmodel.h"
#include "assign/persontickmodel.h"
#include "assign/tchdataform.h"
#include "assign/tgzuweisenform.h"
#include "assign/tzuweisungsform.h"
#include "data/changewatch.h"
#include "data/tdbini.h"
#include "enrol/enrolmentstore.h"
#include "enrol/tscanfingerform.h"
#include "module/fingerchoice.h"
#include "module/station.h"
#include "module/tsaveidform.h"
#include "module/tscanningform.h"
#include "tests/support/handfixture.h"
#include "tests/support/simcontrol.h"
#include "tests/support/stationrig.h"
#include "tests/support/windowinput.h"
#include "ui/handpicturebox.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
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
        return control<QTableView>(&window, "pgrid")->visualRect(window.persons()->index(rowOf(window, pid), 1));
    }
    // The person's row clicked in the grid.
    static void choose(Tzuweisungsform &window, int32_t pid)
    {
        QVERIFY(rowOf(window, pid) >= 0);
        clickThroughWindow(control<QTableView>(&window, "pgrid")->viewport(), rowRect(window, pid).center());
        QCOMPARE(window.persons()->person(window.currentRow())->pid, pid);
    }
    // The terminal's item in the terminal list clicked and its tick toggled
    // with the space bar.
    static void toggle(Tzuweisungsform &window, const QString &terminal)
    {
        QListWidget *box = control<QListWidget>(&window, "gbox");
        const QList<QListWidgetItem *> found = box->findItems(terminal, Qt::MatchExactly);
        QVERIFY(!found.isEmpty());
        clickThroughWindow(box->viewport(), box->visualItemRect(found[0]).center());
        keyThroughWindow(box, Qt::Key_Space);
    }
    static QStringList ticks(Tzuweisungsform &window)
    {
        QStringList on;
        for (int i = 1; i < control<QListWidget>(&window, "gbox")->count(); ++i)
            if (control<QListWidget>(&window, "gbox")->item(i)->checkState() == Qt::Checked)
                on << control<QListWidget>(&window, "gbox")->item(i)->text();
        return on;
    }

    // The station's change dialog for the person, opened from its grid's
    // context menu, with what the operator does in it (closed by it, or with
    // "Abbrechen" if still open). Through the menu item itself when a modal
    // dialog of the other station keeps the grid from the operator's clicks.
    static void change(StationRig &station, int32_t pid, const std::function<void()> &inDialog, bool reachable = true)
    {
        Tzuweisungsform &window = station.zuweisungsform();
        Tchdataform &dialog = station.chdataform();
        window.renumberPause = [&station] { station.clock.set(station.clock.now().addSecs(1)); };
        if (reachable) {
            choose(window, pid);
            QVERIFY(chooseFromContextMenu(control<QTableView>(&window, "pgrid")->viewport(),
                                          rowRect(window, pid).center(), QStringLiteral("Eintrag bearbeiten"), [&] {
                                              QTimer::singleShot(0, &dialog, [&] {
                                                  if (dialog.isVisible())
                                                      inDialog();
                                                  if (dialog.isVisible())
                                                      dialog.reject();
                                              });
                                          }));
        } else {
            window.setCurrentRow(rowOf(window, pid));
            QVERIFY(whileOpen(dialog, inDialog, [&] { window.Eintragbearbeiten1->trigger(); }));
        }
        QVERIFY(!dialog.isVisible());
    }
    static void okWith(Tchdataform &dialog, const QString &number, const QString &name)
    {
        if (!number.isEmpty())
            retype(control<QLineEdit>(&dialog, "nredit"), number);
        if (!name.isEmpty())
            retype(control<QLineEdit>(&dialog, "nameedit"), name);
        clickThroughWindow(control<QPushButton>(&dialog, "BitBtn1"));
    }
    static void renumber(StationRig &station, int32_t pid, const QString &number, bool reachable = true)
    {
        change(
            station, pid, [&] { okWith(station.chdataform(), number, {}); }, reachable);
    }
    static void rename(StationRig &station, int32_t pid, const QString &name, bool reachable = true)
    {
        change(
            station, pid, [&] { okWith(station.chdataform(), {}, name); }, reachable);
    }
    // In the open change dialog: finger `to` clicked on the hand, the stored
    // entry of finger `from` chosen in the list, "<".
    void moveInDialog(StationRig &station, int from, int to)
    {
        Tchdataform &dialog = station.chdataform();
        const Tfinger *f = station.scanfingerform().Fingers.byNumber(to);
        clickThroughWindow(control<HandPictureBox>(&dialog, "fingerpaint"),
                           QPoint(f->Region.centreX(), f->Region.centreY()));
        QListWidget *stored = control<QListWidget>(&dialog, "fbox");
        const QList<QListWidgetItem *> found = stored->findItems(QString::number(from), Qt::MatchExactly);
        QVERIFY(!found.isEmpty());
        clickThroughWindow(stored->viewport(), stored->visualItemRect(found[0]).center());
        clickThroughWindow(control<QPushButton>(&dialog, "Button1"));
    }
    // "Eintrag löschen" from the station's grid, answered with "Ja".
    static void remove(StationRig &station, int32_t pid, bool reachable = true)
    {
        Tzuweisungsform &window = station.zuweisungsform();
        station.ui.setNextAnswer(true);
        if (!reachable) {
            window.setCurrentRow(rowOf(window, pid));
            window.Eintraglschen1->trigger();
            return;
        }
        choose(window, pid);
        QVERIFY(chooseFromContextMenu(control<QTableView>(&window, "pgrid")->viewport(), rowRect(window, pid).center(),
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
    // New scans of one stored finger saved by the station's own save, as its
    // rescan stores them: the stored rows loaded, the finger's templates
    // replaced by new ones.
    void rescanElsewhere(StationRig &station, int32_t pid, const QString &name, int fingerNo)
    {
        FingerList fingers;
        ScanList scans;
        EnrolmentSave save;
        save.rescanLoaded = enrol::loadStoredScans(*station.station().dm, pid, fingers, scans, {});
        for (int n = 1; n <= fingers.byNumber(fingerNo)->ScanCount; ++n)
            std::fill_n(scans.FindScan(fingerNo, n)->Template + 9, 20, uint8_t(0x77));
        save.pid = save.rescanPid = pid;
        save.name = save.rescanName = name;
        save.rescan = true;
        for (int p = 0; p < 10; ++p)
            if (fingers.at(p).ScanCount > 0)
                save.fingerSlots[size_t(p)] = &fingers.at(p);
        enrol::saveEnrolment(*station.station().dm, station.clock, fingers, scans, save);
    }
    // "OK" in the open enrolment dialog and "OK" in the transfer dialog.
    static bool save(StationRig &station)
    {
        Tscanfingerform &form = station.scanfingerform();
        TsaveidForm &transfer = station.saveidform();
        return whileOpen(
            transfer,
            [&] {
                if (module::checkFingerChoice(transfer.choice().fingerSlots) == FingerChoice::OnlyOne)
                    station.ui.setNextAnswer(true);  // only one finger chosen: go on
                clickThroughWindow(control<QPushButton>(&transfer, "BitBtn1"));
            },
            [&] { clickThroughWindow(control<QPushButton>(&form, "BitBtn1")); });
    }

    // "Geräte zuweisen" of a station, shown as its menu shows it.
    static Tgzuweisenform &terminals(StationRig &station)
    {
        Tgzuweisenform &window = station.gzuweisenform();
        window.hide();
        window.show();
        return window;
    }
    static void chooseTerminal(Tgzuweisenform &window, const QString &terminal)
    {
        QListWidget *box = control<QListWidget>(&window, "gbox");
        const QList<QListWidgetItem *> found = box->findItems(terminal, Qt::MatchExactly);
        QVERIFY(!found.isEmpty());
        clickThroughWindow(box->viewport(), box->visualItemRect(found[0]).center());
    }
    static QModelIndex personIn(Tgzuweisenform &window, int32_t pid)
    {
        const auto *model = window.persons();
        for (int i = 0; i < model->rowCount(); ++i)
            if (model->person(i)->pid == pid)
                return model->index(i);
        return {};
    }
    // The person's tick in "Geräte zuweisen" toggled: the row clicked, the space bar.
    static void toggle(Tgzuweisenform &window, int32_t pid)
    {
        const QModelIndex item = personIn(window, pid);
        QVERIFY(item.isValid());
        QTableView *list = control<QTableView>(&window, "pbox");
        clickThroughWindow(list->viewport(), list->visualRect(item).center());
        keyThroughWindow(list, Qt::Key_Space);
    }
    static QSet<int32_t> tickedIn(Tgzuweisenform &window)
    {
        QSet<int32_t> pids;
        for (int i = 0; i < window.persons()->rowCount(); ++i)
            if (window.persons()->isTicked(i))
                pids.insert(window.persons()->person(i)->pid);
        return pids;
    }

    // What the installation holds, table after table.
    QStringList everything()
    {
        QStringList all;
        for (const char *table : {"fingerid", "Fingerdata", "Fingerdata_archiv", "fingerid_to_geraet"})
            all << kolv->rows(QStringLiteral("select * from %1 order by 1, 2").arg(QLatin1String(table)));
        all << kolv->rows("select pid, geraet, action, postet from fingerstatus order by id");
        return all;
    }
    QList<int32_t> storedPids()
    {
        QList<int32_t> pids;
        for (const QString &pid : kolv->rows("select pid from fingerid order by pid"))
            pids << pid.toInt();
        return pids;
    }
    // The designations of the terminals the person is assigned to, as the
    // person window lists them.
    QStringList storedTicks(int32_t pid)
    {
        QStringList names;
        const QStringList ids = kolv->rows("select geraet from fingerid_to_geraet where pid=?", {pid});
        Tzuweisungsform &window = two->zuweisungsform();
        for (int i = 1; i < control<QListWidget>(&window, "gbox")->count(); ++i)
            if (ids.contains(control<QListWidget>(&window, "gbox")->item(i)->data(Qt::UserRole + 1).toString()))
                names << control<QListWidget>(&window, "gbox")->item(i)->text();
        return names;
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
        one->settings().WriteInteger("PELVAR", "NOFSCANS", 1);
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
        Tzuweisungsform &first = persons(*one);
        Tzuweisungsform &second = persons(*two);
        Tscanfingerform &rescan = two->scanfingerform();
        bool opened = false, transferShown = false;
        choose(second, 1002);
        QVERIFY(chooseFromContextMenu(control<QTableView>(&second, "pgrid")->viewport(), rowRect(second, 1002).center(),
                                      QStringLiteral("Neu scannen"), [&] {
                                          QTimer::singleShot(0, &rescan, [&] {
                                              opened = rescan.isVisible() && rescan.RescanMode;
                                              renumber(*one, 1002, "1003", false);
                                              scanFinger(*two, 6);
                                              transferShown = save(*two);
                                              if (rescan.isVisible()) {
                                                  two->ui.setNextAnswer(true);
                                                  rescan.reject();
                                              }
                                          });
                                      }));
        QVERIFY(opened);
        QVERIFY(transferShown);
        QVERIFY(!rescan.isVisible());
        QCOMPARE(kolv->rows("select pid from fingerid"), QStringList({"1003"}));
        QCOMPARE(orphans(), QStringList());
        QCOMPARE(kolv->rows("select fid from Fingerdata where pid=1003 order by fid"), QStringList({"1", "2"}));
        QCOMPARE(two->ui.messages.size(), 1);
        QVERIFY2(two->ui.messages[0].startsWith("Die Person 1002 (Meier, Hans) gibt es nicht mehr"),
                 qPrintable(two->ui.messages[0]));
        QTRY_COMPARE(listed(second), QList<int32_t>({1003}));
        QTRY_COMPARE(listed(first), QList<int32_t>({1003}));
    }

    // Station 2 opens "Neu scannen" for 1002 (fingers 1 and 2 stored);
    // meanwhile station 1 stores new scans of finger 2, or moves finger 2 to
    // finger 6 with "<". Station 2's save would write the copy it loaded back
    // over station 1's work and send the old template to the terminals: it
    // is refused, the dialog closes, and station 1's rows stay as they are.
    void rescanOverAnotherStationsChange_data()
    {
        QTest::addColumn<QString>("other");
        QTest::newRow("rescan") << "rescan";
        QTest::newRow("finger moved") << "move";
    }
    void rescanOverAnotherStationsChange()
    {
        QFETCH(QString, other);
        person(1002, "Meier, Hans", {1, 2}, {"1", "4"});
        persons(*one);
        Tzuweisungsform &second = persons(*two);
        Tscanfingerform &rescan = two->scanfingerform();
        bool opened = false, transferShown = false;
        QStringList afterOther;
        choose(second, 1002);
        QVERIFY(chooseFromContextMenu(control<QTableView>(&second, "pgrid")->viewport(), rowRect(second, 1002).center(),
                                      QStringLiteral("Neu scannen"), [&] {
                                          QTimer::singleShot(0, &rescan, [&] {
                                              opened = rescan.isVisible() && rescan.RescanMode;
                                              if (other == "rescan")
                                                  rescanElsewhere(*one, 1002, "Meier, Hans", 2);
                                              else
                                                  change(
                                                      *one, 1002, [&] { moveInDialog(*one, 2, 6); }, false);
                                              afterOther = everything();
                                              scanFinger(*two, 7);
                                              transferShown = save(*two);
                                              if (rescan.isVisible()) {
                                                  two->ui.setNextAnswer(true);
                                                  rescan.reject();
                                              }
                                          });
                                      }));
        QVERIFY(opened);
        QVERIFY(transferShown);
        QVERIFY(!rescan.isVisible());
        QCOMPARE(everything(), afterOther);
        QCOMPARE(orphans(), QStringList());
        QCOMPARE(two->ui.messages.size(), 1);
        QVERIFY2(two->ui.messages[0].startsWith("Die Fingerdaten der Person 1002 wurden inzwischen an einer anderen "
                                                "Station geändert"),
                 qPrintable(two->ui.messages[0]));
        QVERIFY2(two->ui.messages[0].endsWith("Es wurde nichts gespeichert; die Anzeige wird neu gelesen."),
                 qPrintable(two->ui.messages[0]));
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
        two->holdChanges();
        remove(*one, 7);
        QCOMPARE(kolv->rows("select pid from fingerid"), QStringList({"8"}));
        toggle(second, "Empfang");
        two->releaseChanges();
        QCOMPARE(orphans(), QStringList());
        QCOMPARE(kolv->value("select count(*) from fingerid_to_geraet where pid=7").toInt(), 0);
        QCOMPARE(two->ui.messages, QStringList({"Die Person 7 (Sieben) gibt es nicht mehr: sie wurde inzwischen an "
                                                "einer anderen Station oder in der Kolv-Software gelöscht oder "
                                                "umnummeriert.\nEs wurde nichts gespeichert; die Anzeige wird neu "
                                                "gelesen."}));
        QTRY_COMPARE(listed(second), QList<int32_t>({8}));
        QCOMPARE(ticks(second), QStringList());
    }

    // Every write of a window on what another station changed first: the
    // write is refused with a message saying what changed, nothing is
    // written, no row of the installation belongs to no person, and the
    // window shows what is stored now. Person 1002 (Meier, Hans) has
    // templates on fingers 1 and 2 and is assigned to Empfang and Tor 'Süd';
    // person 8 (Acht) to nothing.
    void staleWriteIsRefused_data()
    {
        QTest::addColumn<QString>("action");   // what station 2 does, on its old view
        QTest::addColumn<QString>("other");    // what changed first
        QTest::addColumn<QString>("message");  // how the operator's message begins

        const QString gone = "Die Person 1002 (Meier, Hans) gibt es nicht mehr: sie wurde inzwischen";
        const QString renamed = "Die Person 1002 heißt inzwischen 'Meier, Johann' statt 'Meier, Hans'";
        QTest::newRow("tick, person deleted") << "tick"
                                              << "delete" << gone;
        QTest::newRow("untick, person renumbered") << "untick"
                                                   << "renumber" << gone;
        QTest::newRow("tick, terminal gone") << "tick"
                                             << "terminal gone"
                                             << "Das Terminal 'Halle 2' steht inzwischen nicht mehr";
        QTest::newRow("terminal window tick, person renamed") << "terminal tick"
                                                              << "rename" << renamed;
        QTest::newRow("terminal window untick, person deleted") << "terminal untick"
                                                                << "delete" << gone;
        QTest::newRow("delete, number given to another person")
            << "delete"
            << "number reused"
            << "Die Person 1002 heißt inzwischen 'Neu, Nina' statt 'Meier, Hans'";
        QTest::newRow("delete, person renamed") << "delete"
                                                << "rename" << renamed;
        QTest::newRow("change dialog OK, person deleted") << "dialog rename"
                                                          << "delete" << gone;
        QTest::newRow("change dialog OK, person renumbered") << "dialog renumber"
                                                             << "renumber" << gone;
        QTest::newRow("change dialog OK, new number taken meanwhile") << "dialog renumber"
                                                                      << "1005 taken"
                                                                      << "Personalid ist schon Acht zugeordnet";
        QTest::newRow("<, finger moved") << "move"
                                         << "finger moved"
                                         << "Finger 1 der Person 1002 hat inzwischen keine gespeicherte Vorlage";
        QTest::newRow("<, person deleted") << "move"
                                           << "delete" << gone;
        QTest::newRow("rescan saved, person deleted") << "rescan"
                                                      << "delete" << gone;
        QTest::newRow("rescan saved, person renumbered") << "rescan"
                                                         << "renumber" << gone;
        QTest::newRow("change dialog opened, person deleted") << "open dialog"
                                                              << "delete" << gone;
        QTest::newRow("rescan opened, person renumbered") << "open rescan"
                                                          << "renumber" << gone;
    }
    void staleWriteIsRefused()
    {
        QFETCH(QString, action);
        QFETCH(QString, other);
        QFETCH(QString, message);
        person(1002, "Meier, Hans", {1, 2}, {"1", "4"});
        person(8, "Acht", {1}, {});
        persons(*one);
        Tzuweisungsform &window = persons(*two);
        choose(window, 1002);

        // Station 1's change, as its operator makes it; the Kolv software's
        // through its own connection. reachable: station 1's windows take
        // clicks (no modal dialog of station 2 is open).
        QStringList afterOther;
        const auto changeElsewhere = [&](bool reachable) {
            two->holdChanges();
            if (other == "delete") {
                remove(*one, 1002, reachable);
            } else if (other == "renumber") {
                renumber(*one, 1002, "1003", reachable);
            } else if (other == "rename") {
                rename(*one, 1002, "Meier, Johann", reachable);
            } else if (other == "number reused") {
                renumber(*one, 1002, "1003", reachable);
                kolv->sql("insert into fingerid (pid,name) values (1002,'Neu, Nina')");
            } else if (other == "terminal gone") {
                kolv->sql("update ini set wert='0' where schluessel='DOCKPORT5_FINGERTYPE'");
            } else if (other == "1005 taken") {
                renumber(*one, 8, "1005", reachable);
            } else if (other == "finger moved") {
                change(
                    *one, 1002,
                    [&] {
                        moveInDialog(*one, 1, 6);
                        clickThroughWindow(control<QPushButton>(&one->chdataform(), "BitBtn2"));
                    },
                    reachable);
            }
            QCOMPARE(one->ui.messages, QStringList());
            afterOther = everything();
        };

        Tchdataform &dialog = two->chdataform();
        Tscanfingerform &rescan = two->scanfingerform();
        bool dialogClosedByItself = false;
        if (action == "tick" || action == "untick") {
            changeElsewhere(true);
            toggle(window, action == "tick" ? "Halle 2" : "Empfang");
        } else if (action == "terminal tick" || action == "terminal untick") {
            Tgzuweisenform &byTerminal = terminals(*two);
            chooseTerminal(byTerminal, action == "terminal tick" ? "Halle 2" : "Empfang");
            changeElsewhere(true);
            toggle(byTerminal, 1002);
            two->releaseChanges();
            QTRY_COMPARE(byTerminal.persons()->rowCount(), int(storedPids().size()));
            QCOMPARE(tickedIn(byTerminal), QSet<int32_t>());
        } else if (action == "delete") {
            changeElsewhere(true);
            remove(*two, 1002);
        } else if (action == "dialog rename" || action == "dialog renumber" || action == "move") {
            change(*two, 1002, [&] {
                changeElsewhere(false);
                if (action == "move")
                    moveInDialog(*two, 1, 7);
                else
                    okWith(dialog, action == "dialog renumber" ? "1005" : QString(),
                           action == "dialog rename" ? "Meier, Hänschen" : QString());
                dialogClosedByItself = !dialog.isVisible();
                if (action == "move" && dialog.isVisible()) {
                    QStringList shown;
                    for (int i = 0; i < control<QListWidget>(&dialog, "fbox")->count(); ++i)
                        shown << control<QListWidget>(&dialog, "fbox")->item(i)->text();
                    QCOMPARE(shown, QStringList({"2", "6"}));
                }
            });
        } else if (action == "rescan") {
            bool saved = false;
            QVERIFY(chooseFromContextMenu(control<QTableView>(&window, "pgrid")->viewport(),
                                          rowRect(window, 1002).center(), QStringLiteral("Neu scannen"), [&] {
                                              QTimer::singleShot(0, &rescan, [&] {
                                                  changeElsewhere(false);
                                                  scanFinger(*two, 6);
                                                  saved = save(*two);
                                                  dialogClosedByItself = !rescan.isVisible();
                                                  if (rescan.isVisible()) {
                                                      two->ui.setNextAnswer(true);
                                                      rescan.reject();
                                                  }
                                              });
                                          }));
            QVERIFY(saved);
        } else if (action == "open dialog" || action == "open rescan") {
            changeElsewhere(true);
            QDialog &opened = action == "open dialog" ? static_cast<QDialog &>(dialog) : rescan;
            bool shown = false;
            QTimer::singleShot(0, &opened, [&] {
                shown = opened.isVisible();
                if (shown)
                    opened.reject();
            });
            QVERIFY(chooseFromContextMenu(
                control<QTableView>(&window, "pgrid")->viewport(), rowRect(window, 1002).center(),
                action == "open dialog" ? QStringLiteral("Eintrag bearbeiten") : QStringLiteral("Neu scannen")));
            QCoreApplication::processEvents();
            QVERIFY(!shown);
        }
        two->releaseChanges();

        QCOMPARE(two->ui.messages.size(), 1);
        QVERIFY2(two->ui.messages[0].startsWith(message), qPrintable(two->ui.messages[0]));
        QCOMPARE(everything(), afterOther);
        QCOMPARE(orphans(), QStringList());
        // A dialog opened on the person closes by itself when the person is
        // gone; one whose own input was refused stays for correcting it.
        if (action == "dialog rename" || action == "dialog renumber" || action == "rescan")
            QCOMPARE(dialogClosedByItself, other != "1005 taken");
        if (action == "move")
            QCOMPARE(dialogClosedByItself, other == "delete");
        QTRY_COMPARE(listed(window), storedPids());
        if (const PersonRow *current = window.persons()->person(window.currentRow()))
            QTRY_COMPARE(ticks(window), storedTicks(current->pid));
        // The terminal gone from the directory is gone from the window too.
        QCOMPARE(control<QListWidget>(&window, "gbox")->findItems("Halle 2", Qt::MatchExactly).isEmpty(),
                 other == "terminal gone");
    }

    // A rescan of a person renamed elsewhere meanwhile: the number is still
    // there, but perhaps for somebody else. The save is refused with the
    // stored name shown; the operator confirms with OK and the scans are
    // stored for the person under that name.
    void rescanOfAPersonRenamedElsewhereAsksAgain()
    {
        person(1002, "Meier, Hans", {1, 2}, {"1", "4"});
        persons(*one);
        Tzuweisungsform &window = persons(*two);
        choose(window, 1002);
        Tscanfingerform &rescan = two->scanfingerform();
        QString nameShown;
        bool stayedOpen = false, savedAtSecondOk = false;
        QStringList afterRefusal;
        QVERIFY(chooseFromContextMenu(control<QTableView>(&window, "pgrid")->viewport(), rowRect(window, 1002).center(),
                                      QStringLiteral("Neu scannen"), [&] {
                                          QTimer::singleShot(0, &rescan, [&] {
                                              rename(*one, 1002, "Meier, Johann", false);
                                              scanFinger(*two, 6);
                                              const QStringList before = everything();
                                              save(*two);
                                              stayedOpen = rescan.isVisible();
                                              nameShown = control<QLineEdit>(&rescan, "nameedit")->text();
                                              afterRefusal = before == everything() ? QStringList() : everything();
                                              savedAtSecondOk = save(*two) && !rescan.isVisible();
                                              if (rescan.isVisible()) {
                                                  two->ui.setNextAnswer(true);
                                                  rescan.reject();
                                              }
                                          });
                                      }));
        QVERIFY(stayedOpen);
        QCOMPARE(nameShown, QString("Meier, Johann"));
        QCOMPARE(afterRefusal, QStringList());
        QCOMPARE(two->ui.messages,
                 QStringList({"Die Person 1002 heißt inzwischen 'Meier, Johann' statt 'Meier, Hans': sie wurde an "
                              "einer anderen Station oder in der Kolv-Software geändert.\nEs wurde nichts "
                              "gespeichert. Ist es dieselbe Person, bitte noch einmal \"OK\" drücken, sonst "
                              "\"Abbrechen\"."}));
        QVERIFY(savedAtSecondOk);
        QCOMPARE(kolv->rows("select distinct fid from Fingerdata_archiv where pid=1002 order by fid"),
                 QStringList({"1", "2", "6"}));
        QCOMPARE(kolv->rows("select pid, geraet, action from fingerstatus order by id"),
                 QStringList({"1002|1|+", "1002|4|+"}));
        QCOMPARE(orphans(), QStringList());
    }

    // Station 2's windows stay open while station 1 enrols, renames,
    // renumbers, deletes and ticks, and the Kolv software adds a terminal:
    // each shows within about two seconds, the cursor on the same person and
    // the typed search as it was. While nothing changes they read nothing.
    void windowsFollowTheOtherStation()
    {
        person(8, "Acht", {1}, {});
        person(1002, "Meier, Hans", {1, 2}, {"4"});
        persons(*one);
        Tgzuweisenform &byTerminal = terminals(*two);
        chooseTerminal(byTerminal, "Empfang");
        Tzuweisungsform &window = persons(*two);
        QVERIFY(showActive(window));
        // Sorted by name, "Ac" typed into the search: the cursor on Acht.
        QHeaderView *header = control<QTableView>(&window, "pgrid")->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
        control<QLineEdit>(&window, "search")->setFocus(Qt::MouseFocusReason);
        typeText(control<QLineEdit>(&window, "search"), "Ac");
        QCOMPARE(window.persons()->person(window.currentRow())->pid, 8);

        int readings = 0;
        connect(window.persons(), &QAbstractItemModel::modelReset, this, [&] { ++readings; });
        connect(byTerminal.persons(), &QAbstractItemModel::modelReset, this, [&] { ++readings; });
        // Nothing changes for a while: nothing is read again.
        QTest::qWait(2500);
        QCOMPARE(readings, 0);

        const auto names = [&] {
            QStringList all;
            for (int i = 0; i < window.persons()->rowCount(); ++i)
                all << window.persons()->person(i)->name;
            return all;
        };
        const auto kept = [&] {
            return window.persons()->person(window.currentRow())->pid == 8 &&
                   control<QLineEdit>(&window, "search")->text() == "Ac" &&
                   window.focusWidget() == control<QLineEdit>(&window, "search");
        };
        const int within = 3000;

        // Enrolled at station 1, for every terminal.
        Tscanfingerform &enrolment = one->scanfingerform();
        bool saved = false;
        const auto inEnrolment = [&] {
            retype(control<QLineEdit>(&enrolment, "pidedit"), "1005");
            retype(control<QLineEdit>(&enrolment, "nameedit"), "Neu, Nina");
            scanFinger(*one, 3);
            TsaveidForm &transfer = one->saveidform();
            saved = whileOpen(
                transfer,
                [&] {
                    clickThroughWindow(control<QPushButton>(&transfer, "setallbtn"));
                    one->ui.setNextAnswer(true);  // one finger only: go on
                    clickThroughWindow(control<QPushButton>(&transfer, "BitBtn1"));
                },
                [&] { clickThroughWindow(control<QPushButton>(&enrolment, "BitBtn1")); });
            if (enrolment.isVisible()) {
                one->ui.setNextAnswer(true);
                enrolment.reject();
            }
        };
        QVERIFY(whileOpen(enrolment, inEnrolment, [&] { one->triggerMenu("Erfassen1"); }));
        QVERIFY(saved);
        QCOMPARE(one->ui.messages, QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(names(), QStringList({"Acht", "Meier, Hans", "Neu, Nina"}), within);
        QVERIFY(kept());
        QTRY_VERIFY_WITH_TIMEOUT(tickedIn(byTerminal).contains(1005), within);

        rename(*one, 1002, "Berg, Hans");
        QTRY_COMPARE_WITH_TIMEOUT(names(), QStringList({"Acht", "Berg, Hans", "Neu, Nina"}), within);
        QVERIFY(kept());

        renumber(*one, 1002, "1003");
        QTRY_COMPARE_WITH_TIMEOUT(window.persons()->person(1)->pid, 1003, within);
        QVERIFY(kept());

        remove(*one, 1003);
        QTRY_COMPARE_WITH_TIMEOUT(names(), QStringList({"Acht", "Neu, Nina"}), within);
        QVERIFY(kept());

        // Station 1 ticks Empfang for Acht.
        Tzuweisungsform &first = one->zuweisungsform();
        choose(first, 8);
        toggle(first, "Empfang");
        QCOMPARE(kolv->rows("select geraet from fingerid_to_geraet where pid=8"), QStringList({"1"}));
        QTRY_COMPARE_WITH_TIMEOUT(ticks(window), QStringList({"Empfang"}), within);
        QTRY_VERIFY_WITH_TIMEOUT(tickedIn(byTerminal).contains(8), within);
        QVERIFY(kept());

        // The Kolv software, which tells nobody, adds a fingerprint terminal.
        kolv->sql("insert into geraetetree (typ,typid,parentref,ref,level,bezeichnung) "
                  "values ('G','9','1',null,1,'Pforte')");
        kolv->sql("insert into ini (schluessel,wert) values ('DOCKPORT9_FINGERTYPE','1')");
        QTRY_VERIFY_WITH_TIMEOUT(
            !control<QListWidget>(&window, "gbox")->findItems("Pforte", Qt::MatchExactly).isEmpty(), within);
        QTRY_VERIFY_WITH_TIMEOUT(
            !control<QListWidget>(&byTerminal, "gbox")->findItems("Pforte", Qt::MatchExactly).isEmpty(), within);
        QCOMPARE(control<QListWidget>(&byTerminal, "gbox")->currentItem()->text(), QString("Empfang"));
        QVERIFY(kept());

        // The current person deleted elsewhere: no row is current any more
        // and no terminal ticked, so that a tick meant for Acht lands on
        // nobody rather than on the neighbour.
        remove(*one, 8);
        QTRY_COMPARE_WITH_TIMEOUT(names(), QStringList({"Neu, Nina"}), within);
        QCOMPARE(window.currentRow(), -1);
        QCOMPARE(ticks(window), QStringList());
        const QStringList before = everything();
        toggle(window, "Halle 2");
        QCOMPARE(ticks(window), QStringList());
        QCOMPARE(everything(), before);
        QCOMPARE(two->ui.messages, QStringList());
    }

    // An open popup menu is not disturbed: while it shows, the window keeps
    // its rows (the chosen item acts on the person it was opened on); once
    // it closes, the window follows.
    void followingWaitsForTheOpenMenu()
    {
        person(7, "Sieben", {1}, {});
        person(8, "Acht", {1}, {});
        Tzuweisungsform &window = persons(*two);
        choose(window, 7);
        QList<int32_t> whileOpen;
        bool menuStayed = false;
        QVERIFY(!chooseFromContextMenu(control<QTableView>(&window, "pgrid")->viewport(), rowRect(window, 7).center(),
                                       QString(), [&] {
                                           // The Kolv software deletes person 8 meanwhile.
                                           kolv->sql("delete from fingerid where pid=8");
                                           QTest::qWait(2 * ChangeWatch::serverLookMs + 500);
                                           whileOpen = listed(window);
                                           menuStayed = QApplication::activePopupWidget() != nullptr;
                                       }));
        QVERIFY(menuStayed);
        QCOMPARE(whileOpen, QList<int32_t>({7, 8}));
        QTRY_COMPARE_WITH_TIMEOUT(listed(window), QList<int32_t>({7}), 3000);
        QCOMPARE(window.persons()->person(window.currentRow())->pid, 7);
    }
};

QTEST_MAIN(TestTwoStations)
#include "tst_twostations.moc"
