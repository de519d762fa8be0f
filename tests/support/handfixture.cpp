/*
 * Paints ten filled finger rectangles with black outlines on a grey picture and writes the picture
 * and the region file. For each finger, in order, the region file gets left, top, right and bottom
 * as 32-bit little-endian integers, so it holds 160 bytes.
 */
#include "tests/support/handfixture.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QtEndian>
#include <cstdint>

void writeHandFiles(const QString &dir)
{
    QImage picture(249, 225, QImage::Format_RGB32);
    picture.fill(QColor(200, 200, 200));
    QByteArray regions;
    QPainter painter(&picture);
    for (int n = 1; n <= 10; ++n) {
        const QRect area(24 * n - 20, 40, 20, 100);
        painter.setPen(Qt::black);
        painter.setBrush(HandSkin);
        painter.drawRect(area.adjusted(0, 0, -1, -1));
        // Right and bottom are stored one past the last pixel. For finger 3 that gives left 52,
        // top 40, right 72 and bottom 140, while the outline is drawn up to x 71 and y 139.
        for (int32_t v : {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()}) {
            char le[4];
            qToLittleEndian<int32_t>(v, le);
            regions.append(le, 4);
        }
    }
    painter.end();
    // 8 bits with a colour table, as the real picture: the station refuses others.
    picture.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither)
        .save(dir + "hands_small_256.bmp", "BMP");
    QFile file(dir + "finger.bin");
    if (file.open(QIODevice::WriteOnly))
        file.write(regions);
}
