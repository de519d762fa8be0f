/*
 * On Unix, turns SIGINT and SIGTERM into a quit of the Qt event loop. The handler only writes one
 * byte into one end of a socket pair. A QSocketNotifier on the other end reads that byte inside
 * the event loop and calls quit. Elsewhere the function does nothing and reports success.
 */
#include "tools/kolv-service/quitonsignal.h"

#include <QCoreApplication>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    const ssize_t written = ::write(signalPipe[0], &byte, 1);
    (void)written;  // a full pipe already holds a pending quit
}

}  // namespace

bool quitOnSignal(QCoreApplication &app)
{
    // A second call finds the pair open and returns true without installing anything again.
    if (signalPipe[0] >= 0)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return false;
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        // Disabled at the first byte, so later signals only fill the socket and quit is called
        // once.
        notifier->setEnabled(false);
        char byte;
        const ssize_t got = ::read(signalPipe[1], &byte, 1);
        (void)got;
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

#else

// Elsewhere the console's own handling ends the program; ISALIVE then stays as it was.
bool quitOnSignal(QCoreApplication &)
{
    return true;
}

#endif
