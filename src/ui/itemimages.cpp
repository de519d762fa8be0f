#include "ui/itemimages.h"

#include "ui/paintedimages.h"

#include <QAbstractItemView>
#include <QListView>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>

namespace {

bool opaque(const QBrush &brush)
{
    return brush.style() == Qt::SolidPattern && brush.color().alpha() == 255;
}

// The most the fixed fields of a key take.
constexpr qsizetype FixedKeyBytes = 256;

}  // namespace

// Everything the style and the delegate paint an item from, beside the view.
const QByteArray *ItemImages::keyOf(const QStyleOptionViewItem &item, const QPainter *painter, QImage::Format format,
                                    qreal scale, const QColor &background)
{
    // Built in one buffer kept from call to call; the hash keeps a copy only
    // of a new key.
    QByteArray &key = m_key;
    key.resize(FixedKeyBytes + item.text.size() * qsizetype(sizeof(char16_t)));
    // data() first: it may give the buffer away from the hash's copy.
    char *begin = key.data();
    ui::KeyWriter w(begin, begin + key.size());
    w.add(item.widget);
    w.add(item.widget->style());
    w.add(format);
    w.add(scale);
    w.add(background.rgba());
    w.add(item.rect.size());
    w.add(int(item.state));
    w.add(int(item.features));
    w.add(item.checkState);
    w.add(int(item.displayAlignment));
    w.add(int(item.decorationAlignment));
    w.add(item.decorationPosition);
    w.add(item.decorationSize);
    w.add(item.textElideMode);
    w.add(item.direction);
    w.add(item.viewItemPosition);
    w.add(item.showDecorationSelected);
    w.add(m_looks.palette(item.palette));
    // Not part of the palette's content, nor of its cache key, but the
    // colours drawn are the ones of this group.
    w.add(item.palette.currentColorGroup());
    w.add(item.icon.cacheKey());
    w.add(item.backgroundBrush.style());
    w.add(item.backgroundBrush.color().rgba());
    w.add(int(painter->renderHints()));
    w.add(painter->layoutDirection());
    w.add(m_looks.font(item.font));
    w.add(item.text);
    if (w.overflowed())
        return nullptr;
    key.resize(w.end() - key.constData());
    return &key;
}

void ItemImages::clear()
{
    m_images.clear();
    m_bytes = 0;
    m_looks.clear();
}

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
    const QImage::Format format = grid || list ? ui::copyableTarget(painter) : QImage::Format_Invalid;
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
    const qreal scale = ui::targetScale(painter);
    const QByteArray *key = keyOf(item, painter, format, scale, background.color());
    if (!key) {
        paintItem(painter, item);
        return;
    }
    auto kept = m_images.constFind(*key);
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
        // view are painted again at their next paint. The numbers of the
        // palettes and fonts go with the images, so the key is made anew.
        if (m_bytes + image.sizeInBytes() > CapacityBytes || m_looks.size() > ui::LookNumbers::Most) {
            clear();
            keyOf(item, painter, format, scale, background.color());
        }
        m_bytes += image.sizeInBytes();
        kept = m_images.insert(m_key, std::move(image));
    }
    painter->drawImage(item.rect.topLeft(), *kept);
}
