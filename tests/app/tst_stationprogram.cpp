// The station's windows as the program entry wires them: start-up connects
// before any dialog exists, each menu item still opens its own dialog, and
// the dialogs that open one another work together.
#include "app/stationprogram.h"
#include "app/tsetupform.h"
#include "assign/personmodel.h"
#include "assign/tchdataform.h"
#include "assign/tgzuweisenform.h"
#include "assign/tzuweisungsform.h"
#include "data/inifile.h"
#include "data/tdbini.h"
#include "enrol/tscanfingerform.h"
#include "module/tsaveidform.h"
#include "module/ttestinfoform.h"
#include "tests/support/handfixture.h"
#include "tests/support/loadedlibraries.h"
#include "tests/support/simcontrol.h"
#include "tests/support/stationrig.h"
#include "tests/support/storedrows.h"
#include "tests/support/windowinput.h"
#include "ui/handpicturebox.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// The check box of the item at INDEX clicked through its window.
void clickCheckBox(QAbstractItemView *view, const QModelIndex &index)
{
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = view->visualRect(index);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = index.data().toString();
    const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    clickThroughWindow(view->viewport(), box.center());
}

// The row of the person assignment window's grid clicked.
void clickPersonRow(Tzuweisungsform &window, int row)
{
    QTableView *grid = control<QTableView>(&window, "pgrid");
    clickThroughWindow(grid->viewport(), grid->visualRect(window.persons()->index(row, 1)).center());
}

// An item of the grid's context menu, chosen with a right click on the
// person's row and a click on the item; a dialog it opens runs its loop
// inside this call.
void choosePersonItem(Tzuweisungsform &window, int row, const QString &item)
{
    QTableView *grid = control<QTableView>(&window, "pgrid");
    QVERIFY(chooseFromContextMenu(grid->viewport(), grid->visualRect(window.persons()->index(row, 1)).center(), item));
}

const QString closeQuery = QStringLiteral("Sie haben Daten erzeugt/geändert - Terminals abgleichen ??");

}  // namespace

class TestStationProgram : public QObject
{
    Q_OBJECT

private slots:
    // A start loads what its window and its engine need, no more. What only
    // the server engine needs, the PostgreSQL client library and what it
    // brings along (TLS, Kerberos, LDAP), is loaded when an installation
    // names the server: a station started on an SQLite file has none of it
    // mapped once its window shows. The serial-port list's library, with Qt
    // SerialPort and udev, waits for the first look for the module's bridge
    // (the rig lists ports of its own). First, before any other case of this
    // program could load them.
    void startLoadsOnlyWhatItNeeds()
    {
        StationRig rig;
        QVERIFY2(rig.ok(), qPrintable(rig.error()));
        rig.mainform().show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.mainform()));
        QStringList mapped;
        for (const char *library : {"libquorvel-ports.so", "libQt6SerialPort.so", "libudev.so"})
            if (libraryLoaded(library))
                mapped << library;
        if (rig.kolv.onServer())
            QVERIFY(libraryLoaded("libpq.so"));
        else
            for (const char *library : {"libpq.so", "libssl.so", "libcrypto.so", "libgssapi_krb5.so", "libkrb5.so",
                                        "libldap", "libsasl2.so", "libgnutls.so"})
                if (libraryLoaded(library))
                    mapped << library;
        QCOMPARE(mapped, QStringList());
    }

    // The title names where the station expects the module: the serial port
    // of the settings, or the USB bridge found among the computer's ports,
    // which start-up looks for once the window has painted its status; a
    // missing bridge is said then, once, and a port list that could not be
    // read at all (the port library missing) is said as such.
    void titleNamesThePort_data()
    {
        QTest::addColumn<QString>("portType");
        QTest::addColumn<QString>("ports");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        QTest::newRow("serial port") << "1"
                                     << "bridge"
                                     << "Quorvel-Pelvar [Seriell-COM1]"
                                     << "COM1"
                                     << "";
        QTest::newRow("USB bridge plugged in") << "0"
                                               << "bridge"
                                               << "Quorvel-Pelvar [USB-/dev/ttyUSB1]"
                                               << "/dev/ttyUSB1"
                                               << "";
        QTest::newRow("USB bridge missing") << "0"
                                            << "no bridge"
                                            << "Quorvel-Pelvar [USB-nicht gefunden]"
                                            << ""
                                            << "Pelvar-Modul nicht gefunden !!";
        QTest::newRow("port library missing")
            << "0"
            << "no port library"
            << "Quorvel-Pelvar [USB-nicht gefunden]"
            << ""
            << "Pelvar-Modul nicht gefunden !!\n\nDie Liste der seriellen Anschlüsse kann nicht gelesen werden: ";
    }
    void titleNamesThePort()
    {
        QFETCH(QString, portType);
        QFETCH(QString, ports);
        QFETCH(QString, title);
        QFETCH(QString, port);
        QFETCH(QString, message);
        StationRig rig;
        QVERIFY2(rig.ok(), qPrintable(rig.error()));
        SerialDevice plain, bridge;
        plain.portName = QStringLiteral("/dev/ttyS0");
        bridge.portName = QStringLiteral("/dev/ttyUSB1");
        bridge.hasUsbIds = true;
        bridge.vendorId = moduleBridgeVendorId;
        QTemporaryDir withoutLibrary;
        if (ports == "no port library") {
            rig.setSerialPorts(
                [dir = withoutLibrary.path()](QString *failure) { return app::enumerateSerialPorts(dir, failure); });
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Die Liste der seriellen Anschlüsse.*quorvel-ports"));
        } else {
            rig.setSerialDevices(ports == "bridge" ? QList<SerialDevice>{plain, bridge} : QList<SerialDevice>{plain});
        }
        rig.kolv.sql(QStringLiteral("update ini set wert=? where schluessel='PELVAR_PORTTYPE'"), {portType});
        rig.restartProgram();
        // The rig reports a message at start-up as its error; the loader's
        // reason, which names the file, follows the one for a missing library.
        const bool unreadable = ports == "no port library";
        QCOMPARE(unreadable ? rig.error().left(message.size()) : rig.error(), message);
        if (unreadable)
            QVERIFY2(rig.error().contains(QDir(withoutLibrary.path()).filePath("libquorvel-ports")),
                     qPrintable(rig.error()));
        QCOMPARE(rig.mainform().windowTitle(), title);
        QCOMPARE(rig.station().ComPort, port);
    }

    void menuOpensItsDialog_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("Erfassen") << "Erfassen1" << Tscanfingerform::staticMetaObject.className();
        QTest::newRow("Zuweisen") << "Zuweisen1" << Tzuweisungsform::staticMetaObject.className();
        QTest::newRow("Geräte zuweisen") << "Gertezuweisen1" << Tgzuweisenform::staticMetaObject.className();
        QTest::newRow("Einstellungen") << "Einstellungen1" << TSetupform::staticMetaObject.className();
    }

    void menuOpensItsDialog()
    {
        QFETCH(QString, action);
        QFETCH(QString, dialog);
        StationRig rig;
        QVERIFY2(rig.ok(), qPrintable(rig.error()));
        QVERIFY(!rig.program().setupform);  // the dialogs wait for the menu
        QCOMPARE(rig.ui.messages, QStringList());

        QString opened = "none";
        whileAnyOpen(
            [&](QDialog &shown) {
                QWidget *modal = QApplication::activeModalWidget();
                opened = modal == &shown ? modal->metaObject()->className() : "not modal";
            },
            [&] { rig.triggerMenu(qPrintable(action)); });
        QCOMPARE(opened, dialog);
        QCOMPARE(rig.ui.messages, QStringList());
    }

    // Closing asks to synchronise only when something was stored, and the
    // question's answer decides the request; the last terminal group is
    // remembered in data.ini unless the operator declined. Both ways out
    // reach it: "Beenden" in the menu and the window's close button.
    void closingAsksForTheSynchronisation_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("dataChanged");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("requested");
        QTest::addColumn<QString>("lastGroup");
        for (const char *how : {"Beenden", "close button"}) {
            QTest::addRow("%s, nothing changed: no question", how) << how << false << false << false << "Verwaltung";
            QTest::addRow("%s, changed, declined", how) << how << true << false << false << "Alle";
            QTest::addRow("%s, changed, accepted", how) << how << true << true << true << "Verwaltung";
        }
    }

    void closingAsksForTheSynchronisation()
    {
        QFETCH(QString, how);
        QFETCH(bool, dataChanged);
        QFETCH(bool, answer);
        QFETCH(bool, requested);
        QFETCH(QString, lastGroup);
        // The last window closing would end the test's event loops too.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        StationRig rig;
        QVERIFY2(rig.ok(), qPrintable(rig.error()));
        IniFile ini(rig.programDir() + "data.ini");
        ini.writeString("PELVAR", "LASTGERGROUP", "Alle");
        rig.station().LastTerminalGroup = "Verwaltung";
        rig.station().DataChanged = dataChanged;
        rig.ui.setNextAnswer(answer);
        if (how == "Beenden")
            rig.triggerMenu("Beenden1");
        else
            QVERIFY(rig.mainform().close());
        QVERIFY(!rig.mainform().isVisible());
        QCOMPARE(rig.ui.questions.size(), dataChanged ? 1 : 0);
        if (dataChanged) {
            QCOMPARE(rig.ui.questions[0], QString("Sie haben Daten erzeugt/geändert - Terminals abgleichen ??"));
            QCOMPARE(rig.ui.defaults[0], OperatorUi::Default::Yes);
        }
        QCOMPARE(rig.settings().ReadBool("PELVAR", "DOUPDATE", false), requested);
        QCOMPARE(rig.ui.messages, requested ? QStringList{"wurde ausgelöst"} : QStringList{});
        QCOMPARE(ini.readString("PELVAR", "LASTGERGROUP", ""), lastGroup);
    }

    // Each operator action alone, through the windows the menu opens, and
    // then the station closed: the close query asks exactly when an
    // enrolment was saved or an assignment ticked or unticked (in either
    // window), and each action leaves its own journal rows. Persons: Abel
    // (3, nothing assigned) and Berger (4, fingers 1 and 2, on the first and
    // the last terminal of the list); the terminals in list order are Büro
    // 1. OG (2), Empfang (1), Halle 2 (5), Lager (6), Tor 'Süd' (4). Abel is
    // ticked on Halle 2, Berger unticked from Tor 'Süd'.
    void closeQueryFollowsEachChangeAlone_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QStringList>("journal");
        QTest::newRow("nothing") << "" << false << QStringList();
        QTest::newRow("Geräte zuweisen: tick") << "terminals tick" << true << QStringList{"3|5|+"};
        QTest::newRow("Geräte zuweisen: untick") << "terminals untick" << true << QStringList{"4|4|-"};
        QTest::newRow("Geräte zuweisen: tick refused by the database")
            << "terminals tick refused" << false << QStringList();
        QTest::newRow("Zuweisen: tick") << "persons tick" << true << QStringList{"3|5|+"};
        QTest::newRow("Zuweisen: untick") << "persons untick" << true << QStringList{"4|4|-"};
        QTest::newRow("Zuweisen: tick refused by the database") << "persons tick refused" << false << QStringList();
        QTest::newRow("name changed") << "rename" << false << QStringList();
        QTest::newRow("number changed") << "renumber" << false << QStringList{"4|2|-", "4|4|-", "40|2|+", "40|4|+"};
        QTest::newRow("finger moved") << "move" << false << QStringList{"4|2|+", "4|4|+"};
        QTest::newRow("person deleted") << "delete" << false
                                        << QStringList{"4|2|-", "4|1|-", "4|5|-", "4|6|-", "4|4|-"};
        QTest::newRow("rescan left") << "rescan left" << false << QStringList();
        QTest::newRow("rescan saved") << "rescan saved" << true << QStringList{"4|2|+", "4|4|+"};
    }

    void closeQueryFollowsEachChangeAlone()
    {
        QFETCH(QString, action);
        QFETCH(bool, asked);
        QFETCH(QStringList, journal);
        // The last window closing would end the test's event loops too.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        StationRig rig;
        QVERIFY2(rig.ok(), qPrintable(rig.error()));
        stored::insertPerson(rig.kolv, {3, "Abel", {1}, 1, {}});
        stored::insertPerson(rig.kolv, {4, "Berger", {1, 2}, 2, {"2", "4"}});
        // The fixture's templates are marked bytes, not fingers: those of one
        // finger number look alike to the duplicate check, whose question is
        // not what this test is about.
        rig.station().CheckDuplicates = false;
        Tzuweisungsform &persons = rig.zuweisungsform();
        persons.renumberPause = nullptr;
        Tgzuweisenform &terminals = rig.gzuweisenform();
        Tchdataform &change = rig.chdataform();
        Tscanfingerform &enrolment = rig.scanfingerform();
        TsaveidForm &transfer = rig.saveidform();
        const auto inPersons = [&](const std::function<void()> &work) {
            QVERIFY(whileOpen(persons, work, [&] { rig.triggerMenu("Zuweisen1"); }));
        };
        const auto inChange = [&](const std::function<void()> &work) {
            QVERIFY(whileOpen(
                change,
                [&] {
                    work();
                    clickThroughWindow(control<QPushButton>(&change, "BitBtn1"));
                },
                [&] { choosePersonItem(persons, persons.currentRow(), "Eintrag bearbeiten"); }));
        };

        // The tick shows what is stored: set by a stored tick, gone after
        // a stored untick or a refused tick.
        int tickShown = -1;
        const int tickStored = action.endsWith(" tick") ? Qt::Checked : Qt::Unchecked;
        if (action.endsWith("refused"))
            rig.kolv.refuse("insert", "fingerid_to_geraet", "", "gesperrt");
        if (action.startsWith("terminals")) {
            QVERIFY(whileOpen(
                terminals,
                [&] {
                    QListWidget *list = control<QListWidget>(&terminals, "gbox");
                    const bool untick = action.endsWith("untick");
                    QListWidgetItem *terminal = list->item(untick ? 4 : 2);  // Tor 'Süd' or Halle 2
                    clickThroughWindow(list->viewport(), list->visualItemRect(terminal).center());
                    const QModelIndex person =
                        control<QTableView>(&terminals, "pbox")->model()->index(untick ? 1 : 0, 0);
                    clickCheckBox(control<QTableView>(&terminals, "pbox"), person);
                    tickShown = person.data(Qt::CheckStateRole).toInt();
                },
                [&] { rig.triggerMenu("Gertezuweisen1"); }));
            QCOMPARE(tickShown, tickStored);
        } else if (action.startsWith("persons")) {
            inPersons([&] {
                const bool untick = action.endsWith("untick");
                clickPersonRow(persons, untick ? 1 : 0);
                QListWidget *list = control<QListWidget>(&persons, "gbox");
                const int item = untick ? 5 : 3;  // Tor 'Süd' or Halle 2
                clickCheckBox(list, list->model()->index(item, 0));
                tickShown = list->item(item)->checkState();
            });
            QCOMPARE(tickShown, tickStored);
        } else if (action == "rename" || action == "renumber" || action == "move") {
            inPersons([&] {
                clickPersonRow(persons, 1);
                inChange([&] {
                    if (action == "rename")
                        retype(control<QLineEdit>(&change, "nameedit"), "Berger-Neu");
                    else if (action == "renumber")
                        retype(control<QLineEdit>(&change, "nredit"), "40");
                    else {
                        clickThroughWindow(control<HandPictureBox>(&change, "fingerpaint"), centreOf(6));
                        QListWidget *fingers = control<QListWidget>(&change, "fbox");
                        clickThroughWindow(fingers->viewport(), fingers->visualItemRect(fingers->item(0)).center());
                        clickThroughWindow(control<QPushButton>(&change, "Button1"));
                    }
                });
            });
        } else if (action == "delete") {
            inPersons([&] {
                clickPersonRow(persons, 1);
                rig.ui.setNextAnswer(true);
                choosePersonItem(persons, 1, "Eintrag löschen");
            });
        } else if (action.startsWith("rescan")) {
            inPersons([&] {
                clickPersonRow(persons, 1);
                QVERIFY(whileOpen(
                    enrolment,
                    [&] {
                        if (action == "rescan left") {
                            clickThroughWindow(control<QPushButton>(&enrolment, "BitBtn2"));
                            return;
                        }
                        QVERIFY(whileOpen(
                            transfer, [&] { clickThroughWindow(control<QPushButton>(&transfer, "BitBtn1")); },
                            [&] { clickThroughWindow(control<QPushButton>(&enrolment, "BitBtn1")); }));
                    },
                    [&] { choosePersonItem(persons, 1, "Neu scannen"); }));
            });
        }
        QCOMPARE(rig.kolv.rows("select pid, geraet, action from fingerstatus order by id"), journal);
        const QString berger = action == "rename" ? "4|Berger-Neu" : action == "renumber" ? "40|Berger" : "4|Berger";
        const QStringList people = action == "delete" ? QStringList{"3|Abel"} : QStringList{"3|Abel", berger};
        QCOMPARE(rig.kolv.rows("select pid, name from fingerid order by pid"), people);
        if (action == "move")
            QCOMPARE(rig.kolv.rows("select fid from Fingerdata where pid=4 order by fid"), (QStringList{"2", "6"}));
        const QStringList questionsBefore = rig.ui.questions;
        QVERIFY(!questionsBefore.contains(closeQuery));
        rig.ui.setNextAnswer(false);
        QVERIFY(rig.mainform().close());
        QCOMPARE(rig.ui.questions.mid(questionsBefore.size()), asked ? QStringList{closeQuery} : QStringList());
        QCOMPARE(rig.ui.messages.size(), action.endsWith("refused") ? 1 : 0);
    }

    // "Testen" in the transfer dialog, then "Abbrechen" there: the result
    // dialog stays open beside the enrolment dialog, which is still open, and
    // still takes the operator's clicks.
    void resultDialogOutlivesTheTransferDialog()
    {
        StationRig rig;
        QVERIFY2(rig.ok(), qPrintable(rig.error()));
        SimControl sim;
        QVERIFY(sim.reset());
        Tscanfingerform &enrolment = rig.scanfingerform();
        TsaveidForm &transfer = rig.saveidform();
        Ttestinfoform &result = rig.testinfoform();
        bool transferShown = false, resultShown = false, resultStayed = false, closedByClick = false;
        const auto inEnrolment = [&] {
            rig.scanned(3, 50);
            enrolment.RankFingers();
            retype(control<QLineEdit>(&enrolment, "pidedit"), "5");
            retype(control<QLineEdit>(&enrolment, "nameedit"), "B");
            transferShown = whileOpen(
                transfer,
                [&] {
                    // The attempt waits for a finger until the result dialog closes.
                    QVERIFY(sim.command("NOFINGER"));
                    clickThroughWindow(control<QPushButton>(&transfer, "Button1"));
                    resultShown = result.isVisible();
                    clickThroughWindow(control<QPushButton>(&transfer, "BitBtn2"));
                },
                [&] { clickThroughWindow(control<QPushButton>(&enrolment, "BitBtn1")); });
            resultStayed = result.isVisible();
            clickThroughWindow(control<QPushButton>(&result, "cancelbtn"));
            closedByClick = !result.isVisible();
            result.close();
            rig.ui.setNextAnswer(true);  // the scans are discarded
            enrolment.reject();
        };
        QVERIFY(whileOpen(enrolment, inEnrolment, [&] { rig.triggerMenu("Erfassen1"); }));
        QVERIFY(transferShown);
        QVERIFY(resultShown);
        QVERIFY(resultStayed);
        QVERIFY(closedByClick);
        QVERIFY(!rig.station().ModuleOpen);
        QCOMPARE(rig.ui.messages, QStringList());
    }
};

QTEST_MAIN(TestStationProgram)
#include "tst_stationprogram.moc"
