// The station's style: the application's style with the same look and two
// differences in how it gets there.
// - The icon of a menu bar's overflow button ("»", shown when the menus do
//   not fit) is read from Qt's own picture files as PNG, said so, with
//   nothing guessed, and only when it is first drawn or measured. Qt's style
//   reads the same files at the main window's construction letting the
//   reader guess, and guessing loads every image format plugin (GIF, ICO,
//   JPEG with its library), for a button that a window of the station's
//   width never shows.
// - Scroll bars, header sections and text fields' panels are painted once
//   into images and copied at later paints (styleimages.h).
#pragma once

#include "ui/styleimages.h"

#include <QProxyStyle>

namespace ui {

class StationStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Takes base over, as QProxyStyle does.
    explicit StationStyle(QStyle *base);
    QIcon standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const override;
    // Scroll bars, header sections and text fields' panels from images
    // (styleimages.h).
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

    // What the images hold (for the tests).
    const PartImages &keptImages() const { return m_images.kept(); }

private:
    mutable StyleImages m_images;
};

// Makes the application's style a StationStyle around the style it has,
// unless it is one already. Before the first window: widgets that exist are
// polished anew.
void installStationStyle();

}  // namespace ui
