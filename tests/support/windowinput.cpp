#include "tests/support/windowinput.h"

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
