/*
 * Picks the widget the station's dialogs and messages go in front of, trying modal, active, then
 * visible main window.
 */
#include "ui/frontwindow.h"

#include <QApplication>
#include <QWidget>

QWidget *ui::frontWindow()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->inherits("QMainWindow"))
            return top;
    return nullptr;
}
