// How long the operator's window stands still while the database keeps the
// station waiting. A timer of 20 ms on the window's thread notes the longest
// gap between its turns while
//   lock:      another session holds, for 15 s, an exclusive lock on what
//              the station reads (server: ini, fingerid, fingerdata) or the
//              writer lock (SQLite, where in WAL mode nothing keeps a reader
//              out); meanwhile the status tick runs every second and the
//              operator opens "Personen zuweisen" (server) or saves (SQLite)
//              again and again;
//   templates: the duplicate check reads and prepares every stored template
//              (with --latency through a relay that delays every exchange);
// each beside the same span with nothing held (the idle gap, the baseline).
//
//   bench-wait [--persons N] [--rounds R] [--server CONNECT [--latency MS]]
//              [--only lock|templates] [--hold S]
#include "app/tmainform.h"
#include "assign/tchdataform.h"
#include "assign/tzuweisungsform.h"
#include "bench/support/serversite.h"
#include "bench/support/sitegenerator.h"
#include "data/clock.h"
#include "data/kolvinstallation.h"
#include "data/tdbini.h"
#include "data/tdm.h"
#include "enrol/duplicatecheck.h"
#include "enrol/tscanfingerform.h"
#include "module/station.h"
#include "module/tscanningform.h"
#include "tests/support/relay/latencyrelay.h"
#include "ui/databasewait.h"
#include "ui/guard.h"
#include "ui/operatorui.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

class CountingUi : public OperatorUi
{
public:
    int messages = 0;
    void message(const QString &) override { ++messages; }
    bool confirm(const QString &, Default) override { return false; }
    QString chooseFolder(const QString &) override { return {}; }
    QString chooseFile() override { return {}; }
    QString chooseSaveFile(const QString &, const QString &, const QString &) override { return {}; }
};

// The longest gap between two turns of a 20 ms timer while it runs.
class LoopGap
{
public:
    LoopGap()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_since.restart()); });
        m_since.start();
        m_timer.start();
    }
    double longestMs() const { return double(std::max(m_longest, m_since.elapsed())); }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

double loadAverage()
{
    double load = -1;
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = -1;
        std::fclose(f);
    }
    return load;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Figures
{
    std::vector<double> gaps;
    void print(const char *what) const
    {
        std::vector<double> g = gaps;
        std::sort(g.begin(), g.end());
        std::printf("%-52s min %7.0f ms  median %7.0f ms  max %7.0f ms\n", what, g.front(), g[g.size() / 2], g.back());
    }
};

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int persons = 20000, rounds = 3, holdS = 15;
    double latencyMs = -1;
    QString server, only;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--persons" && i + 1 < argc)
            persons = std::max(1, std::atoi(argv[++i]));
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--server" && i + 1 < argc)
            server = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--latency" && i + 1 < argc)
            latencyMs = std::atof(argv[++i]);
        else if (a == "--only" && i + 1 < argc)
            only = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--hold" && i + 1 < argc)
            holdS = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "bench-wait [--persons N] [--rounds R] [--server CONNECT [--latency MS]] "
                                 "[--only lock|templates] [--hold S]\n");
            return 2;
        }
    }
    QTemporaryDir tmp, serverDir;
    SiteSize size;
    size.persons = persons;
    QString error = generateSite(tmp.path(), size);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QString dictionary = QDir(tmp.path()).filePath(QString::fromLatin1(kolv::dictionaryPath()));
    std::unique_ptr<ServerSite> site;
    std::unique_ptr<LatencyRelay> relay;
    if (!server.isEmpty()) {
        site = std::make_unique<ServerSite>(server, dictionary, serverDir.path());
        if (!site->error().isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(site->error()));
            return 1;
        }
        if (latencyMs >= 0) {
            relay = std::make_unique<LatencyRelay>(site->connect(), latencyMs);
            error = relay->ok() ? pointDictionaryAt(serverDir.path(), relay->connect()) : relay->error();
            if (!error.isEmpty()) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
        }
        dictionary = QDir(serverDir.path()).filePath(QString::fromLatin1(kolv::dictionaryPath()));
    }
    const bool onServer = bool(site);

    // The station as the program wires it: its data module on a thread of
    // its own, waited for through the notice.
    Tdm dm;
    dm.setConnectionPath(dictionary);
    dm.startThread();
    ui::DatabaseWait wait;
    dm.setWaiter(&wait);
    Tdbini settings(dm);
    Clock clock;
    CountingUi ui;
    Station station;
    station.dm = &dm;
    station.Settings = &settings;
    station.clock = &clock;
    station.prompts = &ui;
    Tmainform main(station);
    main.show();
    Tscanningform scanning;
    Tscanfingerform scanform(station, scanning);
    Tchdataform chdata(station, scanform.Fingers);
    Tzuweisungsform persons_(station, scanform, chdata);
    runFor(1500);  // connected, the first ticks done

    std::printf("%d persons, %s%s; load %.1f\n", persons, onServer ? "PostgreSQL server" : "SQLite",
                relay ? qPrintable(QStringLiteral(" through a relay of %1 ms").arg(latencyMs)) : "", loadAverage());
    const auto want = [&](const char *section) { return only.isEmpty() || only == QLatin1String(section); };

    if (want("lock")) {
        kolv::Dictionary d;
        kolv::readDictionary(dictionary, &d);
        Figures idle, held;
        int messagesFromTimers = 0;
        for (int r = 0; r < rounds; ++r) {
            {
                LoopGap gap;
                runFor(holdS * 1000);
                idle.gaps.push_back(gap.longestMs());
            }
            kolv::openConnection(d, QStringLiteral("other"));
            QSqlDatabase other = QSqlDatabase::database(QStringLiteral("other"));
            QSqlQuery q(other);
            if (onServer) {
                // Busy, as a schema change is, not idle inside its
                // transaction, which the server would end after a few seconds.
                q.exec(QStringLiteral("set idle_in_transaction_session_timeout = 0"));
                other.transaction();
            }
            const bool locked =
                onServer ? q.exec(QStringLiteral("lock table ini, fingerid, fingerdata in access exclusive mode"))
                         : kolv::beginWrite(other).isEmpty();  // the writer lock
            if (!locked) {
                std::fprintf(stderr, "the other session took no lock: %s\n", qPrintable(q.lastError().text()));
                return 1;
            }
            QElapsedTimer since;
            since.start();
            bool released = false;
            QTimer::singleShot(holdS * 1000, [&] {
                other.rollback();
                released = true;
            });
            const int before = ui.messages;
            int actions = 0, actionMessages = 0;
            bool silence = false;
            QTimer bar;
            QObject::connect(&bar, &QTimer::timeout, [&] {
                silence = silence || main.statusText(2).startsWith(QStringLiteral("Datenbank antwortet nicht"));
            });
            bar.start(100);
            LoopGap gap;
            // The operator, again and again while the lock lasts.
            while (!released) {
                const int m = ui.messages;
                if (onServer) {
                    persons_.show();
                    runFor(50);
                    persons_.hide();
                } else {
                    ui::guarded(ui, [&] {
                        dm.transaction([&] {
                            dm.execute(QStringLiteral("update ini set wert=wert where schluessel='PELVAR_DOUPDATE'"));
                        });
                    });
                }
                ++actions;
                actionMessages += ui.messages - m;
                runFor(100);
            }
            held.gaps.push_back(gap.longestMs());
            messagesFromTimers += ui.messages - before - actionMessages;
            q.clear();
            other = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("other"));
            std::printf("  round %d: %d operator actions meanwhile, %d of them told a failure; the status bar %s\n",
                        r + 1, actions, actionMessages,
                        silence ? "said the database was silent" : "never said the database was silent");
        }
        idle.print("largest event-loop gap, nothing held");
        held.print(
            qPrintable(onServer ? QStringLiteral("largest gap, tables locked %1 s, tick + Personen zuweisen").arg(holdS)
                                : QStringLiteral("largest gap, writer lock held %1 s, tick + saves").arg(holdS)));
        std::printf("message boxes opened by a timer: %d; load %.1f\n", messagesFromTimers, loadAverage());
    }

    if (want("templates")) {
        Figures idle, reading;
        for (int r = 0; r < rounds; ++r) {
            {
                LoopGap gap;
                runFor(2000);
                idle.gaps.push_back(gap.longestMs());
            }
            DuplicateCheck check(dm, nullptr, nullptr);
            LoopGap gap;
            QElapsedTimer took;
            took.start();
            ui::guarded(ui, [&] { check.prepareAhead(); });
            // Until the preparation is through.
            while (check.prepared() == 0 && took.elapsed() < 120000)
                runFor(20);
            reading.gaps.push_back(gap.longestMs());
            std::printf("  round %d: %d templates read and prepared in %.0f ms\n", r + 1, check.prepared(),
                        double(took.elapsed()));
        }
        idle.print("largest event-loop gap, nothing read");
        reading.print("largest gap, the duplicate check reads every template");
        std::printf("load %.1f\n", loadAverage());
    }
    return 0;
}
