#include "ui/panelbutton.h"

#include <QPainter>

namespace ui {

namespace {

constexpr int borderWidth = 2;

}  // namespace

PanelButton::PanelButton(QWidget *parent) : QPushButton(parent)
{
    QFont face = font();
    face.setBold(true);
    face.setPointSize(20);
    setFont(face);
}

void PanelButton::setColours(const QColor &face, const QColor &border, const QColor &text)
{
    m_face = face;
    m_border = border;
    m_text = text;
    update();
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
    p.fillRect(r, m_face);
    // Raised: the light comes from the top left; pressed, from the bottom right.
    const QColor light = m_border.lighter();
    const QColor &topLeft = isDown() ? m_border : light;
    const QColor &bottomRight = isDown() ? light : m_border;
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
    p.setPen(m_text);
    p.drawText(r.adjusted(borderWidth, borderWidth, -borderWidth, -borderWidth), Qt::AlignCenter | Qt::TextShowMnemonic,
               text());
}

}  // namespace ui
