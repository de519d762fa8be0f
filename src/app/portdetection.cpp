/*
 * Turns the system's serial ports into device records, picks the module's bridge from them, and
 * builds the main window's title from the result. enumerateSerialPorts loads the port library,
 * resolves its listing function and passes the ports through serialDevicesOf. SerialPorts keeps
 * one listing per run together with the reason its last listing failed. UpdatePortCaption searches
 * only in USB mode, writes the found port into station.ComPort and reports a missing module
 * through station.prompts.
 */
#include "app/portdetection.h"

#include "module/station.h"
#include "ui/operatorui.h"

#include <QDir>
#include <QLibrary>
#include <QtDebug>

PortRule app::defaultPortRule()
{
#ifdef Q_OS_WIN
    return PortRule::FriendlyName;
#else
    return PortRule::UsbVendor;
#endif
}

namespace {

// The COM number of a bridge's friendly name, or 0. The number must be written
// as the device registry writes it: 1 to 256, no sign, no leading zero.
int bridgeComNumber(const QString &friendlyName)
{
    static const QString prefix = QStringLiteral("Prolific USB-to-Serial Comm Port (COM");
    if (!friendlyName.startsWith(prefix) || !friendlyName.endsWith(QLatin1Char(')')))
        return 0;
    // The text between the prefix and the closing parenthesis, e.g. "5" from "Prolific
    // USB-to-Serial Comm Port (COM5)".
    const QStringView digits = QStringView(friendlyName).mid(prefix.size(), friendlyName.size() - prefix.size() - 1);
    // "COM05" is refused by its leading zero and "COM1000" by its length.
    if (digits.isEmpty() || digits.size() > 3 || digits.front() == QLatin1Char('0'))
        return 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    const int n = digits.toInt();
    // Three digits can still be too large: "COM300" gives 0.
    return n >= 1 && n <= 256 ? n : 0;
}

}  // namespace

QString app::FindModulePort(const QList<SerialDevice> &devices, PortRule rule)
{
    // The first matching device wins; any later bridge is ignored.
    for (const SerialDevice &device : devices) {
        // The port name is rebuilt from the friendly name, so device.portName is not used under
        // this rule.
        if (rule == PortRule::FriendlyName) {
            const int n = bridgeComNumber(device.friendlyName);
            if (n > 0)
                return QStringLiteral("COM") + QString::number(n);
        } else if (device.hasUsbIds && device.vendorId == moduleBridgeVendorId && !device.portName.isEmpty()) {
            return device.portName;
        }
    }
    return QString();
}

PortSystem app::currentPortSystem()
{
#ifdef Q_OS_WIN
    return PortSystem::Windows;
#else
    return PortSystem::Unix;
#endif
}

QList<SerialDevice> app::serialDevicesOf(const QList<SystemPort> &ports, PortSystem system)
{
    QList<SerialDevice> devices;
    for (const SystemPort &port : ports) {
        SerialDevice d;
        if (system == PortSystem::Windows) {
            // The registry's friendly name of a port device is its description
            // followed by the port in parentheses.
            d.friendlyName = port.description + QStringLiteral(" (") + port.portName + QLatin1Char(')');
            d.portName = port.portName;
        } else {
            d.friendlyName = port.description;
            d.portName = port.systemLocation;
        }
        d.hasUsbIds = port.hasVendorId;
        // An id the system does not report reads as 0.
        d.vendorId = port.hasVendorId ? port.vendorId : 0;
        d.productId = port.hasProductId ? port.productId : 0;
        devices << d;
    }
    return devices;
}

QList<SerialDevice> app::enumerateSerialPorts(const QString &libraryDir, QString *failure)
{
    // Stays loaded once loaded (QLibrary unloads only when told to).
    QLibrary library(QDir(libraryDir).filePath(systemPortsLibrary));
    const auto list = reinterpret_cast<ListSystemPorts>(library.resolve(listSystemPortsName));
    if (!list) {
        const QString why =
            QStringLiteral("Die Liste der seriellen Anschlüsse kann nicht gelesen werden: ") + library.errorString();
        qWarning().noquote() << why;
        if (failure)
            *failure = why;
        return {};
    }
    QList<SystemPort> ports;
    list(&ports);
    return app::serialDevicesOf(ports);
}

SerialPorts::SerialPorts(Enumerate enumerate) : m_enumerate(std::move(enumerate)) {}

const QList<SerialDevice> &SerialPorts::listed()
{
    // A failed listing leaves an empty list, not an empty optional, so listed() does not retry;
    // only relisted() lists again.
    if (!m_devices)
        relisted();
    return *m_devices;
}

const QList<SerialDevice> &SerialPorts::relisted()
{
    // Cleared first, so that a successful listing leaves no reason from an earlier one.
    m_failure.clear();
    m_devices = m_enumerate(&m_failure);
    return *m_devices;
}

QStringList SerialPorts::portNames()
{
    QStringList names;
    for (const SerialDevice &device : listed())
        names << device.portName;
    return names;
}

QString app::UpdatePortCaption(Station &station, const QList<SerialDevice> &devices, PortRule rule)
{
    // Both overloads share one search; the list is copied only when USB mode asks for it.
    return app::UpdatePortCaption(
        station, [&devices] { return devices; }, rule);
}

QString app::UpdatePortCaption(Station &station, const std::function<QList<SerialDevice>()> &devices, PortRule rule,
                               const std::function<QString()> &listingFailure)
{
    QString title;
    // A nonzero PortType is serial mode: ComPort stays as configured and devices() is never
    // called.
    if (station.PortType != 0) {
        title = QStringLiteral("Quorvel-Pelvar [Seriell-");
    } else {
        // Overwritten even when nothing is found, so the stored port does not survive a failed
        // search.
        station.ComPort = app::FindModulePort(devices(), rule);
        if (!station.ComPort.isEmpty()) {
            title = QStringLiteral("Quorvel-Pelvar [USB-");
        } else {
            // Without prompts only the title reports the missing module.
            if (station.prompts) {
                QString text = QStringLiteral("Pelvar-Modul nicht gefunden !!");
                if (const QString why = listingFailure ? listingFailure() : QString(); !why.isEmpty())
                    text += QStringLiteral("\n\n") + why;
                station.prompts->message(text);
            }
            title = QStringLiteral("Quorvel-Pelvar [USB-nicht gefunden");
        }
    }
    // E.g. "Quorvel-Pelvar [USB-COM5]"; with no bridge ComPort is empty and the title ends
    // "[USB-nicht gefunden]".
    return title + station.ComPort + QLatin1Char(']');
}
