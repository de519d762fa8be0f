// The settings dialog and its exchange with the station's fields and the
// settings store, driven through the dialog's own modal loop.
#include "app/portdetection.h"
#include "app/settingsexchange.h"
#include "app/tsetupform.h"
#include "data/tdbini.h"
#include "data/trailschema.h"
#include "module/modulelibrary.h"
#include "module/modulesession.h"
#include "module/station.h"
#include "tests/support/stationrig.h"
#include "tests/support/windowinput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

const QList<SerialDevice> noDevices;

SerialDevice bridgeOn(int n)
{
    SerialDevice d;
    d.friendlyName = QStringLiteral("Prolific USB-to-Serial Comm Port (COM%1)").arg(n);
    d.portName = QStringLiteral("COM%1").arg(n);
    return d;
}

}  // namespace

class TestSetupForm : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StationRig> rig;
    // A dialog of the test's own: the program's lists this machine's serial
    // ports, the test hands it a list of its own.
    std::unique_ptr<TSetupform> form;
    QList<SerialDevice> devices;
    QString title;

    Station &station() { return rig->station(); }

    template <typename W>
    W *control(const char *name)
    {
        W *w = form->findChild<W *>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }

    // Runs the menu item; operate is done inside the dialog's modal loop and
    // ends with a click on "OK" or "Abbrechen".
    bool runDialog(const std::function<void()> &operate, const char *button)
    {
        bool shown = false;
        QTimer::singleShot(0, this, [&] {
            shown = form->isVisible();
            operate();
            control<QPushButton>(button)->click();
        });
        app::Einstellungen1Click(station(), *form,
                                 [&] { title = app::UpdatePortCaption(station(), devices, PortRule::FriendlyName); });
        return shown;
    }
    bool ok(const std::function<void()> &operate = [] {}) { return runDialog(operate, "BitBtn1"); }
    bool cancel(const std::function<void()> &operate = [] {}) { return runDialog(operate, "BitBtn2"); }

    // The PELVAR rows of the settings table, "KEY|value", in the order of
    // their texts (the engines' collations would order them differently).
    QStringList stored()
    {
        QStringList rows =
            rig->kolv.rows(QStringLiteral("select schluessel, wert from ini where schluessel like 'PELVAR%'"));
        rows.sort();
        return rows;
    }
    static QStringList sorted(QStringList rows)
    {
        rows.sort();
        return rows;
    }
    // A setting of the site as the settings table holds it.
    void store(const QString &key, const QString &text) { rig->settings().WriteString("PELVAR", key, text); }
    QStringList trail()
    {
        return rig->kolv.rows(QStringLiteral("select aktion, details from %1 order by id").arg(data::trailTable()));
    }

private slots:
    void init()
    {
        rig = std::make_unique<StationRig>(false);
        QVERIFY2(rig->ok(), qPrintable(rig->error()));
        rig->settings().setDecimalSeparator(QStringLiteral("."));
        // What the dialog opens on: the site's module on COM3, as an
        // installation has it before a computer keeps its own port, and a
        // synchronisation at 18:00.
        store("COMPORT", "COM3");
        store("PORTTYPE", "1");
        store("SYNCTIME", "46000.75");
        rig->program().module.ModuleInitialised = true;
        devices.clear();
        title.clear();
        form = std::make_unique<TSetupform>(QStringList{"COM7", "COM3", "COM10", "COM1"});
    }

    void cleanup()
    {
        form.reset();
        rig.reset();
    }

    // A run that never opens the dialog never lists the ports; the first
    // filling lists them once, and a port from the list is chosen as stored.
    void portListIsTakenAtTheFirstFilling()
    {
        int listings = 0;
        form = std::make_unique<TSetupform>([&] {
            ++listings;
            return QStringList{"COM9", "COM2"};
        });
        QCOMPARE(listings, 0);
        store("COMPORT", "COM9");
        QVERIFY(ok());
        QCOMPARE(listings, 1);
        QCOMPARE(control<QComboBox>("Comcombo")->count(), 2);
        QCOMPARE(station().ComPort, QString("COM9"));
        QVERIFY(cancel());
        QCOMPARE(listings, 1);
    }

    void portListSortedAsTextFirstChosen()
    {
        auto *combo = control<QComboBox>("Comcombo");
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        QCOMPARE(items, (QStringList{"COM1", "COM10", "COM3", "COM7"}));
        QCOMPARE(combo->currentText(), QStringLiteral("COM1"));
        QCOMPARE(form->windowTitle(), QStringLiteral("Setupform"));
    }

    // The port belongs to the computer: OK stores it, and the port type,
    // under this computer's name; the site's rows stay for the others.
    void okWithSerialPortStoresIt()
    {
        store("PORTTYPE", "0");
        devices = {bridgeOn(5)};
        QVERIFY(ok([&] {
            QVERIFY(!control<QComboBox>("Comcombo")->isEnabled());  // USB chosen on opening
            control<QRadioButton>("SchnittstelleSeriell")->click();
            QVERIFY(control<QComboBox>("Comcombo")->isEnabled());
            control<QComboBox>("Comcombo")->setCurrentText(QStringLiteral("COM7"));
        }));
        QCOMPARE(title, QStringLiteral("Quorvel-Pelvar [Seriell-COM7]"));
        QCOMPARE(station().ComPort, QStringLiteral("COM7"));
        QCOMPARE(station().PortType, 1);
        QVERIFY(!rig->program().module.ModuleInitialised);  // the next OpenModule initialises with the new values
        QCOMPARE(stored(), sorted({"PELVAR_COMPORT@STATION-1|COM7", "PELVAR_PORTTYPE@STATION-1|1",
                                   "PELVAR_COMPORT|COM3", "PELVAR_PORTTYPE|0", "PELVAR_SYNCTIME|46000.75"}));
        QCOMPARE(trail(), QStringList{"settings|Port (COMPORT): COM3 → COM7; Schnittstelle (PORTTYPE): 0 → 1"});
    }

    void okWithUsbAndNoBridgeStoresEmptyPort()
    {
        QVERIFY(ok([&] { control<QRadioButton>("SchnittstelleUSB")->click(); }));
        QCOMPARE(rig->ui.messages, QStringList{QStringLiteral("Pelvar-Modul nicht gefunden !!")});
        QCOMPARE(title, QStringLiteral("Quorvel-Pelvar [USB-nicht gefunden]"));
        QCOMPARE(station().ComPort, QString());
        QVERIFY(stored().contains(QStringLiteral("PELVAR_COMPORT@STATION-1|")));
        QVERIFY(stored().contains(QStringLiteral("PELVAR_PORTTYPE@STATION-1|0")));
    }

    // The dialog opens on what is stored now, not on the station's fields;
    // "Abbrechen" stores nothing and leaves the fields, but looks for the
    // bridge again.
    void cancelStoresNothing()
    {
        store("SECURITY", "99");
        // The station runs on a bridge, which now sits on COM5.
        store("PORTTYPE", "0");
        station().PortType = 0;
        devices = {bridgeOn(5)};
        const QStringList before = stored();
        int shownSecurity = -1;
        QVERIFY(cancel([&] {
            shownSecurity = control<QSlider>("securitytrack")->value();
            control<QSlider>("securitytrack")->setValue(80);
            QCOMPARE(control<QLabel>("seclabel")->text(), QStringLiteral("Sicherheit:80"));
            control<QLineEdit>("scans")->setText(QStringLiteral("9"));
            control<QRadioButton>("synctime")->click();
        }));
        QCOMPARE(shownSecurity, 99);
        QCOMPARE(title, QStringLiteral("Quorvel-Pelvar [USB-COM5]"));
        QVERIFY(rig->program().module.ModuleInitialised);
        QCOMPARE(station().Security, uint8_t(60));
        QCOMPARE(station().NofScans, 3);
        QCOMPARE(station().SyncMode, uint8_t(0));
        QCOMPARE(stored(), before);
        QCOMPARE(trail(), QStringList());

        // The next opening shows the stored values again, not the discarded ones.
        QVERIFY(cancel([&] {
            QCOMPARE(control<QSlider>("securitytrack")->value(), 99);
            QCOMPARE(control<QLabel>("seclabel")->text(), QStringLiteral("Sicherheit:99"));
            QCOMPARE(control<QLineEdit>("scans")->text(), QStringLiteral("3"));
            QVERIFY(control<QRadioButton>("syncimmediate")->isChecked());
            QVERIFY(!control<QTimeEdit>("syncedit")->isEnabled());
        }));
        QCOMPARE(stored(), before);
    }

    // The duplicate check's switch: on unless "0" is stored, so that a
    // missing or unreadable value leaves the check on; the box shows it and
    // OK stores what the box says.
    void duplicateCheckSwitch_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("on");
        QTest::newRow("no row") << QString() << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("unreadable") << "ja" << true;
    }
    void duplicateCheckSwitch()
    {
        QFETCH(QString, value);
        QFETCH(bool, on);
        if (!value.isNull())
            rig->kolv.sql(QStringLiteral("insert into ini (schluessel, wert) values ('PELVAR_DUPCHECK', ?)"), {value});
        app::LoadSettings(station());
        QCOMPARE(station().CheckDuplicates, on);
        QVERIFY(ok([&] {
            auto *box = control<QCheckBox>("dupcheck");
            QCOMPARE(box->isChecked(), on);
            clickThroughWindow(box);
        }));
        QCOMPARE(station().CheckDuplicates, !on);
        QVERIFY(stored().contains(QStringLiteral("PELVAR_DUPCHECK|") + (on ? "0" : "1")));
        app::LoadSettings(station());
        QCOMPARE(station().CheckDuplicates, !on);
    }

    // Beside the format: templates of a format the module library cannot
    // convert are not checked for duplicates.
    void formatWithoutConversionIsNamed_data()
    {
        QTest::addColumn<bool>("converts");
        QTest::addColumn<QString>("note");
        QTest::newRow("the simulator converts format 1") << true << QString();
        QTest::newRow("a library without conversion")
            << false
            << "Vorlagen im Idencom-Compact-Format werden nicht auf doppelte Finger geprüft: die Modulbibliothek "
               "kann sie nicht umwandeln.";
    }
    void formatWithoutConversionIsNamed()
    {
        QFETCH(bool, converts);
        QFETCH(QString, note);
        ModuleLibrary plain{QStringLiteral(PLAIN_MODULE_DIR)};
        QVERIFY2(plain.loaded(), qPrintable(plain.loadError()));
        ModuleSession withoutConversion(station(), plain);
        ModuleSession *own = station().module;
        if (!converts)
            station().module = &withoutConversion;
        QString shown;
        bool visible = false;
        QVERIFY(cancel([&] {
            shown = control<QLabel>("formatnote")->text();
            visible = control<QLabel>("formatnote")->isVisible();
        }));
        station().module = own;
        QCOMPARE(shown, note);
        QCOMPARE(visible, !note.isEmpty());
    }

    void scansText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("nofScans");
        QTest::newRow("number") << "5" << 5;
        QTest::newRow("lowest") << "1" << 1;
        QTest::newRow("highest") << "10" << 10;
        QTest::newRow("leading zero, not octal") << "010" << 10;
        QTest::newRow("blanks around") << " 4 " << 4;
        QTest::newRow("plus sign") << "+6" << 6;
    }

    void scansText()
    {
        QFETCH(QString, text);
        QFETCH(int, nofScans);
        QVERIFY(ok([&] { control<QLineEdit>("scans")->setText(text); }));
        QCOMPARE(station().NofScans, nofScans);
        QVERIFY(stored().contains(QStringLiteral("PELVAR_NOFSCANS|") + QString::number(nofScans)));
    }

    // A text that is no integer, or a number of scans no enrolment can take
    // (with none no finger could be scanned at all): refused, the dialog
    // stays open and nothing is stored until a number that fits.
    void scansRefusedWhileOpen_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString notInteger = QStringLiteral("'%1' ist kein gültiger Integerwert für Feld 'Anzahl Scans/ Finger'");
        const QString outside =
            QStringLiteral("'%1' ist kein gültiger Wert für Feld 'Anzahl Scans/ Finger' (1 bis 10)");
        QTest::newRow("letters") << "abc" << notInteger.arg("abc");
        QTest::newRow("empty") << "" << notInteger.arg("");
        QTest::newRow("number and text") << "4x" << notInteger.arg("4x");
        QTest::newRow("beyond 32 bits") << "4294967297" << notInteger.arg("4294967297");
        QTest::newRow("hex") << "0x5" << notInteger.arg("0x5");
        QTest::newRow("exponent") << "1e1" << notInteger.arg("1e1");
        QTest::newRow("decimal comma") << "3,0" << notInteger.arg("3,0");
        QTest::newRow("zero") << "0" << outside.arg("0");
        QTest::newRow("negative") << "-2" << outside.arg("-2");
        QTest::newRow("one above the highest") << "11" << outside.arg("11");
        QTest::newRow("largest integer") << "2147483647" << outside.arg("2147483647");
    }

    void scansRefusedWhileOpen()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        store("NOFSCANS", "5");
        const QStringList before = stored();
        bool stayedOpen = false;
        QStringList storedMeanwhile;
        QTimer::singleShot(0, this, [&] {
            QLineEdit *scans = control<QLineEdit>("scans");
            scans->setFocus();
            scans->selectAll();
            QTest::keyClick(scans, Qt::Key_Delete);
            QTest::keyClicks(scans, text);
            clickThroughWindow(control<QPushButton>("BitBtn1"));
            stayedOpen = form->isVisible();
            storedMeanwhile = stored();
            scans->selectAll();
            QTest::keyClicks(scans, "4");
            clickThroughWindow(control<QPushButton>("BitBtn1"));
            if (form->isVisible())
                form->reject();
        });
        app::Einstellungen1Click(station(), *form, [] {});
        QCOMPARE(rig->ui.messages, QStringList{message});
        QVERIFY(stayedOpen);
        QCOMPARE(storedMeanwhile, before);
        QCOMPARE(station().NofScans, 4);
        QVERIFY(stored().contains(QStringLiteral("PELVAR_NOFSCANS|4")));
    }

    // NOFSCANS stored outside the range by another program (or a station
    // that took any number): read as the default, as an unreadable value is,
    // so the dialog offers 3; an OK that leaves it so stores nothing over it,
    // and one that changes it stores a number that fits.
    void storedScansOutsideTheRangeReadAsTheDefault_data()
    {
        QTest::addColumn<QString>("storedText");
        QTest::addColumn<int>("read");
        QTest::newRow("zero") << "0" << 3;
        QTest::newRow("negative") << "-5" << 3;
        QTest::newRow("above the highest") << "11" << 3;
        QTest::newRow("highest") << "10" << 10;
    }
    void storedScansOutsideTheRangeReadAsTheDefault()
    {
        QFETCH(QString, storedText);
        QFETCH(int, read);
        rig->settings().WriteString("PELVAR", "NOFSCANS", storedText);
        app::LoadSettings(station());
        QCOMPARE(station().NofScans, read);
        QString shown;
        QVERIFY(ok([&] { shown = control<QLineEdit>("scans")->text(); }));
        QCOMPARE(shown, QString::number(read));
        QVERIFY(stored().contains(QStringLiteral("PELVAR_NOFSCANS|") + storedText));
        QVERIFY(ok([&] { control<QLineEdit>("scans")->setText(QStringLiteral("2")); }));
        QVERIFY(stored().contains(QStringLiteral("PELVAR_NOFSCANS|2")));
    }

    // A write that fails takes the others of the same OK back with it, and
    // writes no trail entry; the operator reads why, and the station's
    // fields keep what is stored.
    void failedSaveStoresNothingAndSaysWhy()
    {
        // SYNCTIME is written after SECURITY; refusing it must take that back.
        rig->kolv.refuse("update", "ini", "new.schluessel='PELVAR_SYNCTIME'", "gesperrt");
        const QStringList before = stored();
        QVERIFY(ok([&] {
            control<QSlider>("securitytrack")->setValue(80);
            control<QTimeEdit>("syncedit")->setTime(QTime(6, 30));
        }));
        QCOMPARE(rig->ui.messages.size(), 1);
        QVERIFY2(rig->ui.messages[0].contains("gesperrt"), qPrintable(rig->ui.messages[0]));
        QCOMPARE(stored(), before);
        QCOMPARE(trail(), QStringList());
        QCOMPARE(station().Security, uint8_t(60));
        QCOMPARE(station().SyncTime, 46000.75);
    }

    void slidersAndLabels_data()
    {
        QTest::addColumn<int>("security");
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("minutiae");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<int>>("positions");
        // The sliders start at 50, 40 and 20 from an earlier showing.
        QTest::newRow("zeros") << 0 << 0 << 0 << QStringList{"Sicherheit:0", "Qualität:0", "Minimum-Minuzien:0"}
                               << QList<int>{0, 0, 0};
        QTest::newRow("range ends") << 100 << 99 << 50
                                    << QStringList{"Sicherheit:100", "Qualität:99", "Minimum-Minuzien:50"}
                                    << QList<int>{100, 99, 50};
        QTest::newRow("beyond the ranges keeps the positions")
            << 101 << 100 << 51 << QStringList{"Sicherheit:50", "Qualität:40", "Minimum-Minuzien:20"}
            << QList<int>{50, 40, 20};
    }

    void slidersAndLabels()
    {
        QFETCH(int, security);
        QFETCH(int, quality);
        QFETCH(int, minutiae);
        QFETCH(QStringList, labels);
        QFETCH(QList<int>, positions);
        store("SECURITY", "50");
        store("QUALITY", "40");
        store("MINMINUTIAE", "20");
        QVERIFY(cancel());

        store("SECURITY", QString::number(security));
        store("QUALITY", QString::number(quality));
        store("MINMINUTIAE", QString::number(minutiae));
        QVERIFY(ok([&] {
            QCOMPARE((QStringList{control<QLabel>("seclabel")->text(), control<QLabel>("quallabel")->text(),
                                  control<QLabel>("minlabel")->text()}),
                     labels);
        }));
        // Confirming stores the positions the sliders show.
        QCOMPARE((QList<int>{station().Security, station().Quality, station().MinMinutiae}), positions);
        QVERIFY(stored().contains(QStringLiteral("PELVAR_QUALITY|") + QString::number(positions[1])));
    }

    void radioGroupsFollowTheFields_data()
    {
        QTest::addColumn<int>("portType");
        QTest::addColumn<int>("dataFormat");
        QTest::addColumn<bool>("serial");
        QTest::addColumn<bool>("idencom");
        QTest::newRow("USB, DIN") << 0 << 0 << false << false;
        QTest::newRow("serial, Idencom") << 1 << 1 << true << true;
        QTest::newRow("beyond the last items") << 7 << 9 << true << true;
    }

    void radioGroupsFollowTheFields()
    {
        QFETCH(int, portType);
        QFETCH(int, dataFormat);
        QFETCH(bool, serial);
        QFETCH(bool, idencom);
        store("PORTTYPE", QString::number(portType));
        store("DATAFORMAT", QString::number(dataFormat));
        QVERIFY(ok([&] {
            QCOMPARE(control<QRadioButton>("SchnittstelleSeriell")->isChecked(), serial);
            QCOMPARE(control<QComboBox>("Comcombo")->isEnabled(), serial);
            QCOMPARE(control<QRadioButton>("formatIdencom")->isChecked(), idencom);
        }));
        QCOMPARE(station().PortType, serial ? 1 : 0);
        QCOMPARE(station().DataFormat, uint8_t(idencom ? 1 : 0));
    }

    void storedPortNotListedStaysChosen()
    {
        // The demo's port: not among this machine's ports, kept by an OK that does not touch it.
        store("COMPORT", "COM99");
        QVERIFY(ok());
        QCOMPARE(station().ComPort, QStringLiteral("COM99"));
        QCOMPARE(control<QComboBox>("Comcombo")->currentText(), QStringLiteral("COM99"));
        QVERIFY(stored().contains(QStringLiteral("PELVAR_COMPORT|COM99")));
        QCOMPARE(title, QStringLiteral("Quorvel-Pelvar [Seriell-COM99]"));
        // Chosen from the list afterwards, the listed port is taken.
        QVERIFY(ok([&] { control<QComboBox>("Comcombo")->setCurrentText(QStringLiteral("COM10")); }));
        QCOMPARE(station().ComPort, QStringLiteral("COM10"));
    }

    void syncTimeOfDay()
    {
        store("SYNCMODE", "1");
        QVERIFY(ok([&] {
            QVERIFY(control<QRadioButton>("synctime")->isChecked());
            auto *edit = control<QTimeEdit>("syncedit");
            QVERIFY(edit->isEnabled());
            QCOMPARE(edit->time(), QTime(18, 0));
            edit->setTime(QTime(6, 30));
        }));
        QCOMPARE(station().SyncMode, uint8_t(1));
        QCOMPARE(station().SyncTime, 46000.0 + (6 * 60 + 30) / 1440.0);  // the day stays, the time changes
        QCOMPARE(rig->settings().ReadFloat(QStringLiteral("PELVAR"), QStringLiteral("SYNCTIME"), -1),
                 station().SyncTime);

        QVERIFY(ok([&] {
            control<QRadioButton>("syncimmediate")->click();
            QVERIFY(!control<QTimeEdit>("syncedit")->isEnabled());
        }));
        QCOMPARE(station().SyncMode, uint8_t(0));
    }

    // What the save stores reads back as the fields held it; the port and
    // port type under the computer's name, read before the site's.
    void loadReadsWhatSaveWrote()
    {
        const StoredSettings shown = app::ReadSettings(station());
        station().ComPort = QStringLiteral("/dev/ttyUSB1");
        station().PortType = 1;
        station().DataFormat = 0;
        station().Security = 70;
        station().Quality = 30;
        station().MinMinutiae = 12;
        station().NofScans = 5;
        station().SyncMode = 1;
        station().CheckDuplicates = false;
        app::SaveSettings(station(), shown);
        Station loaded;
        loaded.Settings = &rig->settings();
        loaded.ComputerName = station().ComputerName;
        app::LoadSettings(loaded);
        QCOMPARE(loaded.ComPort, station().ComPort);
        QCOMPARE((QList<int>{loaded.PortType, loaded.DataFormat, loaded.Security, loaded.Quality, loaded.MinMinutiae,
                             loaded.NofScans, loaded.SyncMode, loaded.CheckDuplicates}),
                 (QList<int>{1, 0, 70, 30, 12, 5, 1, 0}));
        QCOMPARE(loaded.SyncTime, station().SyncTime);
        // Another computer of the site reads the site's port.
        Station elsewhere;
        elsewhere.Settings = &rig->settings();
        elsewhere.ComputerName = QStringLiteral("LAGER");
        app::LoadSettings(elsewhere);
        QCOMPARE(elsewhere.ComPort, QStringLiteral("COM3"));
        QCOMPARE(elsewhere.Security, uint8_t(70));
    }
};

QTEST_MAIN(TestSetupForm)
#include "tst_setupform.moc"
