// The window the operator works in, for what the station puts in front of
// them: the modal dialog on top, even while the station is not the active
// application; else the active window; else the station's main window
// (another program in front, or no window system). Null before any window shows.
#pragma once

class QWidget;

namespace ui {

QWidget *frontWindow();

}  // namespace ui
