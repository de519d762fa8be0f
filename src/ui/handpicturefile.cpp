#include "ui/handpicturefile.h"

#include "ui/handpicturebox.h"

#include <QFile>
#include <QtEndian>

namespace ui {

namespace {

constexpr qint64 fileHeaderSize = 14;
constexpr qint64 infoHeaderSize = 40;  // BITMAPINFOHEADER, the smallest header with a palette we read

quint32 u32(const QByteArray &b, qint64 at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
qint32 s32(const QByteArray &b, qint64 at)
{
    return qFromLittleEndian<qint32>(b.constData() + at);
}
quint16 u16(const QByteArray &b, qint64 at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

HandPicture refused(const QString &why)
{
    return {QImage(), why};
}

}  // namespace

HandPicture readHandPicture(const QString &file)
{
    QFile f(file);
    if (!f.exists())
        return refused(QStringLiteral("fehlt"));
    if (!f.open(QIODevice::ReadOnly))
        return refused(QStringLiteral("nicht lesbar: %1").arg(f.errorString()));
    // The real picture is about 60 KB; reading more than a few times that
    // would only serve a file that is refused anyway.
    constexpr qint64 limit = 1 << 20;
    if (f.size() > limit)
        return refused(QStringLiteral("ist %1 Bytes groß, kein Handbild von 249 x 225 Pixeln").arg(f.size()));
    return handPictureFromBytes(f.readAll());
}

HandPicture handPictureFromBytes(const QByteArray &bytes)
{
    const qint64 size = bytes.size();
    if (size == 0)
        return refused(QStringLiteral("ist leer"));
    if (size < fileHeaderSize + infoHeaderSize || !bytes.startsWith("BM"))
        return refused(QStringLiteral("ist keine BMP-Datei"));
    const qint64 pixelsAt = u32(bytes, 10);
    const qint64 headerSize = u32(bytes, 14);
    if (headerSize < infoHeaderSize || fileHeaderSize + headerSize > size)
        return refused(QStringLiteral("hat einen unbekannten BMP-Kopf"));
    // 64-bit arithmetic: a height of -2^31 has no 32-bit magnitude.
    const qint64 width = s32(bytes, 18);
    const qint64 height = s32(bytes, 22);
    const qint64 rows = height < 0 ? -height : height;  // negative: stored top row first
    if (width != HandPictureBox::BoxWidth || rows != HandPictureBox::BoxHeight)
        return refused(QStringLiteral("ist %1 x %2 Pixel groß statt %3 x %4")
                           .arg(width)
                           .arg(height)
                           .arg(HandPictureBox::BoxWidth)
                           .arg(HandPictureBox::BoxHeight));
    // A colour table keeps every area one exact colour; deeper pictures
    // come from editors that smooth outlines, which a fill would leak through.
    const int bitsPerPixel = u16(bytes, 28);
    if (bitsPerPixel != 8 && bitsPerPixel != 4 && bitsPerPixel != 1)
        return refused(QStringLiteral("hat %1 Bit je Pixel statt 8 Bit mit 256 Farben").arg(bitsPerPixel));
    if (u32(bytes, 30) != 0)
        return refused(QStringLiteral("ist komprimiert gespeichert"));
    const qint64 announced = u32(bytes, 46);
    const qint64 colours = announced == 0 ? (qint64(1) << bitsPerPixel) : announced;
    const qint64 paletteAt = fileHeaderSize + headerSize;
    if (colours > (qint64(1) << bitsPerPixel) || paletteAt + 4 * colours > pixelsAt)
        return refused(QStringLiteral("hat eine ungültige Farbtabelle"));
    const qint64 stride = (width * bitsPerPixel + 31) / 32 * 4;
    const qint64 needed = pixelsAt + stride * rows;
    if (needed > size)
        return refused(QStringLiteral("ist abgeschnitten (%1 von %2 Bytes)").arg(size).arg(needed));

    QImage decoded;
    if (!decoded.loadFromData(bytes, "BMP") || decoded.width() != width || decoded.height() != rows)
        return refused(QStringLiteral("kann nicht gelesen werden"));
    return {decoded.convertToFormat(QImage::Format_RGB32), QString()};
}

}  // namespace ui
