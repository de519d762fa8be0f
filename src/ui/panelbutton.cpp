#include "ui/panelbutton.h"

#include <QPainter>

namespace ui {

namespace {

constexpr int borderWidth = 2;
// Sky blue, its border a darker blue, the text dark navy.
constexpr QColor face(166, 202, 240);
constexpr QColor border(120, 160, 210);
constexpr QColor textColour(0, 0, 96);

}  // namespace

PanelButton::PanelButton(QWidget *parent) : QPushButton(parent)
{
    QFont face = font();
    face.setBold(true);
    face.setPointSize(20);
    setFont(face);
}

QSize PanelButton::sizeHint() const
{
    const QSize text = fontMetrics().size(Qt::TextShowMnemonic, this->text());
    return text + QSize(2 * borderWidth, 2 * borderWidth);
}

QSize PanelButton::minimumSizeHint() const
{
    return sizeHint();
}

void PanelButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, face);
    // Raised: the light comes from the top left; pressed, from the bottom right.
    const QColor light = border.lighter();
    const QColor &topLeft = isDown() ? border : light;
    const QColor &bottomRight = isDown() ? light : border;
    const int w = r.width(), h = r.height();
    // Each edge a trapezoid, so that the corners are cut on the diagonal.
    const QPoint top[] = {{0, 0}, {w, 0}, {w - borderWidth, borderWidth}, {borderWidth, borderWidth}};
    const QPoint left[] = {{0, 0}, {borderWidth, borderWidth}, {borderWidth, h - borderWidth}, {0, h}};
    const QPoint bottom[] = {{0, h}, {borderWidth, h - borderWidth}, {w - borderWidth, h - borderWidth}, {w, h}};
    const QPoint right[] = {{w, 0}, {w, h}, {w - borderWidth, h - borderWidth}, {w - borderWidth, borderWidth}};
    // Smoothed, and in this order, the corners' diagonal pixels blend as
    // the style sheet's border blended them.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(bottomRight);
    p.drawPolygon(right, 4);
    p.drawPolygon(bottom, 4);
    p.setBrush(topLeft);
    p.drawPolygon(top, 4);
    p.drawPolygon(left, 4);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(textColour);
    p.drawText(r.adjusted(borderWidth, borderWidth, -borderWidth, -borderWidth), Qt::AlignCenter | Qt::TextShowMnemonic,
               text());
}

}  // namespace ui
