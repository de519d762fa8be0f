/*
 * Appends one SystemPort per serial port the system reports, copying each port's names,
 * description and vendor and product identifiers with their presence flags.
 */
#include "ports/systemport.h"

#include <QSerialPortInfo>

// extern "C" keeps the symbol unmangled, so resolving it by listSystemPortsName through QLibrary
// finds this function.
extern "C" Q_DECL_EXPORT void quorvelListSystemPorts(QList<SystemPort> *ports)
{
    // Checked against the type the station calls it by.
    [[maybe_unused]] constexpr ListSystemPorts self = &quorvelListSystemPorts;
    const auto available = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : available) {
        SystemPort port;
        port.portName = info.portName();
        port.systemLocation = info.systemLocation();
        port.description = info.description();
        port.hasVendorId = info.hasVendorIdentifier();
        port.vendorId = info.vendorIdentifier();
        port.hasProductId = info.hasProductIdentifier();
        port.productId = info.productIdentifier();
        *ports << port;
    }
}
