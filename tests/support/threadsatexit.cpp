// Linked into every test program.
//
// Qt starts its threads detached: QThread::wait() returns before the thread
// has run its exit destructors, one of which drops the thread's last hold on
// its Qt data (152 bytes). A test program that ends right after its last
// thread was stopped can end meanwhile, and the leak checker then counts
// those bytes. The program's end therefore waits, a second at most, until its
// other threads have left the process (counted where /proc tells).

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

void waitForThreadsToLeave()
{
    const auto threads = [] {
        std::error_code error;
        int count = 0;
        for (std::filesystem::directory_iterator task("/proc/self/task", error), end; !error && task != end;
             task.increment(error))
            ++count;
        return count;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (threads() > 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Registered while the program starts, after the leak checker registered its
// own look at the end: handlers run in reverse, so this one runs first.
const bool waitsAtExit = std::atexit(waitForThreadsToLeave) == 0;

}  // namespace
