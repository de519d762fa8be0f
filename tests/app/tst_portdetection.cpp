// Recognising the module's bridge among the serial ports, and the window title.
#include "app/portdetection.h"
#include "module/station.h"
#include "tests/support/loadedlibraries.h"
#include "tests/support/scriptedoperatorui.h"

#include <QDir>
#include <QSerialPortInfo>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(PortRule)
Q_DECLARE_METATYPE(PortSystem)

namespace {

SerialDevice named(const QString &friendlyName, const QString &port = QString())
{
    SerialDevice d;
    d.friendlyName = friendlyName;
    d.portName = port;
    return d;
}

SerialDevice usb(uint16_t vendor, uint16_t product, const QString &path)
{
    SerialDevice d;
    d.friendlyName = QStringLiteral("USB-Serial Controller");
    d.portName = path;
    d.hasUsbIds = true;
    d.vendorId = vendor;
    d.productId = product;
    return d;
}

SystemPort port(const QString &name, const QString &location, const QString &description, int vendor = -1,
                int product = -1)
{
    SystemPort p;
    p.portName = name;
    p.systemLocation = location;
    p.description = description;
    p.hasVendorId = vendor >= 0;
    p.vendorId = uint16_t(vendor >= 0 ? vendor : 0x067B);  // a stale value where there is none
    p.hasProductId = product >= 0;
    p.productId = uint16_t(product >= 0 ? product : 0x2303);
    return p;
}

// A device record as "friendly name | port | vendor:product", or "no ids".
QString record(const SerialDevice &d)
{
    const QString ids =
        d.hasUsbIds
            ? QString("%1:%2").arg(d.vendorId, 4, 16, QLatin1Char('0')).arg(d.productId, 4, 16, QLatin1Char('0'))
            : QString("no ids %1:%2").arg(d.vendorId).arg(d.productId);
    return d.friendlyName + " | " + d.portName + " | " + ids;
}

QString bridge(const QString &number)
{
    return QStringLiteral("Prolific USB-to-Serial Comm Port (COM") + number + QLatin1Char(')');
}

}  // namespace

class TestPortDetection : public QObject
{
    Q_OBJECT

private slots:
    void findModulePort_data()
    {
        QTest::addColumn<QList<SerialDevice>>("devices");
        QTest::addColumn<PortRule>("rule");
        QTest::addColumn<QString>("port");

        const PortRule win = PortRule::FriendlyName;
        const PortRule lin = PortRule::UsbVendor;
        QTest::newRow("COM12") << QList<SerialDevice>{named(bridge("12"), "COM12")} << win << "COM12";
        QTest::newRow("COM1, lowest") << QList<SerialDevice>{named(bridge("1"))} << win << "COM1";
        QTest::newRow("COM256, highest") << QList<SerialDevice>{named(bridge("256"))} << win << "COM256";
        QTest::newRow("COM257") << QList<SerialDevice>{named(bridge("257"))} << win << "";
        QTest::newRow("COM0") << QList<SerialDevice>{named(bridge("0"))} << win << "";
        QTest::newRow("COM05, leading zero") << QList<SerialDevice>{named(bridge("05"))} << win << "";
        QTest::newRow("COM+5, sign") << QList<SerialDevice>{named(bridge("+5"))} << win << "";
        QTest::newRow("other letter case")
            << QList<SerialDevice>{named(QStringLiteral("Prolific USB-to-serial Comm Port (COM5)"))} << win << "";
        QTest::newRow("trailing text") << QList<SerialDevice>{named(bridge("5") + QLatin1Char(' '))} << win << "";
        QTest::newRow("leading text") << QList<SerialDevice>{named(QLatin1Char(' ') + bridge("5"))} << win << "";
        QTest::newRow("other device, then bridge")
            << QList<SerialDevice>{named(QStringLiteral("Kommunikationsanschluss (COM1)")), named(bridge("7"))} << win
            << "COM7";
        QTest::newRow("first of two bridges")
            << QList<SerialDevice>{named(bridge("9")), named(bridge("4"))} << win << "COM9";
        QTest::newRow("none") << QList<SerialDevice>{} << win << "";
        // The Windows rule does not look at USB ids, nor the Linux rule at names.
        QTest::newRow("vendor id under the name rule")
            << QList<SerialDevice>{usb(0x067B, 0x2303, "/dev/ttyUSB0")} << win << "";
        QTest::newRow("name under the vendor rule") << QList<SerialDevice>{named(bridge("5"), "COM5")} << lin << "";

        QTest::newRow("Prolific vendor") << QList<SerialDevice>{usb(0x067B, 0x2303, "/dev/ttyUSB0")} << lin
                                         << "/dev/ttyUSB0";
        QTest::newRow("other vendor, then Prolific")
            << QList<SerialDevice>{usb(0x0403, 0x6001, "/dev/ttyUSB0"), usb(0x067B, 0x23A3, "/dev/ttyUSB1")} << lin
            << "/dev/ttyUSB1";
        QTest::newRow("first of two Prolific")
            << QList<SerialDevice>{usb(0x067B, 0x2303, "/dev/ttyUSB2"), usb(0x067B, 0x2303, "/dev/ttyUSB1")} << lin
            << "/dev/ttyUSB2";
        SerialDevice unknownIds = usb(0x067B, 0x2303, "/dev/ttyS0");
        unknownIds.hasUsbIds = false;  // a built-in port reports no ids; 0x067B is then just a stale value
        QTest::newRow("ids not known") << QList<SerialDevice>{unknownIds} << lin << "";
    }

    void findModulePort()
    {
        QFETCH(QList<SerialDevice>, devices);
        QFETCH(PortRule, rule);
        QFETCH(QString, port);
        QCOMPARE(app::FindModulePort(devices, rule), port);
    }

    // The system's port list becomes the station's device records: on Linux
    // a port is opened by its device path, on Windows by its COM name, whose
    // friendly name carries it in parentheses. USB ids count only where the
    // system reports them. The bridge is then found by each system's rule.
    void devicesFromTheSystemsPortList_data()
    {
        QTest::addColumn<QList<SystemPort>>("ports");
        QTest::addColumn<PortSystem>("system");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QString>("modulePort");
        const PortSystem win = PortSystem::Windows;
        const PortSystem lin = PortSystem::Unix;
        QTest::newRow("Linux, Prolific bridge")
            << QList<SystemPort>{port("ttyUSB0", "/dev/ttyUSB0", "USB-Serial Controller", 0x067B, 0x2303)} << lin
            << QStringList{"USB-Serial Controller | /dev/ttyUSB0 | 067b:2303"} << "/dev/ttyUSB0";
        QTest::newRow("Linux, built-in port, then the bridge")
            << QList<SystemPort>{port("ttyS0", "/dev/ttyS0", ""),
                                 port("ttyUSB1", "/dev/ttyUSB1", "USB-Serial Controller D", 0x067B, 0x23A3)}
            << lin << QStringList{" | /dev/ttyS0 | no ids 0:0", "USB-Serial Controller D | /dev/ttyUSB1 | 067b:23a3"}
            << "/dev/ttyUSB1";
        QTest::newRow("Linux, other vendor")
            << QList<SystemPort>{port("ttyUSB0", "/dev/ttyUSB0", "FT232R USB UART", 0x0403, 0x6001)} << lin
            << QStringList{"FT232R USB UART | /dev/ttyUSB0 | 0403:6001"} << "";
        QTest::newRow("Linux, vendor without product")
            << QList<SystemPort>{port("ttyACM0", "/dev/ttyACM0", "Modem", 0x067B)} << lin
            << QStringList{"Modem | /dev/ttyACM0 | 067b:0000"} << "/dev/ttyACM0";
        QTest::newRow("Windows, Prolific bridge")
            << QList<SystemPort>{port("COM5", "\\\\.\\COM5", "Prolific USB-to-Serial Comm Port", 0x067B, 0x2303)} << win
            << QStringList{"Prolific USB-to-Serial Comm Port (COM5) | COM5 | 067b:2303"} << "COM5";
        QTest::newRow("Windows, built-in port, then the bridge")
            << QList<SystemPort>{port("COM1", "\\\\.\\COM1", "Kommunikationsanschluss"),
                                 port("COM12", "\\\\.\\COM12", "Prolific USB-to-Serial Comm Port", 0x067B, 0x2303)}
            << win
            << QStringList{"Kommunikationsanschluss (COM1) | COM1 | no ids 0:0",
                           "Prolific USB-to-Serial Comm Port (COM12) | COM12 | 067b:2303"}
            << "COM12";
        QTest::newRow("none") << QList<SystemPort>{} << win << QStringList() << "";
    }

    void devicesFromTheSystemsPortList()
    {
        QFETCH(QList<SystemPort>, ports);
        QFETCH(PortSystem, system);
        QFETCH(QStringList, records);
        QFETCH(QString, modulePort);
        const QList<SerialDevice> devices = app::serialDevicesOf(ports, system);
        QStringList seen;
        for (const SerialDevice &d : devices)
            seen << record(d);
        QCOMPARE(seen, records);
        const PortRule rule = system == PortSystem::Windows ? PortRule::FriendlyName : PortRule::UsbVendor;
        QCOMPARE(app::FindModulePort(devices, rule), modulePort);
        // What the settings dialog offers to open.
        SerialPorts listing([&](QString *) { return devices; });
        QStringList names;
        for (const SystemPort &p : ports)
            names << (system == PortSystem::Windows ? p.portName : p.systemLocation);
        QCOMPARE(listing.portNames(), names);
    }

    void updatePortCaption_data()
    {
        QTest::addColumn<int>("portType");
        QTest::addColumn<QList<SerialDevice>>("devices");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("comPort");
        QTest::addColumn<QStringList>("messages");
        // Why the ports could not be listed at all, when that was so.
        QTest::addColumn<QString>("listingFailure");

        const QList<SerialDevice> com5{named(bridge("5"))};
        QTest::newRow("USB, bridge found") << 0 << com5 << "Quorvel-Pelvar [USB-COM5]"
                                           << "COM5" << QStringList() << "";
        QTest::newRow("USB, no bridge") << 0 << QList<SerialDevice>{} << "Quorvel-Pelvar [USB-nicht gefunden]"
                                        << "" << QStringList{QStringLiteral("Pelvar-Modul nicht gefunden !!")} << "";
        // A broken installation is not taken for an unplugged module.
        QTest::newRow("USB, ports not listed")
            << 0 << QList<SerialDevice>{} << "Quorvel-Pelvar [USB-nicht gefunden]"
            << "" << QStringList{QStringLiteral("Pelvar-Modul nicht gefunden !!\n\nDie Liste … fehlt")}
            << "Die Liste … fehlt";
        // Serial mode never searches: the configured port stands even with a bridge present.
        QTest::newRow("serial") << 1 << com5 << "Quorvel-Pelvar [Seriell-COM1]"
                                << "COM1" << QStringList() << "";
        QTest::newRow("serial, any non-zero type") << -3 << QList<SerialDevice>{} << "Quorvel-Pelvar [Seriell-COM1]"
                                                   << "COM1" << QStringList() << "";
    }

    void updatePortCaption()
    {
        QFETCH(int, portType);
        QFETCH(QList<SerialDevice>, devices);
        QFETCH(QString, title);
        QFETCH(QString, comPort);
        QFETCH(QStringList, messages);
        QFETCH(QString, listingFailure);

        ScriptedOperatorUi ui;
        Station station;
        station.prompts = &ui;
        station.PortType = portType;
        station.ComPort = QStringLiteral("COM1");
        QCOMPARE(app::UpdatePortCaption(
                     station, [&] { return devices; }, PortRule::FriendlyName, [&] { return listingFailure; }),
                 title);
        QCOMPARE(station.ComPort, comPort);
        QCOMPARE(ui.messages, messages);
    }

    // Listing the ports opens a file per possible device: serial mode lists
    // nothing, and the settings dialog reuses the start-up's listing, while a
    // search after the dialog lists again for a bridge plugged in since.
    void portsAreListedOnlyWhereNeeded()
    {
        int listings = 0;
        QList<SerialDevice> present{named(bridge("5"), "COM5"), named("Kommunikationsanschluss", "COM1")};
        QString unreadable;
        SerialPorts ports([&](QString *failure) {
            ++listings;
            // As the port library's listing: said only when it fails.
            if (!unreadable.isEmpty())
                *failure = unreadable;
            return unreadable.isEmpty() ? present : QList<SerialDevice>{};
        });
        ScriptedOperatorUi ui;
        Station station;
        station.prompts = &ui;
        station.PortType = 1;
        station.ComPort = QStringLiteral("COM1");
        const auto listed = [&] { return ports.listed(); };
        QCOMPARE(app::UpdatePortCaption(station, listed, PortRule::FriendlyName),
                 QString("Quorvel-Pelvar [Seriell-COM1]"));
        QCOMPARE(listings, 0);

        station.PortType = 0;
        QCOMPARE(app::UpdatePortCaption(station, listed, PortRule::FriendlyName), QString("Quorvel-Pelvar [USB-COM5]"));
        QCOMPARE(ports.portNames(), QStringList({"COM5", "COM1"}));
        QCOMPARE(listings, 1);

        present = {named(bridge("9"), "COM9")};
        QCOMPARE(app::UpdatePortCaption(
                     station, [&] { return ports.relisted(); }, PortRule::FriendlyName),
                 QString("Quorvel-Pelvar [USB-COM9]"));
        QCOMPARE(listings, 2);
        QCOMPARE(ui.messages, QStringList());

        // A listing that fails says why until one that works replaces it.
        unreadable = QStringLiteral("kaputt");
        QVERIFY(ports.relisted().isEmpty());
        QCOMPARE(ports.failure(), unreadable);
        QCOMPARE(ports.portNames(), QStringList());
        unreadable.clear();
        QCOMPARE(ports.relisted().size(), 1);
        QCOMPARE(ports.failure(), QString());
    }

    // The list comes from the port library in the folder named, the one the
    // module library lies in, loaded at the first listing: the system's
    // ports, in its order. Without the library the list is empty, and the
    // log and the reason handed out say why, naming the file.
    void readByThePortLibrary()
    {
        QTemporaryDir elsewhere;
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("Die Liste der seriellen Anschlüsse kann nicht gelesen werden:.*"
                                                "quorvel-ports"));
        QString failure;
        QCOMPARE(app::enumerateSerialPorts(elsewhere.path(), &failure).size(), 0);
        QVERIFY2(failure.startsWith("Die Liste der seriellen Anschlüsse kann nicht gelesen werden: ") &&
                     failure.contains(QDir(elsewhere.path()).filePath("libquorvel-ports")),
                 qPrintable(failure));

        const QString binDir = qEnvironmentVariable("STATION_BIN_DIR");
        QVERIFY(!binDir.isEmpty());
        QVERIFY(!libraryLoaded("libquorvel-ports"));
        const QList<SerialDevice> listed = app::enumerateSerialPorts(binDir);
        QVERIFY(libraryLoaded("libquorvel-ports"));
        QStringList names, expected;
        for (const SerialDevice &device : listed)
            names << device.portName;
        for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
            expected << info.systemLocation();
        QCOMPARE(names, expected);
    }
};

QTEST_GUILESS_MAIN(TestPortDetection)
#include "tst_portdetection.moc"
