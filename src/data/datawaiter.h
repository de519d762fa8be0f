// How the operator's thread waits for the data thread (Tdm::startThread):
// the user-interface library supplies a waiter that keeps the windows
// painting, tells the operator after a moment what the station waits for,
// and offers to give up. Without one the calling thread simply blocks, as a
// tool or a test of the data module alone may.
#pragma once

#include <QString>
#include <functional>

class DataWaiter
{
public:
    virtual ~DataWaiter() = default;

    struct Wait
    {
        // True once the data thread has answered; asked after every wake().
        std::function<bool()> finished;
        // What the station waits for, in the operator's words; asked again
        // while the notice shows, since it changes (a lock, then the work).
        std::function<QString()> what;
        // The operator gives up: the data thread's work is interrupted and
        // ends soon with an error. The waiter keeps waiting for that end.
        std::function<void()> cancel;
        // How long the caller has waited already, before this wait.
        int waitedMs = 0;
    };
    // On the operator's thread; returns once finished() holds.
    virtual void wait(const Wait &wait) = 0;
    // From any thread: an answer arrived, every wait under way asks again.
    virtual void wake() = 0;
};
