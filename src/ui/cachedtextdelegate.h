// Item rows whose text is laid out once and afterwards only drawn. The style
// lays out and shapes an item's text several times at every paint (for the
// item's parts, for eliding and for drawing), which is most of what painting a
// row costs; the rows in view are painted again at every showing, selection
// and tick with the same texts. Everything but the text is still painted by
// the style, and a text the style would elide or break into lines is left to
// it whole, so that a row looks exactly as the style paints it.
#pragma once

#include "ui/itemimages.h"

#include <QFont>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <memory>
#include <unordered_map>

class CachedTextDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    ~CachedTextDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // How many texts are kept before all are dropped: a few screens of rows
    // (a laid-out text holds some kilobytes).
    static constexpr size_t Capacity = 128;
    // How many texts are kept now; never more than Capacity.
    size_t keptTexts() const { return m_texts.size(); }
    // The items kept as painted (itemimages.h).
    const ItemImages &keptItems() const { return m_images; }

    // Paints a grid's lines with each cell, for a table that then paints
    // none of its own: each cell's bottom line and the line at its end, in
    // the colour the style gives a grid, as QTableView paints its solid
    // grid. The lines are then copied with the cell's image, where the table
    // strokes each line anew at every paint (a good part of a grid's paint).
    void paintGridLines(bool paint) { m_gridLines = paint; }

private:
    struct LaidOut
    {
        QFont font;
        int width = 0;
        Qt::Alignment alignment;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        std::unique_ptr<QTextLayout> layout;
        // One line that fits the width: drawn from here. Otherwise the style draws it.
        bool usable = false;
    };

    const LaidOut &laidOut(const QStyleOptionViewItem &option, int width) const;
    // The item as initStyleOption made it, its text from what was kept.
    void paintItem(QPainter *painter, const QStyleOptionViewItem &item) const;

    mutable std::unordered_map<QString, LaidOut> m_texts;
    mutable ItemImages m_images;
    bool m_gridLines = false;
};

namespace ui {

// Gives a view that delegate; it belongs to the view. A table's solid grid
// is then painted by the delegate with each cell.
void cacheRowTexts(QAbstractItemView *view);

}  // namespace ui
