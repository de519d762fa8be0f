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
    const QTransform transform = painter->deviceTransform();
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

// A key's buffer, enough for the fixed fields and a few words of text; it
// grows for a longer text, up to the largest (beyond it, painted in place).
constexpr qsizetype KeyBytes = 1024;
constexpr qsizetype MostKeyBytes = 64 * 1024;

}  // namespace

const QByteArray *PartImages::keyOf(const QPainter *painter, QImage::Format format, size_t beneathHash,
                                    const WriteKey &writeKey)
{
    for (qsizetype bytes = KeyBytes; bytes <= MostKeyBytes; bytes *= 4) {
        m_key.resize(bytes);
        // data() first: it may give the buffer away from the hash's copy.
        char *begin = m_key.data();
        KeyWriter w(begin, begin + m_key.size());
        w.add(format);
        w.add(targetScale(painter));
        w.add(int(painter->renderHints()));
        w.add(beneathHash);
        writeKey(w, m_looks);
        if (!w.overflowed()) {
            m_key.resize(w.end() - begin);
            return &m_key;
        }
    }
    return nullptr;
}

namespace {

// Where RECT lies in the painter's target image, or an empty rect where it
// does not lie wholly inside it (or the target is scaled).
QRect placeInTarget(const QPainter *painter, const QRect &rect, const QImage &target)
{
    if (targetScale(painter) != 1)
        return {};
    // The device's transform, not the combined one: a widget's painter is
    // moved to the widget's place in its window's image besides.
    const QTransform transform = painter->deviceTransform();
    if (transform.type() > QTransform::TxTranslate)
        return {};
    const QRect place = rect.translated(int(transform.dx()), int(transform.dy()));
    return target.rect().contains(place) ? place : QRect();
}

size_t hashOf(const QImage &image, const QRect &place)
{
    const size_t bytes = size_t(place.width()) * size_t(image.depth() / 8);
    size_t hash = 0;
    for (int y = place.top(); y <= place.bottom(); ++y)
        hash = qHashBits(image.constScanLine(y) + size_t(place.left()) * size_t(image.depth() / 8), bytes, hash);
    return hash;
}

bool samePixels(const QImage &image, const QRect &place, const QImage &kept)
{
    if (kept.size() != place.size() || kept.format() != image.format())
        return false;
    const size_t bytes = size_t(place.width()) * size_t(image.depth() / 8);
    for (int y = 0; y < place.height(); ++y)
        if (std::memcmp(image.constScanLine(place.top() + y) + size_t(place.left()) * size_t(image.depth() / 8),
                        kept.constScanLine(y), bytes) != 0)
            return false;
    return true;
}

}  // namespace

void PartImages::paint(QPainter *painter, const QRect &rect, const WriteKey &writeKey, const Paint &paintPart,
                       Beneath beneath, const Paint &paintBeneath)
{
    const QImage::Format format = copyableTarget(painter);
    if (format == QImage::Format_Invalid || rect.isEmpty()) {
        paintPart(painter);
        return;
    }
    // What lies beneath, in the target itself (parents are painted first).
    const auto *target = static_cast<const QImage *>(painter->paintEngine()->paintDevice());
    QRect place;
    size_t beneathHash = 0;
    if (beneath == Beneath::Kept) {
        place = placeInTarget(painter, rect, *target);
        if (place.isEmpty() || target->depth() % 8 != 0) {
            paintPart(painter);
            return;
        }
        beneathHash = hashOf(*target, place);
    }
    const QByteArray *key = keyOf(painter, format, beneathHash, writeKey);
    if (!key) {
        paintPart(painter);
        return;
    }
    auto kept = m_images.constFind(*key);
    if (kept != m_images.constEnd() && beneath == Beneath::Kept && !samePixels(*target, place, kept->beneath))
        kept = m_images.constEnd();  // another beneath under the same hash: painted anew
    if (kept == m_images.constEnd()) {
        const qreal scale = targetScale(painter);
        Kept made;
        if (beneath == Beneath::Kept) {
            made.beneath = target->copy(place);
            made.image = made.beneath;
        } else {
            // Ignored: transparent, to see whether the part covers it all.
            made.image =
                QImage(rect.size() * scale, beneath == Beneath::Painted ? format : QImage::Format_ARGB32_Premultiplied);
            made.image.setDevicePixelRatio(scale);
            if (beneath == Beneath::Ignored)
                made.image.fill(Qt::transparent);
        }
        {
            QPainter into(&made.image);
            into.setRenderHints(painter->renderHints());
            into.setFont(painter->font());
            into.setPen(painter->pen());
            into.setLayoutDirection(painter->layoutDirection());
            into.translate(-rect.topLeft());
            if (beneath == Beneath::Painted)
                paintBeneath(&into);
            paintPart(&into);
        }
        // A part painted over what lies beneath is kept as it is.
        if (beneath == Beneath::Ignored) {
            if (everyPixelOpaque(made.image))
                made.image.convertTo(format);
            else
                made.image = QImage();
        }
        const qsizetype bytes = made.image.sizeInBytes() + made.beneath.sizeInBytes();
        // Dropped all at once: the parts in view are painted again at their
        // next paint. The numbers of the looks go with them, so the key is
        // written anew.
        if (m_bytes + bytes > m_capacity || m_looks.size() > LookNumbers::Most) {
            m_images.clear();
            m_bytes = 0;
            m_looks.clear();
            keyOf(painter, format, beneathHash, writeKey);
        }
        const auto replaced = m_images.constFind(m_key);
        if (replaced != m_images.constEnd())
            m_bytes -= replaced->image.sizeInBytes() + replaced->beneath.sizeInBytes();
        m_bytes += bytes;
        kept = m_images.insert(m_key, std::move(made));
    }
    if (kept->image.isNull())
        paintPart(painter);
    else
        painter->drawImage(rect.topLeft(), kept->image);
}

}  // namespace ui
