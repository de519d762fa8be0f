// What the system's serial-port list tells of one port, and the one function
// of the library that reads it (libquorvel-ports). That library links Qt
// SerialPort, which brings udev along; the station loads it only when it
// first looks for the module's USB bridge, after its window has painted, so
// that a start does not load them.
#pragma once

#include <QList>
#include <QString>
#include <cstdint>

struct SystemPort
{
    QString portName;        // "COM5" on Windows, "ttyUSB0" elsewhere
    QString systemLocation;  // "\\\\.\\COM5" on Windows, the device path "/dev/ttyUSB0" elsewhere
    QString description;     // "Prolific USB-to-Serial Comm Port"
    bool hasVendorId = false;
    uint16_t vendorId = 0;
    bool hasProductId = false;
    uint16_t productId = 0;
};

// The library's file name without prefix and suffix, as QLibrary takes it.
inline const QString systemPortsLibrary = QStringLiteral("quorvel-ports");

// Appends the ports present now, in the system's order. Both sides are built
// together, with the same compiler and Qt, so a QList may cross.
using ListSystemPorts = void (*)(QList<SystemPort> *ports);
inline constexpr const char *listSystemPortsName = "quorvelListSystemPorts";
