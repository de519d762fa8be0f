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
    const qsizetype bytes = text.size() * qsizetype(sizeof(char16_t));
    std::memcpy(m_at, text.utf16(), size_t(bytes));
    m_at += bytes;
}

}  // namespace ui
