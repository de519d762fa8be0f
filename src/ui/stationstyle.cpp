#include "ui/stationstyle.h"

#include <QApplication>
#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStyleOption>
#include <QStyleOptionFrame>
#include <QStyleOptionHeader>
#include <QStyleOptionSlider>

namespace ui {

StationStyle::StationStyle(QStyle *base) : QProxyStyle(base) {}

namespace {

// Qt's own overflow pictures, read as PNG, said so, with nothing guessed.
QIcon overflowIcon(bool rightToLeft)
{
    QIcon icon;
    for (int size : {8, 16, 32}) {
        QImageReader reader(QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-h-%1%2.png")
                                .arg(rightToLeft ? QStringLiteral("rtl-") : QString())
                                .arg(size),
                            "png");
        // Named and not guessed: guessing asks every plugin first, even
        // with the format given.
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// The overflow icon, read when it is first drawn or measured. Every menu bar
// asks for it when it is made, and any reading of a picture, even one named
// as PNG, makes Qt look through its image format plugins' folder first; a
// window of the station's width never shows the button.
class OverflowIconEngine : public QIconEngine
{
public:
    OverflowIconEngine(const QStyle *base, bool rightToLeft) : m_base(base), m_rightToLeft(rightToLeft) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("OverflowIconEngine"); }
    QIconEngine *clone() const override { return new OverflowIconEngine(*this); }

private:
    const QIcon &icon()
    {
        if (!m_read) {
            m_icon = overflowIcon(m_rightToLeft);
            // A Qt that keeps its pictures elsewhere: its own icon, plugins and all.
            if (m_icon.isNull() && m_base)
                m_icon = m_base->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, nullptr);
            m_read = true;
        }
        return m_icon;
    }

    QPointer<const QStyle> m_base;
    bool m_rightToLeft;
    bool m_read = false;
    QIcon m_icon;
};

}  // namespace

QIcon StationStyle::standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const
{
    if (which != SP_ToolBarHorizontalExtensionButton)
        return QProxyStyle::standardIcon(which, option, widget);
    // The files and sizes of Qt's common style, right to left as it chooses.
    const bool rightToLeft = option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
    return QIcon(new OverflowIconEngine(baseStyle(), rightToLeft));
}

void StationStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                      const QWidget *widget) const
{
    const auto *slider = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control == CC_ScrollBar && slider)
        m_images.paintScrollBar(baseStyle(), *slider, painter, widget);
    else
        QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void StationStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option);
    if (element == CE_Header && header)
        m_images.paintHeaderSection(baseStyle(), *header, painter, widget);
    else
        QProxyStyle::drawControl(element, option, painter, widget);
}

void StationStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
    if (element == PE_PanelLineEdit && frame)
        m_images.paintLineEditPanel(baseStyle(), *frame, painter, widget);
    else
        QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void installStationStyle()
{
    QStyle *current = QApplication::style();
    if (qobject_cast<StationStyle *>(current))
        return;
    // The style in use goes inside the new one, so that everything else
    // looks as it did; the application no longer owns it, so it stays.
    QApplication::setStyle(new StationStyle(current));
}

}  // namespace ui
