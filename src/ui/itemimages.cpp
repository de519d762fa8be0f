#include "ui/itemimages.h"

#include <QAbstractItemView>
#include <QListView>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <cmath>

namespace {

bool opaque(const QBrush &brush)
{
    return brush.style() == Qt::SolidPattern && brush.color().alpha() == 255;
}

bool whole(qreal value)
{
    return value == std::floor(value);
}

// The pixel format the painter draws into, or Invalid where items are painted
// in place: another engine, a transformation beyond whole-pixel moves (a
// whole scale of the device apart), a translucent or composing painter.
QImage::Format targetFormat(const QPainter *painter)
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

template <class T>
void add(QByteArray &key, const T &value)
{
    key.append(reinterpret_cast<const char *>(&value), sizeof value);
}

// Everything the style and the delegate paint an item from, beside the view.
QByteArray keyOf(const QStyleOptionViewItem &item, const QPainter *painter, QImage::Format format, qreal scale,
                 const QColor &background)
{
    QByteArray key;
    key.reserve(160 + item.text.size() * 2);
    add(key, item.widget);
    add(key, item.widget->style());
    add(key, format);
    add(key, scale);
    add(key, background.rgba());
    add(key, item.rect.size());
    add(key, int(item.state));
    add(key, int(item.features));
    add(key, item.checkState);
    add(key, int(item.displayAlignment));
    add(key, int(item.decorationAlignment));
    add(key, item.decorationPosition);
    add(key, item.decorationSize);
    add(key, item.textElideMode);
    add(key, item.direction);
    add(key, item.viewItemPosition);
    add(key, item.showDecorationSelected);
    add(key, item.palette.cacheKey());
    add(key, item.icon.cacheKey());
    add(key, item.backgroundBrush.style());
    add(key, item.backgroundBrush.color().rgba());
    add(key, int(painter->renderHints()));
    add(key, painter->layoutDirection());
    key.append(item.font.key().toUtf8());
    key.append('\0');
    key.append(reinterpret_cast<const char *>(item.text.utf16()), item.text.size() * 2);
    return key;
}

}  // namespace

void ItemImages::paint(QPainter *painter, const QStyleOptionViewItem &item, const Paint &paintItem)
{
    // Only a grid's or a list's items, whose paint beneath is known: the
    // viewport's background and the style's row panel where the view
    // paints one (a grid always, a list with alternating rows). A style
    // sheet paints backgrounds of its own.
    const auto *view = qobject_cast<const QAbstractItemView *>(item.widget);
    const auto *grid = qobject_cast<const QTableView *>(view);
    const auto *list = qobject_cast<const QListView *>(view);
    const QWidget *viewport = view ? view->viewport() : nullptr;
    const QBrush background = viewport ? viewport->palette().brush(viewport->backgroundRole()) : QBrush();
    const QImage::Format format = grid || list ? targetFormat(painter) : QImage::Format_Invalid;
    const bool rowPanel = grid || (list && list->alternatingRowColors());
    // The brushes the panels fill with are plain and opaque, so that what the
    // item paints over them comes out the same in the image.
    const auto plainFills = [&] {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::AlternateBase})
                if (!opaque(item.palette.brush(group, role)))
                    return false;
        return opaque(background) && (item.backgroundBrush.style() == Qt::NoBrush || opaque(item.backgroundBrush));
    };
    if (format == QImage::Format_Invalid || item.rect.isEmpty() || !viewport->autoFillBackground() ||
        view->style()->inherits("QStyleSheetStyle") || !plainFills()) {
        paintItem(painter, item);
        return;
    }
    const qreal scale = painter->paintEngine()->paintDevice()->devicePixelRatio();
    const QByteArray key = keyOf(item, painter, format, scale, background.color());
    auto kept = m_images.constFind(key);
    if (kept == m_images.constEnd()) {
        QImage image(item.rect.size() * scale, format);
        image.setDevicePixelRatio(scale);
        {
            QPainter into(&image);
            into.setRenderHints(painter->renderHints());
            into.setLayoutDirection(painter->layoutDirection());
            into.setFont(painter->font());
            into.setPen(painter->pen());
            // The item at its own place, over what the view paints beneath it.
            into.translate(-item.rect.topLeft());
            into.fillRect(item.rect, background);
            if (rowPanel) {
                QStyleOptionViewItem row(item);
                // A list paints its alternating rows unselected.
                if (!grid)
                    row.state &= ~QStyle::State_Selected;
                view->style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &row, &into, view);
            }
            paintItem(&into, item);
        }
        // Dropping all at once keeps the bookkeeping to nothing; the rows in
        // view are painted again at their next paint.
        if (m_bytes + image.sizeInBytes() > CapacityBytes) {
            m_images.clear();
            m_bytes = 0;
        }
        m_bytes += image.sizeInBytes();
        kept = m_images.insert(key, std::move(image));
    }
    painter->drawImage(item.rect.topLeft(), *kept);
}
