// The settings of a site whose stations share one installation: what
// "Einstellungen" shows and stores at one station while another changes
// them, and the module's port, which each computer keeps for itself. Two
// (or three) stations as the program wires them, driven by the operators'
// clicks and keys.
#include "app/tsetupform.h"
#include "data/datetimevalue.h"
#include "data/tdm.h"
#include "data/trailschema.h"
#include "data/writewatcher.h"
#include "module/station.h"
#include "tests/support/stationrig.h"
#include "tests/support/windowinput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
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

// Runs steps[i] from inside the dialog's modal loop at its i-th showing
// while open() runs; a showing with no step left is closed with
// "Abbrechen", so that no test blocks. The settings dialog opens again
// after a refused OK, which a single watch of its first showing would miss.
class Showings : public QObject
{
public:
    Showings(QDialog &dialog, QList<std::function<void()>> steps) : m_dialog(dialog), m_steps(std::move(steps))
    {
        m_dialog.installEventFilter(this);
    }
    ~Showings() override { m_dialog.removeEventFilter(this); }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (object == &m_dialog && event->type() == QEvent::Show) {
            const int showing = m_count++;
            QTimer::singleShot(0, this, [this, showing] {
                if (showing < m_steps.size())
                    m_steps[showing]();
                if (m_dialog.isVisible())
                    m_dialog.reject();
            });
        }
        return false;
    }
    int count() const { return m_count; }

private:
    QDialog &m_dialog;
    QList<std::function<void()>> m_steps;
    int m_count = 0;
};

// Another station's long write: while the station's OK waits for the writer
// lock it holds, that write stores SECURITY and lets go of the lock.
class LongWriteElsewhere : public WriteWatcher
{
public:
    explicit LongWriteElsewhere(KolvFixture &kolv) : m_kolv(kolv) {}
    void writeStarted() override {}
    void waiting(int) override
    {
        if (done)
            return;
        done = true;
        // Told on the station's data thread; the other program's connection
        // belongs to the test's thread, which waits for the station meanwhile.
        QMetaObject::invokeMethod(
            qApp,
            [this] {
                m_kolv.sql(QStringLiteral("insert into ini (schluessel, wert) values ('PELVAR_SECURITY', '70')"));
                m_kolv.other().commit();
            },
            Qt::BlockingQueuedConnection);
    }
    void writeEnded() override {}
    bool done = false;

private:
    KolvFixture &m_kolv;
};

}  // namespace

class TestSiteSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<StationRig> one;  // on computer STATION-1
    std::unique_ptr<StationRig> two;  // on computer STATION-2, on the installation of the first
    KolvFixture *kolv = nullptr;

    // The serial ports of both computers: two plain ones and the module's USB bridge.
    static QList<SerialDevice> ports()
    {
        SerialDevice com4, bridge, com7;
        com4.portName = QStringLiteral("COM4");
        com4.friendlyName = QStringLiteral("Kommunikationsanschluss (COM4)");
        bridge.portName = QStringLiteral("COM5");
        bridge.friendlyName = QStringLiteral("Prolific USB-to-Serial Comm Port (COM5)");
        bridge.hasUsbIds = true;
        bridge.vendorId = moduleBridgeVendorId;
        bridge.productId = 0x2303;
        com7.portName = QStringLiteral("COM7");
        com7.friendlyName = QStringLiteral("Kommunikationsanschluss (COM7)");
        return {com4, bridge, com7};
    }

    // "Einstellungen" from the station's menu, steps[i] done at the dialog's
    // i-th showing; returns how often it showed.
    static int settings(StationRig &station, const QList<std::function<void()>> &steps)
    {
        Showings showings(station.setupform(), steps);
        station.triggerMenu("Einstellungen1");
        return showings.count();
    }
    template <typename W>
    static W *in(StationRig &station, const char *name)
    {
        return control<W>(&station.setupform(), name);
    }
    static void press(StationRig &station, const char *button) { clickThroughWindow(in<QPushButton>(station, button)); }
    // A key pressed on the control, as the operator presses it once the control has the focus.
    template <typename W>
    static void key(StationRig &station, const char *name, Qt::Key k, int times = 1)
    {
        W *w = in<W>(station, name);
        w->setFocus(Qt::MouseFocusReason);
        for (int i = 0; i < times; ++i)
            keyThroughWindow(w, k);
    }
    // What the operator changes in the station's open dialog.
    static void change(StationRig &station, const QString &what)
    {
        if (what == "security +10") {
            key<QSlider>(station, "securitytrack", Qt::Key_PageUp);
        } else if (what == "security +20") {
            key<QSlider>(station, "securitytrack", Qt::Key_PageUp, 2);
        } else if (what == "quality -10") {
            key<QSlider>(station, "qualitytrack", Qt::Key_PageDown);
        } else if (what == "scans 5") {
            retype(in<QLineEdit>(station, "scans"), QStringLiteral("5"));
        } else if (what == "duplicate check off") {
            clickThroughWindow(in<QCheckBox>(station, "dupcheck"));
        } else if (what == "basis consent") {
            key<QComboBox>(station, "rechtsgrundlage", Qt::Key_Down);
        } else if (what == "basis agreement") {
            key<QComboBox>(station, "rechtsgrundlage", Qt::Key_Down, 2);
            retype(in<QLineEdit>(station, "vereinbarung"), QStringLiteral("BV-7"));
        } else if (what.startsWith("time +")) {
            clickThroughWindow(in<QRadioButton>(station, "synctime"));
            key<QTimeEdit>(station, "syncedit", Qt::Key_Up, what.mid(6, 1).toInt());
        } else {
            QFAIL(qPrintable("no such change: " + what));
        }
    }

    // The rows of the settings table whose key is like pattern, "KEY|value",
    // in the order of their texts (the engines' collations differ).
    QStringList settingRows(const QString &pattern = QStringLiteral("PELVAR%"))
    {
        QStringList rows =
            kolv->rows(QStringLiteral("select schluessel, wert from ini where schluessel like ?"), {pattern});
        rows.sort();
        return rows;
    }
    QStringList trail()
    {
        return kolv->rows(
            QStringLiteral("select details from %1 where aktion='settings' order by id").arg(data::trailTable()));
    }

private slots:
    void init()
    {
        one = std::make_unique<StationRig>();
        QVERIFY2(one->ok(), qPrintable(one->error()));
        two = std::make_unique<StationRig>(*one);
        QVERIFY2(two->ok(), qPrintable(two->error()));
        kolv = &one->kolv;
        for (StationRig *station : {one.get(), two.get()}) {
            station->clock.set(QDateTime(QDate(2011, 1, 31), QTime(8, 5, 9)));
            station->setSerialDevices(ports());
        }
    }
    void cleanup()
    {
        two.reset();
        one.reset();
    }

    // Station 2 changes three settings. Station 1, whose fields still hold
    // what it read at start-up, opens the dialog: it shows what station 2
    // stored; "Abbrechen" writes nothing. Then station 1 changes one other
    // setting: its OK stores that one alone, and the trail names it alone.
    void cancelAndOkKeepTheOtherStationsChange()
    {
        QCOMPARE(settings(*two, {[&] {
                     change(*two, "duplicate check off");
                     change(*two, "security +10");
                     change(*two, "scans 5");
                     press(*two, "BitBtn1");
                 }}),
                 1);
        const QStringList afterTwo = settingRows();
        QCOMPARE(trail(), QStringList{"Sicherheit (SECURITY): (fehlt) → 70; Anzahl Scans/ Finger (NOFSCANS): (fehlt) "
                                      "→ 5; Auf doppelte Finger prüfen (DUPCHECK): (fehlt) → 0"});

        bool ticked = true;
        int security = 0;
        QString scans;
        QCOMPARE(settings(*one, {[&] {
                     ticked = in<QCheckBox>(*one, "dupcheck")->isChecked();
                     security = in<QSlider>(*one, "securitytrack")->value();
                     scans = in<QLineEdit>(*one, "scans")->text();
                     change(*one, "quality -10");
                     press(*one, "BitBtn2");
                 }}),
                 1);
        QVERIFY(!ticked);
        QCOMPARE(security, 70);
        QCOMPARE(scans, QStringLiteral("5"));
        QCOMPARE(settingRows(), afterTwo);
        QCOMPARE(trail().size(), 1);
        QVERIFY(one->station().CheckDuplicates);  // "Abbrechen" leaves the fields too

        QCOMPARE(settings(*one, {[&] {
                     change(*one, "quality -10");
                     press(*one, "BitBtn1");
                 }}),
                 1);
        QCOMPARE(one->ui.messages, QStringList());
        QStringList expected = afterTwo;
        expected << QStringLiteral("PELVAR_QUALITY|30");
        expected.sort();
        QCOMPARE(settingRows(), expected);
        QVERIFY(expected.contains("PELVAR_SECURITY|70"));
        QCOMPARE(trail().size(), 2);
        QCOMPARE(trail().last(), QStringLiteral("Qualität (QUALITY): (fehlt) → 30"));
        // The station follows what is stored.
        const Station &s = one->station();
        QCOMPARE((QList<int>{s.CheckDuplicates, s.Security, s.NofScans, s.Quality}), (QList<int>{0, 70, 5, 30}));
    }

    // Station 1's dialog is open and changed; meanwhile station 2 changes a
    // setting and stores it; then station 1 presses OK a minute later. A
    // setting station 1 changed too must not be overwritten: nothing is
    // written, the operator reads which setting changed, the station follows
    // what is stored, and the dialog opens again on it. Other settings, or
    // the same change made at both, go through.
    void okOverAChangeMadeMeanwhile_data()
    {
        QTest::addColumn<QString>("here");
        QTest::addColumn<QString>("elsewhere");
        QTest::addColumn<QString>("message");       // empty: stored
        QTest::addColumn<QStringList>("trail");     // the settings entries afterwards
        QTest::addColumn<QStringList>("followed");  // station 1's fields: security, scans, duplicate check, time

        const QString nothing = QStringLiteral("\nEs wurde nichts gespeichert; die Anzeige wird neu gelesen.");
        QTest::newRow("another setting changed meanwhile")
            << "security +20"
            << "scans 5" << QString()
            << QStringList{"Anzahl Scans/ Finger (NOFSCANS): (fehlt) → 5", "Sicherheit (SECURITY): (fehlt) → 80"}
            << QStringList{"80", "5", "1", "08:05"};
        QTest::newRow("the same setting changed otherwise")
            << "security +20"
            << "security +10"
            << "Die Einstellung 'Sicherheit' ist inzwischen 70 statt 60: sie wurde an einer anderen Station "
               "geändert." +
                   nothing
            << QStringList{"Sicherheit (SECURITY): (fehlt) → 70"} << QStringList{"70", "3", "1", "08:06"};
        QTest::newRow("the time changed otherwise")
            << "time +2"
            << "time +1"
            << "Die Einstellung 'Uhrzeit' ist inzwischen 09:05 statt 08:05: sie wurde an einer anderen Station "
               "geändert." +
                   nothing
            << QStringList{"Datenabgleich (SYNCMODE): (fehlt) → 1; Uhrzeit (SYNCTIME): (fehlt) → 09:05"}
            << QStringList{"60", "3", "1", "09:05"};
        // No time was stored when the dialog opened; the clock has moved on
        // since, which is no change of the setting.
        QTest::newRow("a time set where none was stored")
            << "time +2"
            << "security +10" << QString()
            << QStringList{"Sicherheit (SECURITY): (fehlt) → 70",
                           "Datenabgleich (SYNCMODE): (fehlt) → 1; Uhrzeit (SYNCTIME): (fehlt) → 10:05"}
            << QStringList{"70", "3", "1", "10:05"};
        QTest::newRow("legal basis set, another setting meanwhile")
            << "basis consent"
            << "scans 5" << QString()
            << QStringList{"Anzahl Scans/ Finger (NOFSCANS): (fehlt) → 5",
                           "Rechtsgrundlage (RECHTSGRUNDLAGE): (fehlt) → Einwilligung"}
            << QStringList{"60", "5", "1", "08:05"};
        QTest::newRow("the legal basis changed otherwise")
            << "basis consent"
            << "basis agreement"
            << "Die Einstellung 'Rechtsgrundlage' ist inzwischen Betriebsvereinbarung statt nicht festgelegt: sie "
               "wurde an einer anderen Station geändert." +
                   nothing
            << QStringList{"Rechtsgrundlage (RECHTSGRUNDLAGE): (fehlt) → Betriebsvereinbarung; Betriebsvereinbarung "
                           "(BETRIEBSVEREINBARUNG): (fehlt) → BV-7"}
            << QStringList{"60", "3", "1", "08:06"};
        QTest::newRow("the same change made at both")
            << "duplicate check off"
            << "duplicate check off" << QString() << QStringList{"Auf doppelte Finger prüfen (DUPCHECK): (fehlt) → 0"}
            << QStringList{"60", "3", "0", "08:05"};
    }
    void okOverAChangeMadeMeanwhile()
    {
        QFETCH(QString, here);
        QFETCH(QString, elsewhere);
        QFETCH(QString, message);
        QFETCH(QStringList, trail);
        QFETCH(QStringList, followed);
        int shownAgain = -1;
        const int showings = settings(*one, {[&] {
                                                 change(*one, here);
                                                 // Through the menu item itself: station 1's modal dialog
                                                 // keeps station 2's menu from the clicks of this process.
                                                 QCOMPARE(settings(*two, {[&] {
                                                              change(*two, elsewhere);
                                                              press(*two, "BitBtn1");
                                                          }}),
                                                          1);
                                                 one->clock.set(one->clock.now().addSecs(60));
                                                 press(*one, "BitBtn1");
                                             },
                                             [&] {
                                                 shownAgain = in<QSlider>(*one, "securitytrack")->value();
                                                 press(*one, "BitBtn2");
                                             }});
        QCOMPARE(two->ui.messages, QStringList());
        QCOMPARE(one->ui.messages, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(showings, message.isEmpty() ? 1 : 2);
        QCOMPARE(this->trail(), trail);
        const Station &s = one->station();
        QCOMPARE(
            (QStringList{QString::number(s.Security), QString::number(s.NofScans), QString::number(s.CheckDuplicates),
                         datetimevalue::toDateTime(s.SyncTime).time().toString("HH:mm")}),
            followed);
        if (!message.isEmpty())
            QCOMPARE(shownAgain, s.Security);
    }

    // The settings are compared with what the dialog showed once the OK
    // holds the writer lock: a write that held it meanwhile is seen.
    void okWaitingForAnotherWriterSeesItsChange()
    {
        LongWriteElsewhere elsewhere(*kolv);
        const int showings = settings(*one, {[&] {
                                                 change(*one, "security +20");
                                                 kolv->holdWriteLock();
                                                 one->program().dm->setWriteWatcher(&elsewhere);
                                                 press(*one, "BitBtn1");
                                             },
                                             [&] {
                                                 one->program().dm->setWriteWatcher(nullptr);
                                                 press(*one, "BitBtn2");
                                             }});
        one->program().dm->setWriteWatcher(nullptr);
        QVERIFY(elsewhere.done);
        QCOMPARE(one->ui.messages, QStringList{"Die Einstellung 'Sicherheit' ist inzwischen 70 statt 60: sie wurde an "
                                               "einer anderen Station geändert.\nEs wurde nichts gespeichert; die "
                                               "Anzeige wird neu gelesen."});
        QCOMPARE(showings, 2);
        QCOMPARE(settingRows("PELVAR_SECURITY"), QStringList{"PELVAR_SECURITY|70"});
        QCOMPARE(trail(), QStringList());
    }

    // Each computer keeps its own port and port type across restarts; the
    // site's rows stay as they were, the default of a computer that has none.
    void eachComputerKeepsItsPort()
    {
        QCOMPARE(settings(*one, {[&] {
                     QComboBox *port = in<QComboBox>(*one, "Comcombo");
                     QCOMPARE(port->currentText(), QStringLiteral("COM1"));
                     port->setFocus(Qt::MouseFocusReason);
                     typeText(port, QStringLiteral("COM4"));
                     press(*one, "BitBtn1");
                 }}),
                 1);
        QCOMPARE(settings(*two, {[&] {
                     clickThroughWindow(in<QRadioButton>(*two, "SchnittstelleUSB"));
                     press(*two, "BitBtn1");
                 }}),
                 1);
        QCOMPARE(one->mainform().windowTitle(), QStringLiteral("Quorvel-Pelvar [Seriell-COM4]"));
        QCOMPARE(two->mainform().windowTitle(), QStringLiteral("Quorvel-Pelvar [USB-COM5]"));
        QCOMPARE(trail(), (QStringList{"Port (COMPORT): COM1 → COM4",
                                       "Port (COMPORT): COM1 → COM5; Schnittstelle (PORTTYPE): 1 → 0"}));
        QCOMPARE(settingRows("PELVAR_%PORT%"),
                 (QStringList{"PELVAR_COMPORT@STATION-1|COM4", "PELVAR_COMPORT@STATION-2|COM5", "PELVAR_COMPORT|COM1",
                              "PELVAR_PORTTYPE@STATION-2|0", "PELVAR_PORTTYPE|1"}));

        for (StationRig *station : {one.get(), two.get()}) {
            station->restartProgram();
            QVERIFY2(station->ok(), qPrintable(station->error()));
        }
        QCOMPARE(one->mainform().windowTitle(), QStringLiteral("Quorvel-Pelvar [Seriell-COM4]"));
        QCOMPARE(one->station().PortType, 1);
        QCOMPARE(two->mainform().windowTitle(), QStringLiteral("Quorvel-Pelvar [USB-COM5]"));
        QCOMPARE(two->station().PortType, 0);
        // A third computer starts on the site's port.
        StationRig three(*one);
        QVERIFY2(three.ok(), qPrintable(three.error()));
        QCOMPARE(three.mainform().windowTitle(), QStringLiteral("Quorvel-Pelvar [Seriell-COM1]"));
    }

    // An installation from before computers kept their own port: the
    // station starts on the site's port, shows it, and an OK that changes
    // nothing writes nothing.
    void siteWidePortOfAnOlderInstallation()
    {
        kolv->sql(QStringLiteral("update ini set wert='COM3' where schluessel='PELVAR_COMPORT'"));
        one->restartProgram();
        QVERIFY2(one->ok(), qPrintable(one->error()));
        QCOMPARE(one->station().ComPort, QStringLiteral("COM3"));
        QCOMPARE(one->mainform().windowTitle(), QStringLiteral("Quorvel-Pelvar [Seriell-COM3]"));
        const QStringList before = settingRows();
        QString shown;
        QCOMPARE(settings(*one, {[&] {
                     shown = in<QComboBox>(*one, "Comcombo")->currentText();
                     press(*one, "BitBtn1");
                 }}),
                 1);
        QCOMPARE(shown, QStringLiteral("COM3"));
        QCOMPARE(settingRows(), before);
        QCOMPARE(trail(), QStringList());
    }
};

QTEST_MAIN(TestSiteSettings)
#include "tst_sitesettings.moc"
