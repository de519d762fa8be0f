// hands_small_256.bmp, read and checked once: the finger regions of
// finger.bin are in its pixels and the fills rely on its plain one-coloured
// areas, so only an uncompressed picture with a colour table (8 bits, or
// fewer for fewer colours) of exactly the box's size is used. The header is checked before anything is decoded, so that
// a damaged file can neither make the decoder allocate what it announces nor leave rows undefined.
#pragma once

#include <QImage>
#include <QString>

namespace ui {

struct HandPicture
{
    QImage image;     // 249 x 225, RGB32; null when the file cannot be used
    QString problem;  // why not, in German; empty when it can

    bool usable() const { return problem.isEmpty(); }
};

HandPicture readHandPicture(const QString &file);
HandPicture handPictureFromBytes(const QByteArray &bytes);

}  // namespace ui
