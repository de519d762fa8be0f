// The operator's side of a write: a busy cursor while the station writes, and
// once the wait for another program's writer lock has lasted a second, a
// notice on the window in front saying that the station waits for the
// database. The user-interface thread is blocked meanwhile, so the notice is
// painted at once rather than through the event loop: running the loop would
// let the status bar's tick into the connection that waits.
#pragma once

#include "data/writewatcher.h"

#include <QLabel>
#include <QPointer>
#include <QString>

class QWidget;

namespace ui {

class DatabaseWait : public WriteWatcher
{
public:
    static constexpr int noticeAfterMs = 1000;

    DatabaseWait() = default;
    ~DatabaseWait() override;
    DatabaseWait(const DatabaseWait &) = delete;
    DatabaseWait &operator=(const DatabaseWait &) = delete;

    void writeStarted() override;
    void waiting(int elapsedMs) override;
    void writeEnded() override;

    // The notice while it shows, else null.
    QLabel *notice() const { return m_notice; }
    // Its text after SECONDS of waiting.
    static QString noticeText(int seconds);

private:
    static bool onInterfaceThread();
    static void redrawOpenWindows();
    void removeNotice();

    QPointer<QLabel> m_notice;
    int m_shownSeconds = -1;
    bool m_cursor = false;
};

}  // namespace ui
