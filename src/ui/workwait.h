// The operator's side of work the station hands to a thread of its own and
// waits for (preparing the stored fingers for the duplicate check, comparing
// a finger with them): the windows keep painting, the operator's input waits
// until the work is done, the mouse pointer shows that the station is busy,
// and once the wait has lasted a while a notice on the window in front says
// what the station is doing, and how far it has come.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>

class QEventLoop;
class QLabel;

namespace ui {

class WorkWait
{
public:
    static constexpr int noticeAfterMs = 1000;

    // text: what the notice says; asked again while it shows.
    explicit WorkWait(std::function<QString()> text, int noticeAfter = noticeAfterMs);
    ~WorkWait();
    WorkWait(const WorkWait &) = delete;
    WorkWait &operator=(const WorkWait &) = delete;

    // Runs the event loop, without the operator's input, until finished()
    // holds; it is asked again at every wake() and a few times a second.
    void wait(const std::function<bool()> &finished);
    // Something the wait may be waiting for happened (a queued completion
    // on the waiting thread).
    void wake();
    // For a step that runs on the operator's thread itself, when no event
    // loop runs while it lasts: the notice shows at once, painted, until the
    // wait ends.
    void showNow();

private:
    void showNotice();

    std::function<QString()> m_text;
    int m_noticeAfter;
    QEventLoop *m_loop = nullptr;
    QPointer<QLabel> m_notice;
};

}  // namespace ui
