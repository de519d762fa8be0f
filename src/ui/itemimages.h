// Items of a list or a grid painted once into an image and afterwards copied
// from it. Painting a row costs the style's panel and check box and the
// antialiased glyphs of its text, some tens of microseconds a row; the rows
// in view are painted again, unchanged, at every showing of a window, every
// selection and every tick, where copying a row's pixels costs a few.
//
// An image is kept under everything that decides how the item looks: its
// option as the view and the model made it (text, size, state, tick, font,
// palette, icon, alignment, background, ...), the view and its style, and
// the target's pixel format and scale. It is painted over what the view
// paints beneath an item (the viewport's background and the style's row
// panel), so that the copy has the same pixels as painting in place (kept in
// a PartImages store, paintedimages.h, as a part painted over what the
// caller paints beneath it). Where
// that cannot be told, or the painter is not a plain one (scaled, translucent,
// not the raster engine), the item is painted in place as before.
#pragma once

#include "ui/paintedimages.h"

#include <functional>

class QPainter;
class QStyleOptionViewItem;

class ItemImages
{
public:
    using Paint = std::function<void(QPainter *, const QStyleOptionViewItem &)>;

    // Paints ITEM (as the delegate's initStyleOption left it) as PAINTITEM
    // would, from its kept image where there is one, else by PAINTITEM into
    // a new one.
    void paint(QPainter *painter, const QStyleOptionViewItem &item, const Paint &paintItem);

    // The pixels kept before all images are dropped: some screens of rows.
    static constexpr qsizetype CapacityBytes = 4 * 1024 * 1024;
    qsizetype keptBytes() const { return m_images.keptBytes(); }
    qsizetype keptImages() const { return m_images.keptImages(); }

private:
    ui::PartImages m_images{CapacityBytes};
};
