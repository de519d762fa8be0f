// Scroll bars painted once into an image and afterwards copied from it. The
// style's scroll bar is gradients and outlines; a tall one costs a good part
// of a window's paint, and Qt's raster engine spreads a fill of more than
// about a hundred lines over its own threads, so the operator's thread wakes
// them and waits. A list's scroll bar looks the same at every showing of its
// window until its list scrolls or changes length.
//
// An image is kept under everything the scroll bar is painted from: its
// option (size, state, range, position, page, orientation, the controls
// shown and pressed, palette and colour group), the widget and the style,
// the target's pixel format and scale. Only a scroll bar that paints every
// one of its pixels opaque is kept: its copy then has the very pixels of
// painting it in place. Any other, and any painter that is not a plain one,
// is painted in place.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>

class QPainter;
class QStyle;
class QStyleOptionSlider;
class QWidget;

namespace ui {

class ScrollBarImages
{
public:
    // Paints the scroll bar OPTION as BASE draws it, from its kept image
    // where there is one.
    void paint(const QStyle *base, const QStyleOptionSlider &option, QPainter *painter, const QWidget *widget);

    // Some hundreds of pictures of a window's scroll bars.
    static constexpr qsizetype CapacityBytes = 2 * 1024 * 1024;
    qsizetype keptBytes() const { return m_bytes; }
    qsizetype keptImages() const { return m_images.size(); }

private:
    // A null image stands for a scroll bar painted in place (not opaque).
    QHash<QByteArray, QImage> m_images;
    qsizetype m_bytes = 0;
    QByteArray m_key;
};

}  // namespace ui
