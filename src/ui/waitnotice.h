// The notice a wait puts on the window in front: a child of that window, not
// a window of its own, so that it stays with the dialog the operator works in
// and appears without the event loop (a new window would need it to appear
// at all).
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace ui {

// A hidden notice on host; objectName tells the waits' notices apart.
QLabel *newWaitNotice(QWidget &host, const QString &objectName);
// Shows text on the notice, centred on its window and above its controls.
void showWaitNotice(QLabel &notice, const QString &text);

}  // namespace ui
