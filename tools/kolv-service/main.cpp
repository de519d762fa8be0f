// kolv-service DIR [--once] [--interval-ms N]: the stand-in for the Kolv
// synchronisation service on the installation in DIR.
#include "data/clock.h"
#include "data/dberror.h"
#include "data/tdm.h"
#include "tools/kolv-service/kolvservice.h"
#include "tools/kolv-service/quitonsignal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

namespace {

void writeLine(FILE *stream, const QString &line)
{
    // Flushed after each line, so that a pipe or log file sees it at once rather than when a
    // buffer fills.
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

int usage()
{
    writeLine(stderr, QStringLiteral("usage: kolv-service DIR [--once] [--interval-ms N]\n"
                                     "  DIR              the Kolv installation (DIR/daten/kolv.add)\n"
                                     "  --once           handle a pending request if it is due, then exit\n"
                                     "                   (SERVICE_ISALIVE stays untouched)\n"
                                     "  --interval-ms N  check for a request every N ms (default 1000)"));
    // Exit code 2 marks a wrong call; failures at run time return 1.
    return 2;
}

// A lasting database error (a lock held elsewhere, a full disk) is reported
// once, not once per tick, and its end is reported too.
class ErrorLog
{
public:
    // The whole text is compared, so the same lock error on every tick prints once, while a
    // different error prints again.
    void failed(const QString &what, const DbError &e)
    {
        const QString text = what + QStringLiteral(": ") + e.text();
        if (text != m_last)
            writeLine(stderr, QStringLiteral("kolv-service: ") + text);
        m_last = text;
    }
    void succeeded()
    {
        // Reports recovery only after an error was printed, then forgets it so that the next error
        // prints again.
        if (!m_last.isEmpty())
            writeLine(stderr, QStringLiteral("kolv-service: Datenbank wieder erreichbar"));
        m_last.clear();
    }

private:
    QString m_last;
};

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString dir;
    bool once = false;
    int intervalMs = 1000;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--once")) {
            once = true;
        } else if (args[i] == QLatin1String("--interval-ms") && i + 1 < args.size()) {
            bool ok = false;
            intervalMs = args[++i].toInt(&ok);
            if (!ok || intervalMs <= 0)
                return usage();
        } else if (!args[i].startsWith(QLatin1String("--")) && dir.isEmpty()) {
            dir = args[i];
        } else {
            return usage();
        }
    }
    if (dir.isEmpty())
        return usage();

    // Opening a missing file would create an empty database in its place.
    const QString file = QDir(dir).filePath(QStringLiteral("daten/kolv.add"));
    if (!QFileInfo(file).isFile()) {
        writeLine(stderr, QStringLiteral("kolv-service: %1 nicht gefunden").arg(file));
        return 1;
    }
    Tdm db(QStringLiteral("kolv-service"));
    db.setConnectionPath(file);
    Clock clock;
    try {
        db.open();
    } catch (const DbError &e) {
        writeLine(stderr, QStringLiteral("kolv-service: %1: %2").arg(file, e.text()));
        return 1;
    }

    ErrorLog errors;
    auto handle = [&] {
        const QDateTime now = clock.now();
        if (const auto result = kolvservice::handlePendingRequest(db, now))
            writeLine(stdout, kolvservice::requestLogLine(now, *result));
    };

    // --once leaves SERVICE_ISALIVE alone and returns 1 when the database fails.
    if (once) {
        try {
            handle();
        } catch (const DbError &e) {
            errors.failed(QStringLiteral("Abgleich"), e);
            return 1;
        }
        return 0;
    }

    if (!quitOnSignal(app))
        writeLine(stderr, QStringLiteral("kolv-service: Signale können nicht abgefangen werden"));

    // Stays false until setAlive succeeds, so a failing first write is tried again on each tick
    // before any request is handled. The error label names the step that failed.
    bool alive = false;
    auto tick = [&] {
        try {
            if (!alive) {
                kolvservice::setAlive(db, true);
                alive = true;
            }
            handle();
            errors.succeeded();
        } catch (const DbError &e) {
            errors.failed(alive ? QStringLiteral("Abgleich") : QStringLiteral("SERVICE_ISALIVE"), e);
        }
    };
    writeLine(stdout, kolvservice::didUpdateText(clock.now()) + QStringLiteral(" Dienst gestartet: ") + file);
    // The first tick runs at once instead of one interval after the start.
    tick();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &app, tick);
    timer.start(intervalMs);
    // Returns once quit is called, for example by quitOnSignal's handler; only then are the timer
    // stopped and the service marked as ended.
    app.exec();
    timer.stop();

    // Errors during the ticks do not change the exit code; only a failed final ISALIVE write gives
    // 1.
    int rc = 0;
    try {
        kolvservice::setAlive(db, false);
    } catch (const DbError &e) {
        errors.failed(QStringLiteral("SERVICE_ISALIVE"), e);
        rc = 1;
    }
    writeLine(stdout, kolvservice::didUpdateText(clock.now()) + QStringLiteral(" Dienst beendet"));
    return rc;
}
