#include "ui/menubarstyle.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QStyleOption>

namespace ui {

MenuBarStyle::MenuBarStyle(QStyle *base) : QProxyStyle(base) {}

QIcon MenuBarStyle::standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const
{
    if (which != SP_ToolBarHorizontalExtensionButton)
        return QProxyStyle::standardIcon(which, option, widget);
    // The files and sizes of Qt's common style, right to left as it chooses.
    const bool rightToLeft = option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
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
    // A Qt that keeps its pictures elsewhere: its own icon, plugins and all.
    return icon.isNull() ? QProxyStyle::standardIcon(which, option, widget) : icon;
}

void installMenuBarStyle()
{
    QStyle *current = QApplication::style();
    if (qobject_cast<MenuBarStyle *>(current))
        return;
    // The style in use goes inside the new one, so that everything else
    // looks as it did; the application no longer owns it, so it stays.
    QApplication::setStyle(new MenuBarStyle(current));
}

}  // namespace ui
