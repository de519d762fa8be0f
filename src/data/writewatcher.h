// What the user interface learns about the operator's writes: when one starts
// and ends, and while it waits for another program's writer lock. The data
// module calls it on the thread that writes and knows nothing of windows.
#pragma once

class WriteWatcher
{
public:
    virtual ~WriteWatcher() = default;
    // A write transaction begins (before its writer lock is taken).
    virtual void writeStarted() = 0;
    // Between two attempts to take the writer lock, ELAPSED ms after the
    // first. Runs no statement on the connection that waits.
    virtual void waiting(int elapsedMs) = 0;
    // The transaction is committed, rolled back, or could not begin.
    virtual void writeEnded() = 0;
};
