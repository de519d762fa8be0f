#include "tests/support/windowinput.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWindow>

void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        const Qt::Key key =
            c.isLetterOrNumber() && c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, widget, key, QString(c), Qt::NoModifier);
    }
}

void clickThroughWindow(QWidget *control)
{
    clickThroughWindow(control, control->rect().center());
}

void clickThroughWindow(QWidget *control, QPoint pos)
{
    QWidget *top = control->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, control->mapTo(top, pos));
}

void moveThroughWindow(QWidget *widget, QPoint pos)
{
    QWidget *top = widget->window();
    // Qt drops a move to where the pointer is already (left there by an
    // earlier test's window at the same place): come from the next pixel.
    QTest::mouseMove(top->windowHandle(), widget->mapTo(top, pos + QPoint(1, 0)));
    QTest::mouseMove(top->windowHandle(), widget->mapTo(top, pos));
}

void doubleClickThroughWindow(QWidget *widget, QPoint pos)
{
    QWidget *top = widget->window();
    QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, pos));
}

void keyThroughWindow(QWidget *widget, Qt::Key key)
{
    QTest::keyClick(widget->window()->windowHandle(), key);
}

bool chooseFromMenuBar(QMainWindow *window, QAction *item)
{
    auto *bar = qobject_cast<QMenuBar *>(window->menuWidget());
    if (!bar || !item->isVisible())
        return false;
    for (QAction *title : bar->actions()) {
        QMenu *menu = title->menu();
        const bool holdsItem = menu && menu->actions().contains(item);
        if (!title->isVisible() || (title != item && !holdsItem))
            continue;
        // The press opens the menu and returns: the bar shows it as a popup
        // of its own, without a modal loop.
        clickThroughWindow(bar, bar->actionGeometry(title).center());
        if (title == item)
            return true;
        if (!menu->isVisible() || !QTest::qWaitForWindowExposed(menu))
            return false;
        // The release on the item closes the menu before the item's handler
        // runs, so whatever dialog it opens runs its loop inside this click.
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(item).center());
        if (menu->isVisible())
            menu->close();
        return true;
    }
    return false;
}
