// Fingers for the matcher's tests: captures of the simulator's virtual
// fingers, read in the compact layout as the station reads stored templates,
// and templates in that layout built by hand.
#pragma once

#include "match/minutiaelayout.h"
#include "match/preparedfinger.h"
#include "match/storedtemplate.h"
#include "sim/vexilmodsim.h"

#include <QByteArray>
#include <QTest>
#include <cmath>
#include <vector>

namespace simfingers {

// The simulator reset to a fixed random sequence and opened, no finger delay,
// every placement taken whatever its quality.
inline bool open(int dataFormat = 0)
{
    qputenv("VEXILMOD_FINGER_DELAY_MS", "0");
    return VXMSimCommand("RESET") && VXMComOpen("COM3") && VXMInit(uint8_t(dataFormat), 60, 0, 0);
}

inline QByteArray capture(const QByteArray &finger, int dataFormat = 0, int quality = -1)
{
    VXMInit(uint8_t(dataFormat), 60, 0, 0);
    VXMSimCommand(("FINGER " + finger).constData());
    if (quality >= 0)
        VXMSimCommand(("PLACE " + QByteArray::number(quality) + " 255").constData());
    if (!VXMScanFinger(1))
        return {};
    QByteArray t(VXM_TEMPLATE_SIZE, '\0');
    int32_t length = VXM_TEMPLATE_SIZE;
    if (!VXMGetTemplate(&length, reinterpret_cast<uint8_t *>(t.data())))
        return {};
    t.truncate(length);
    return t;
}

// The simulator's conversion, as the station reaches it through ModuleLibrary.
inline bool convert(int dataFormat, const QByteArray &in, QByteArray *out)
{
    out->resize(VXM_TEMPLATE_SIZE);
    int32_t length = VXM_TEMPLATE_SIZE;
    const bool ok = VXMConvertTemplate(reinterpret_cast<const uint8_t *>(in.constData()), int32_t(in.size()),
                                       uint8_t(dataFormat), reinterpret_cast<uint8_t *>(out->data()), &length);
    out->truncate(ok ? length : 0);
    return ok;
}

inline match::PreparedFinger prepared(const QByteArray &t, int dataFormat = 0)
{
    match::ReadTemplate read = match::readTemplate(dataFormat, t, convert);
    if (read.status != match::ReadStatus::Read)
        qWarning("template of format %d not read", dataFormat);
    return std::move(read.finger);
}

inline match::PreparedFinger finger(const QByteArray &id, int dataFormat = 0, int quality = -1)
{
    return prepared(capture(id, dataFormat, quality), dataFormat);
}

inline std::vector<match::Minutia> minutiae(const QByteArray &compact)
{
    std::vector<match::Minutia> m;
    match::decodeLayout(reinterpret_cast<const uint8_t *>(compact.constData()), int(compact.size()), m);
    return m;
}

// A format-0 template in the compact layout, written here from the layout's
// description: X, Y, then type in bits 7-6 and direction in bits 5-0.
inline QByteArray compact(const std::vector<match::Minutia> &minutiae, int length = match::kFormat0Length)
{
    QByteArray t(length, '\0');
    t[9] = char(80);
    t[10] = char(minutiae.size());
    for (size_t i = 0; i < minutiae.size(); ++i) {
        const match::Minutia &m = minutiae[i];
        t[int(11 + 3 * i)] = char(m.x);
        t[int(12 + 3 * i)] = char(m.y);
        t[int(13 + 3 * i)] = char(uint8_t(m.type) << 6 | (m.angle & 63));
    }
    return t;
}

// The finger turned counter-clockwise as the image is seen by the angle
// about the centre of its minutiae, then shifted (0.1 mm); minutiae leaving
// the layout's range are lost, as they would be off the sensor.
inline std::vector<match::Minutia> moved(const std::vector<match::Minutia> &in, double degrees, double shiftX,
                                         double shiftY)
{
    double cx = 0, cy = 0;
    for (const match::Minutia &m : in) {
        cx += m.x;
        cy += m.y;
    }
    cx /= double(in.size());
    cy /= double(in.size());
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    std::vector<match::Minutia> out;
    for (const match::Minutia &m : in) {
        // Y runs downwards, so a turn that looks counter-clockwise is clockwise in the axes.
        const double x = cx + c * (m.x - cx) + s * (m.y - cy) + shiftX;
        const double y = cy - s * (m.x - cx) + c * (m.y - cy) + shiftY;
        if (x < 0 || y < 0 || x > 255 || y > 255)
            continue;
        match::Minutia t = m;
        t.x = uint8_t(std::lround(x));
        t.y = uint8_t(std::lround(y));
        t.angle = uint8_t(int(std::lround(m.angle + degrees * 64 / 360)) & 63);
        out.push_back(t);
    }
    return out;
}

}  // namespace simfingers
