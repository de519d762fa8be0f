// Keys and mouse clicks delivered to the real windows the way the window
// system delivers them, so that a modal dialog blocks them as it blocks the
// operator.
#pragma once

#include "tests/support/controls.h"

#include <QPoint>
#include <QString>
#include <QWidget>
#include <Qt>

class QAction;
class QMainWindow;

// Types text into the widget key by key, umlauts included (QTest::keyClicks
// takes Latin-1 characters only).
void typeText(QWidget *widget, const QString &text);

// A left click on the control through its window, as the window system
// delivers it: a window blocked by a modal dialog does not get it (a click
// sent to the widget itself would pass the block).
void clickThroughWindow(QWidget *control);
// The same at pos of the control.
void clickThroughWindow(QWidget *control, QPoint pos);
// The pointer moved to pos of widget, and a double click there, delivered
// through the window the same way (a widget with mouse tracking sees the move).
void moveThroughWindow(QWidget *widget, QPoint pos);
void doubleClickThroughWindow(QWidget *widget, QPoint pos);
// A key pressed in the window that holds widget, delivered the same way.
void keyThroughWindow(QWidget *widget, Qt::Key key);

// The item chosen from window's menu bar with the operator's clicks: one on
// the title of the menu that holds it and, once that menu shows, one on the
// item (an item on the bar itself takes the first click). A disabled item
// takes its click and does nothing, as on screen; its menu is then closed.
// False when the bar shows no such item.
bool chooseFromMenuBar(QMainWindow *window, QAction *item);
