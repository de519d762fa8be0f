#include "ui/paintedimages.h"

#include <QPaintEngine>
#include <QPainter>
#include <QString>
#include <cmath>

namespace {

bool whole(qreal value)
{
    return value == std::floor(value);
}

}  // namespace

namespace ui {

QImage::Format copyableTarget(const QPainter *painter)
{
    const QPaintEngine *engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || painter->opacity() != 1.0 ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return QImage::Format_Invalid;
    const QTransform transform = painter->combinedTransform();
    if (transform.type() > QTransform::TxTranslate || !whole(transform.dx()) || !whole(transform.dy()))
        return QImage::Format_Invalid;
    const QPaintDevice *device = engine->paintDevice();
    if (!device || !whole(device->devicePixelRatio()))
        return QImage::Format_Invalid;
    // A window's backing store, and a pixmap's image (a widget's grab).
    return device->devType() == QInternal::Image ? static_cast<const QImage *>(device)->format()
                                                 : QImage::Format_Invalid;
}

qreal targetScale(const QPainter *painter)
{
    return painter->paintEngine()->paintDevice()->devicePixelRatio();
}

void KeyWriter::add(const QString &text)
{
    write(text.utf16(), size_t(text.size()) * sizeof(char16_t));
}

int LookNumbers::palette(const QPalette &palette)
{
    const auto known = m_paletteByCacheKey.constFind(palette.cacheKey());
    if (known != m_paletteByCacheKey.constEnd())
        return *known;
    int id = int(m_palettes.indexOf(palette));
    if (id < 0) {
        id = int(m_palettes.size());
        m_palettes.append(palette);
    }
    // Only a shortcut: a palette changed at every paint adds a key each time.
    if (m_paletteByCacheKey.size() >= Most)
        m_paletteByCacheKey.clear();
    m_paletteByCacheKey.insert(palette.cacheKey(), id);
    return id;
}

int LookNumbers::font(const QFont &font)
{
    int id = int(m_fonts.indexOf(font));
    if (id < 0) {
        id = int(m_fonts.size());
        m_fonts.append(font);
    }
    return id;
}

void LookNumbers::clear()
{
    m_palettes.clear();
    m_paletteByCacheKey.clear();
    m_fonts.clear();
}

namespace {

bool everyPixelOpaque(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return false;
    }
    return true;
}

// The most a key's fixed fields and its text take: a section's title is a
// few words (a longer one is painted in place).
constexpr qsizetype KeyBytes = 1024;

}  // namespace

const QByteArray *OpaqueImages::keyOf(const QPainter *painter, QImage::Format format, const WriteKey &writeKey)
{
    m_key.resize(KeyBytes);
    KeyWriter w(m_key.data(), m_key.constData() + m_key.size());
    w.add(format);
    w.add(targetScale(painter));
    w.add(int(painter->renderHints()));
    writeKey(w, m_looks);
    if (w.overflowed())
        return nullptr;
    m_key.resize(w.end() - m_key.constData());
    return &m_key;
}

void OpaqueImages::paint(QPainter *painter, const QRect &rect, const WriteKey &writeKey, const Paint &paintPart)
{
    const QImage::Format format = copyableTarget(painter);
    if (format == QImage::Format_Invalid || rect.isEmpty()) {
        paintPart(painter);
        return;
    }
    const QByteArray *key = keyOf(painter, format, writeKey);
    if (!key) {
        paintPart(painter);
        return;
    }
    auto kept = m_images.constFind(*key);
    if (kept == m_images.constEnd()) {
        const qreal scale = targetScale(painter);
        QImage image(rect.size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        {
            QPainter into(&image);
            into.setRenderHints(painter->renderHints());
            into.setFont(painter->font());
            into.setLayoutDirection(painter->layoutDirection());
            into.translate(-rect.topLeft());
            paintPart(&into);
        }
        if (everyPixelOpaque(image))
            image.convertTo(format);
        else
            image = QImage();
        // Dropped all at once: the parts in view are painted again at their
        // next paint. The numbers of the looks go with them, so the key is
        // written anew.
        if (m_bytes + image.sizeInBytes() > m_capacity || m_looks.size() > LookNumbers::Most) {
            m_images.clear();
            m_bytes = 0;
            m_looks.clear();
            keyOf(painter, format, writeKey);
        }
        m_bytes += image.sizeInBytes();
        kept = m_images.insert(m_key, std::move(image));
    }
    if (kept->isNull())
        paintPart(painter);
    else
        painter->drawImage(rect.topLeft(), *kept);
}

}  // namespace ui
