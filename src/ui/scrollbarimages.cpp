/*
 * Draws a scroll bar from a kept image when the painter's target can be copied into. A byte key is
 * built from the widget, the style, the target's format and scale, the option's fields and the
 * render hints, then looked up in a hash of images. A missing entry is painted once into a
 * transparent ARGB image. It is kept, converted to the target's format, only where every pixel
 * came out opaque; otherwise it is kept null, so later paints with that key draw in place. The
 * whole cache is cleared when a new image would pass its capacity.
 */
#include "ui/scrollbarimages.h"

#include "ui/paintedimages.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>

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

}  // namespace

namespace ui {

void ScrollBarImages::paint(const QStyle *base, const QStyleOptionSlider &option, QPainter *painter,
                            const QWidget *widget)
{
    const QImage::Format format = copyableTarget(painter);
    if (format == QImage::Format_Invalid || option.rect.isEmpty()) {
        base->drawComplexControl(QStyle::CC_ScrollBar, &option, painter, widget);
        return;
    }
    const qreal scale = targetScale(painter);
    m_key.resize(256);
    KeyWriter w(m_key.data());
    w.add(widget);
    w.add(base);
    w.add(format);
    w.add(scale);
    w.add(option.rect.size());
    w.add(int(option.state));
    w.add(option.direction);
    w.add(option.palette.cacheKey());
    w.add(option.palette.currentColorGroup());
    w.add(int(option.subControls));
    w.add(int(option.activeSubControls));
    w.add(option.orientation);
    w.add(option.minimum);
    w.add(option.maximum);
    w.add(option.sliderPosition);
    w.add(option.sliderValue);
    w.add(option.singleStep);
    w.add(option.pageStep);
    w.add(option.upsideDown);
    w.add(int(painter->renderHints()));
    m_key.resize(w.end() - m_key.constData());

    auto kept = m_images.constFind(m_key);
    if (kept == m_images.constEnd()) {
        QImage image(option.rect.size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        // The transparent start means any pixel the style leaves untouched keeps an alpha below
        // 255, and that stops the image from being kept.
        image.fill(Qt::transparent);
        {
            QPainter into(&image);
            into.setRenderHints(painter->renderHints());
            into.translate(-option.rect.topLeft());
            base->drawComplexControl(QStyle::CC_ScrollBar, &option, &into, widget);
        }
        if (everyPixelOpaque(image))
            image.convertTo(format);
        else
            image = QImage();
        // Dropped all at once: the scroll bars in view are painted again at
        // their next paint.
        if (m_bytes + image.sizeInBytes() > CapacityBytes) {
            m_images.clear();
            m_bytes = 0;
        }
        m_bytes += image.sizeInBytes();
        kept = m_images.insert(m_key, std::move(image));
    }
    // A null entry still counts as found, so that key goes straight to the style each time instead
    // of being painted into a new image again.
    if (kept->isNull())
        base->drawComplexControl(QStyle::CC_ScrollBar, &option, painter, widget);
    else
        painter->drawImage(option.rect.topLeft(), *kept);
}

}  // namespace ui
