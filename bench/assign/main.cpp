// Times both assignment windows on an installation of site size, each figure
// until the window has painted, paired round by round with a raw client doing
// the same reads: raw SQLite through the sqlite3 C API on the same file, or
// raw libpq on the station's own server connection. Each figure also shows the round trips the
// station's action took (the data module's count; with --latency also the
// relay's).
//
//   bench-assign [--persons N] [--rounds R] [--dir INSTALLATION] [--only persons|terminals|writes]
//                [--server CONNECT [--latency MS]] [--same-thread]
// --server: the site is copied into a schema of its own on the PostgreSQL
// server CONNECT (dropped at the end), and the figures run there against raw
// libpq on the station's connection. --latency: both reach the server through a relay that holds every
// piece of data for MS/2 each way, a server MS round trip away.
//   bench-assign --generate DIR [--persons N]  writes the site into DIR, for --dir
// The section "writes" stores new persons into the installation it runs on.
//
// Without --dir a site of N persons (default 20,000), 300 terminals, 3.3
// templates, 5 assignments and 5 journal rows per person is generated in a
// temporary folder. With --dir the given installation is used as it is; the
// raw baseline needs its dictionary to be an SQLite file.
//
// The windows are painted in the station's style, as its program installs
// it; BENCH_QT_STYLE=1 paints them in Qt's style alone, to see what the
// station's style saves.
//
// Under callgrind only the station's timed side of each figure is counted:
//   valgrind --tool=callgrind --collect-atstart=no bench-assign --dir DIR --only terminals
#include "app/syncrequest.h"
#include "app/tmainform.h"
#include "assign/personlistcache.h"
#include "assign/personmodel.h"
#include "assign/personrecords.h"
#include "assign/tchdataform.h"
#include "assign/tgzuweisenform.h"
#include "assign/tzuweisungsform.h"
#include "bench/support/paintprobe.h"
#include "bench/support/rawlibpq.h"
#include "bench/support/rawsqlite.h"
#include "bench/support/rounds.h"
#include "bench/support/serversite.h"
#include "bench/support/sitegenerator.h"
#include "data/changewatch.h"
#include "data/clock.h"
#include "data/kolvinstallation.h"
#include "data/settingskeys.h"
#include "data/tdbini.h"
#include "data/tdm.h"
#include "data/terminals.h"
#include "enrol/enrolmentstore.h"
#include "enrol/tscanfingerform.h"
#include "module/station.h"
#include "module/templateheader.h"
#include "module/tscanningform.h"
#include "tests/support/relay/latencyrelay.h"
#include "ui/operatorui.h"
#include "ui/stationstyle.h"

#include "tests/support/controls.h"
#include "tools/kolv-setup/kolvschema.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <malloc.h>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

class SilentUi : public OperatorUi
{
public:
    void message(const QString &text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    bool confirm(const QString &, Default) override { return false; }
    QString chooseFolder(const QString &) override { return {}; }
    QString chooseFile() override { return {}; }
    QString chooseSaveFile(const QString &, const QString &, const QString &) override { return {}; }
};

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// What raw SQLite keeps of a person row.
struct RawPerson
{
    int pid;
    std::string name;
};

bool isSqliteFile(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3\0", 16);
}

struct Options
{
    int persons = 20000;
    int rounds = 7;
    QString dir;
    QString generate;
    QString only;
    QString server;
    double latencyMs = -1;
    bool sameThread = false;
};

Options parse(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--persons" && i + 1 < argc)
            o.persons = std::max(1, std::atoi(argv[++i]));
        else if (a == "--rounds" && i + 1 < argc)
            o.rounds = std::max(5, std::atoi(argv[++i]));
        else if (a == "--dir" && i + 1 < argc)
            o.dir = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--generate" && i + 1 < argc)
            o.generate = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--server" && i + 1 < argc)
            o.server = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--latency" && i + 1 < argc)
            o.latencyMs = std::max(0.0, std::atof(argv[++i]));
        else if (a == "--same-thread")
            o.sameThread = true;
        else if (a == "--only" && i + 1 < argc)
            o.only = QString::fromLocal8Bit(argv[++i]);
    }
    return o;
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The station's style, as its program installs it before any window.
    if (!qEnvironmentVariableIsSet("BENCH_QT_STYLE"))
        ui::installStationStyle();
    Options opt = parse(argc, argv);
    QTemporaryDir tmp;
    QString installation = opt.dir;
    int terminals = 300;
    if (!opt.generate.isEmpty()) {
        SiteSize size;
        size.persons = opt.persons;
        const QString error = generateSite(opt.generate, size);
        std::fprintf(stderr, "%s\n", error.isEmpty() ? "generated" : qPrintable(error));
        return error.isEmpty() ? 0 : 1;
    }
    if (installation.isEmpty()) {
        SiteSize size;
        size.persons = opt.persons;
        size.terminals = terminals;
        QElapsedTimer t;
        t.start();
        const QString error = generateSite(tmp.path(), size);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        installation = tmp.path();
        std::printf("generated %d persons, %d terminals in %.0f ms\n", size.persons, size.terminals, elapsedMs(t));
    }
    QString dictionary = QDir(installation).filePath(QString::fromLatin1(kolv::dictionaryPath()));
    // On a server: the site copied there, reached directly or through the relay.
    QTemporaryDir serverDir;
    std::unique_ptr<ServerSite> serverSite;
    std::unique_ptr<LatencyRelay> relay;
    QString serverConnect;
    if (!opt.server.isEmpty()) {
        if (!isSqliteFile(dictionary)) {
            std::fprintf(stderr, "--server copies a generated SQLite site\n");
            return 1;
        }
        QElapsedTimer t;
        t.start();
        serverSite = std::make_unique<ServerSite>(opt.server, dictionary, serverDir.path());
        if (!serverSite->error().isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(serverSite->error()));
            return 1;
        }
        serverConnect = serverSite->connect();
        if (opt.latencyMs >= 0) {
            relay = std::make_unique<LatencyRelay>(serverConnect, opt.latencyMs);
            if (!relay->ok()) {
                std::fprintf(stderr, "%s\n", qPrintable(relay->error()));
                return 1;
            }
            serverConnect = relay->connect();
            const QString error = pointDictionaryAt(serverDir.path(), serverConnect);
            if (!error.isEmpty()) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
        }
        installation = serverDir.path();
        dictionary = QDir(installation).filePath(QString::fromLatin1(kolv::dictionaryPath()));
        std::printf("copied to the server in %.0f ms%s\n", elapsedMs(t),
                    relay ? qPrintable(QStringLiteral("; through a relay of %1 ms round trip").arg(opt.latencyMs))
                          : "");
    }

    Tdm dm;
    dm.setConnectionPath(dictionary);
    // As the program runs it: every statement on the data thread, the
    // window's thread waiting for the answers (--same-thread: the old way,
    // for the cost of the hand-over).
    if (!opt.sameThread)
        dm.startThread();
    Tdbini settings(dm);
    Clock clock;
    SilentUi ui;
    Station station;
    station.dm = &dm;
    station.Settings = &settings;
    station.clock = &clock;
    station.prompts = &ui;
    // The windows follow the installation's changes as in the program: a
    // window shown again reads what changed while it was hidden.
    std::unique_ptr<ChangeWatch> watch = std::make_unique<ChangeWatch>(dm);
    station.changes = watch.get();
    struct WatchEnd
    {
        Tdm &dm;
        std::unique_ptr<ChangeWatch> &watch;
        ~WatchEnd()
        {
            dm.call([this](Tdm &) { watch.reset(); });
        }
    } watchEnd{dm, watch};
    Tscanningform scanning;
    Tscanfingerform scanform(station, scanning);
    Tchdataform chdata(station, scanform.Fingers);
    Tzuweisungsform zuweisung(station, scanform, chdata);
    Tgzuweisenform gzuweisen(station);
    const bool withRaw = isSqliteFile(dictionary);
    const bool withPq = !withRaw && !serverConnect.isEmpty();
    RawSqlite raw(withRaw ? dictionary.toStdString() : std::string());
    // On the server the raw client borrows the station's connection (below,
    // once it is open).
    RawLibpq pq{std::string()};
    const bool withBaseline = withRaw || withPq;
    const int R = opt.rounds;
    QElapsedTimer t;
    StationTimer st;

    // The round trips of the station's action: the fewest and the most over
    // its rounds (a look for other stations' changes can fall into one).
    struct Trips
    {
        long long fewest = -1, most = 0, relayFewest = -1, relayMost = 0;
        void add(long long station, long long relayed)
        {
            fewest = fewest < 0 ? station : std::min(fewest, station);
            most = std::max(most, station);
            relayFewest = relayFewest < 0 ? relayed : std::min(relayFewest, relayed);
            relayMost = std::max(relayMost, relayed);
        }
    };
    std::vector<std::pair<std::string, Trips>> tripTable;
    const auto relayed = [&] { return relay ? relay->roundTrips() : 0LL; };
    const auto counting = [&](Trips &trips, const std::function<double()> &measure) {
        const long long before = (long long)dm.roundTrips(), relayBefore = relayed();
        const double ms = measure();
        trips.add((long long)dm.roundTrips() - before, relayed() - relayBefore);
        return ms;
    };
    // A round of the station and one of the baseline, next to each other so
    // that both meet the same load; which goes first alternates, so that
    // neither always finds the server (or the file's pages) just woken by
    // the other.
    auto paired = [&](const std::string &figure, const std::function<double()> &station,
                      const std::function<double()> &baseline) {
        Samples s, b;
        Trips trips;
        for (int i = 0; i < R; ++i) {
            if (withBaseline && i % 2)
                b.ms.push_back(baseline());
            s.ms.push_back(counting(trips, station));
            if (withBaseline && i % 2 == 0)
                b.ms.push_back(baseline());
        }
        tripTable.emplace_back(figure, trips);
        return std::pair{s, b};
    };

    // The raw clients doing the reads of a showing and of a selection.
    RawSqlite::Statement rawTemplatePids(raw.handle(), "select distinct(pid) from fingerdata");
    RawSqlite::Statement rawByPid(raw.handle(), "select pid, name from fingerid order by pid");
    RawSqlite::Statement rawByName(raw.handle(), "select pid, name from fingerid order by name, pid");
    RawSqlite::Statement rawTerminalsOf(raw.handle(), "select geraet from fingerid_to_geraet where pid=?");
    RawSqlite::Statement rawPidsOf(raw.handle(), "select pid from fingerid_to_geraet where geraet=?");
    auto readPersonsRaw = [&](RawSqlite::Statement &st) {
        std::vector<RawPerson> rows;
        st.each([&](sqlite3_stmt *s) { rows.push_back({sqlite3_column_int(s, 0), columnText(s, 1)}); });
        return rows;
    };
    // On the server the raw client reads the persons by number, as the
    // station does (it orders them by name itself).
    auto readPersonsPq = [&] {
        std::vector<RawPerson> rows;
        pq.each("select pid, name from fingerid order by pid", {}, [&](const PGresult *r, int row) {
            rows.push_back({std::atoi(PQgetvalue(r, row, 0)), columnText(r, row, 1)});
        });
        return rows;
    };
    auto templatePidsRaw = [&] {
        std::unordered_set<int> pids;
        if (withPq)
            pq.each("select distinct(pid) from fingerdata", {},
                    [&](const PGresult *r, int row) { pids.insert(std::atoi(PQgetvalue(r, row, 0))); });
        else
            rawTemplatePids.each([&](sqlite3_stmt *s) { pids.insert(sqlite3_column_int(s, 0)); });
        return pids;
    };
    auto terminalsOfRaw = [&](int pid) {
        std::set<std::string> ids;
        if (withPq) {
            pq.each("select geraet from fingerid_to_geraet where pid=$1", {std::to_string(pid)},
                    [&](const PGresult *r, int row) { ids.insert(columnText(r, row, 0)); });
            return ids;
        }
        rawTerminalsOf.bind(1, pid);
        rawTerminalsOf.each([&](sqlite3_stmt *s) { ids.insert(columnText(s, 0)); });
        return ids;
    };
    auto pidsOfRaw = [&](const std::string &terminal) {
        std::unordered_set<int> pids;
        if (withPq) {
            pq.each("select pid from fingerid_to_geraet where geraet=$1", {terminal},
                    [&](const PGresult *r, int row) { pids.insert(std::atoi(PQgetvalue(r, row, 0))); });
            return pids;
        }
        rawPidsOf.bind(1, terminal);
        rawPidsOf.each([&](sqlite3_stmt *s) { pids.insert(sqlite3_column_int(s, 0)); });
        return pids;
    };

    int sitePersons = 0;
    dm.forEachTypedRow(QStringLiteral("select count(*) from fingerid"), {},
                       [&](const RowReader &row) { sitePersons = int(row.integer(0)); });
    if (withPq) {
        pq.borrow(kolv::serverConnection(dm.database()));
        // The station's connection listens for the other stations on the
        // data thread: the raw client's exchanges go there too, as the
        // station's do.
        if (!opt.sameThread)
            pq.runOn([&](const std::function<void()> &exchange) { dm.call([&](Tdm &) { exchange(); }); });
        if (!pq.ok()) {
            std::fprintf(stderr, "raw libpq has no connection\n");
            return 1;
        }
    }
    std::printf("%d persons, %d terminals; %s\n", sitePersons, terminals,
                withRaw  ? "baseline: raw SQLite, same reads"
                : withPq ? "baseline: raw libpq, same reads, on the station's connection"
                         : "no raw baseline (not an SQLite dictionary)");
    printHead(R);

    // Another station renames a person between two showings, untimed (on a
    // server it notifies, as the station's own do; on SQLite the next look
    // finds the file changed, which counts for every table). On a server
    // its news has reached the station before the window is shown again.
    RawLibpq otherStation{withPq ? serverConnect.toStdString() : std::string()};
    // The program's start-up has the watch look once the database is usable.
    watch->check();
    int renames = 0;
    auto renameSomeone = [&] {
        const std::string name = ++renames % 2 ? "Umbenannt, Anna" : "Umbenannt, Berta";
        if (withPq) {
            const quint64 told = watch->changesTo(kolv::Table::Persons);
            otherStation.exec("begin");
            otherStation.exec("update fingerid set name=$1 where pid=1", {name});
            otherStation.exec("select pg_notify('kolv_changes', current_schema() || ';' || txid_current() || "
                              "';fingerid')");
            otherStation.exec("commit");
            QElapsedTimer waited;
            waited.start();
            while (watch->changesTo(kolv::Table::Persons) == told && waited.elapsed() < 5000)
                QThread::msleep(1);
        } else if (withRaw) {
            raw.exec(("update fingerid set name='" + name + "' where pid=1").c_str());
        }
    };

    // A window hidden and shown again, timed from the showing until it has
    // painted (or until show() returns: the station's part before the
    // paint), with or without another station's rename in between.
    enum class Timed { UntilPainted, UntilShown, AfterARename };
    auto showAgain = [&](QWidget &window, PaintProbe &painted, Timed timed) {
        window.hide();
        if (timed == Timed::AfterARename)
            renameSomeone();
        app.processEvents();
        painted.arm();
        st.start();
        window.show();
        if (timed == Timed::UntilShown) {
            const double shown = st.ms();
            painted.wait();
            return shown;
        }
        painted.wait();
        return st.ms();
    };

    // --only SECTION: one section of figures, for a profile of it.
    auto want = [&](const char *section) { return opt.only.isEmpty() || opt.only == QLatin1String(section); };
    int persons = 0;
    QElapsedTimer first;
    size_t heapPersons = 0, heapTerminals = 0;
    if (want("persons")) {
        // "Personen zuweisen"
        QTableView *grid = control<QTableView>(&zuweisung, "pgrid");
        PaintProbe gridPainted({grid->viewport()});
        PaintProbe searchPainted({control<QLineEdit>(&zuweisung, "search")});
        const size_t heapBefore = heapInUse();
        Trips firstTrips;
        const double firstShow = counting(firstTrips, [&] {
            first.start();
            zuweisung.show();
            gridPainted.wait();
            return elapsedMs(first);
        });
        heapPersons = heapInUse() - heapBefore;
        zuweisung.hide();
        tripTable.emplace_back("Personen zuweisen: first showing", firstTrips);
        auto showingRaw = [&] {
            t.start();
            const auto pids = templatePidsRaw();
            const auto rows = withPq ? readPersonsPq() : readPersonsRaw(rawByPid);
            if (!rows.empty())
                terminalsOfRaw(rows.front().pid);
            return elapsedMs(t);
        };
        // The first showing's reads, raw: the directory (tree and settings) too.
        t.start();
        if (withPq) {
            pq.exec("select typ, typid, parentref, bezeichnung, level from geraetetree");
            pq.exec("select schluessel, wert from ini where schluessel like $1", {"DOCKPORT%"});
        }
        const double firstRaw = elapsedMs(t) + showingRaw();
        printFigure("Personen zuweisen: first showing", Samples{{firstShow}},
                    withBaseline ? Samples{{firstRaw}} : Samples{}, "");
        auto [showP, showPRaw] = paired(
            "Personen zuweisen: showing again", [&] { return showAgain(zuweisung, gridPainted, Timed::UntilPainted); },
            showingRaw);
        printFigure("Personen zuweisen: showing again", showP, showPRaw, "<= 0.2x");
        // The station's part of it: the look and the showing's handler
        // (nothing read); the rest is Qt painting the window.
        auto [showPOwn, showPOwnRaw] = paired(
            "  of which the look, no paint", [&] { return showAgain(zuweisung, gridPainted, Timed::UntilShown); },
            showingRaw);
        printFigure("  of which the look, no paint", showPOwn, showPOwnRaw, "<= 0.2x");
        // What it reads after the change: on SQLite everything it shows, on
        // a server the persons (the ticks of the first person are as before).
        auto [changedP, changedPRaw] = paired(
            "Personen zuweisen: again, a person renamed",
            [&] { return showAgain(zuweisung, gridPainted, Timed::AfterARename); },
            [&] {
                // After a rename as well: on SQLite every connection's cache
                // of the file is void after another's write.
                renameSomeone();
                if (!withPq)
                    return showingRaw();
                t.start();
                readPersonsPq();
                return elapsedMs(t);
            });
        printFigure("Personen zuweisen: again, a person renamed", changedP, changedPRaw, "<= 1.5x");

        persons = zuweisung.persons()->rowCount();
        // Each side counts its own rounds: the order of the two alternates.
        int step = 0, rawStep = 0;
        auto [moveP, moveRaw] = paired(
            "Personen zuweisen: cursor move",
            [&] {
                const int row = int((int64_t(++step) * 7919) % std::max(1, persons));
                gridPainted.arm();
                st.start();
                zuweisung.setCurrentRow(row);
                gridPainted.wait();
                return st.ms();
            },
            [&] {
                t.start();
                terminalsOfRaw(1 + int((int64_t(++rawStep) * 7919) % std::max(1, persons)));
                return elapsedMs(t);
            });
        printFigure("Personen zuweisen: cursor move", moveP, moveRaw, withPq ? "" : "<= 3.4 ms, flat");
        if (withPq) {
            // The reads alone, without the window's model and paint: the data
            // module's calls a showing and a cursor move make, persons by number
            // and, as the window reads them, with the names of its last reading
            // kept where they did not change.
            PersonListCache reading;
            auto [readsP, readsPRaw] = paired(
                "  reads of a showing",
                [&] {
                    st.start();
                    const auto pids = assign::readTemplatePids(dm, persons);
                    const auto rows = assign::readPersons(dm, QStringLiteral("pid"), &reading);
                    if (!rows.isEmpty())
                        assign::readAssignedTerminals(dm, rows.front().pid);
                    return st.ms();
                },
                showingRaw);
            printFigure("  reads of a showing", readsP, readsPRaw, "<= 1.5x");
            auto [readMove, readMoveRaw] = paired(
                "  read of a cursor move",
                [&] {
                    const int pid = 1 + int((int64_t(++step) * 7919) % std::max(1, persons));
                    st.start();
                    assign::readAssignedTerminals(dm, pid);
                    return st.ms();
                },
                [&] {
                    t.start();
                    terminalsOfRaw(1 + int((int64_t(++rawStep) * 7919) % std::max(1, persons)));
                    return elapsedMs(t);
                });
            printFigure("  read of a cursor move", readMove, readMoveRaw, "<= 1.5x");
        }

        zuweisung.pgridTitleClick(1);
        const char *keystrokes[] = {"w", "wa", "wag", "wagn", "wagne", "wagner", "wagner,", "wagner, l"};
        int key = 0;
        const Samples typed = rounds(std::max(R, 8), [&] {
            const QString text = QString::fromUtf8(keystrokes[key++ % 8]);
            searchPainted.arm();
            st.start();
            control<QLineEdit>(&zuweisung, "search")->setText(text);
            searchPainted.wait();
            return st.ms();
        });
        printAbsolute("Personen zuweisen: typed search by name", typed, "<= 3.2 ms");
        zuweisung.hide();
    }
    if (want("terminals")) {
        // "Geräte zuweisen"
        QAbstractItemView *terminalList = control<QListWidget>(&gzuweisen, "gbox");
        PaintProbe listPainted({control<QTableView>(&gzuweisen, "pbox")->viewport()});
        // A selection has painted when both the terminal and the changed ticks are on the surface.
        PaintProbe terminalsPainted({terminalList->viewport(), control<QTableView>(&gzuweisen, "pbox")->viewport()});
        const size_t heapBeforeG = heapInUse();
        Trips firstTrips;
        const double firstShowG = counting(firstTrips, [&] {
            first.start();
            gzuweisen.show();
            listPainted.wait();
            return elapsedMs(first);
        });
        heapTerminals = heapInUse() - heapBeforeG;
        gzuweisen.hide();
        tripTable.emplace_back("Geräte zuweisen: first showing", firstTrips);
        printAbsolute("Geräte zuweisen: first showing", Samples{{firstShowG}}, "");
        // The rows a showing shows, raw: the persons by name and the first
        // terminal's.
        auto showingRawG = [&] {
            t.start();
            const auto rows = withPq ? readPersonsPq() : readPersonsRaw(rawByName);
            pidsOfRaw("1");
            return elapsedMs(t);
        };
        auto [showG, showGRaw] = paired(
            "Geräte zuweisen: showing again", [&] { return showAgain(gzuweisen, listPainted, Timed::UntilPainted); },
            showingRawG);
        printFigure("Geräte zuweisen: showing again", showG, showGRaw, "<= 0.2x");
        auto [showGOwn, showGOwnRaw] = paired(
            "  of which the look, no paint", [&] { return showAgain(gzuweisen, listPainted, Timed::UntilShown); },
            showingRawG);
        printFigure("  of which the look, no paint", showGOwn, showGOwnRaw, "<= 0.2x");
        auto [changedG, changedGRaw] = paired(
            "Geräte zuweisen: again, a person renamed",
            [&] { return showAgain(gzuweisen, listPainted, Timed::AfterARename); },
            [&] {
                renameSomeone();
                return showingRawG();
            });
        printFigure("Geräte zuweisen: again, a person renamed", changedG, changedGRaw, "<= 1.3x");
        if (withPq) {
            PersonListCache reading;
            auto [readsG, readsGRaw] = paired(
                "  reads of a showing",
                [&] {
                    st.start();
                    const auto rows = assign::readPersons(dm, QStringLiteral("pid"), &reading);
                    assign::readAssignedPids(dm, QStringLiteral("1"), rows.size() / 50);
                    return st.ms();
                },
                [&] {
                    t.start();
                    const auto rows = readPersonsPq();
                    pidsOfRaw("1");
                    return elapsedMs(t);
                });
            printFigure("  reads of a showing", readsG, readsGRaw, "<= 1.5x");
        }

        int selection = 0, rawSelection = 0;
        auto [selectG, selectRaw] = paired(
            "Geräte zuweisen: select a terminal",
            [&] {
                const int row = (++selection * 37) % std::max(1, terminals);
                terminalsPainted.arm();
                st.start();
                control<QListWidget>(&gzuweisen, "gbox")->setCurrentRow(row);
                terminalsPainted.wait();
                return st.ms();
            },
            [&] {
                t.start();
                pidsOfRaw(std::to_string(1 + (++rawSelection * 37) % std::max(1, terminals)));
                return elapsedMs(t);
            });
        printFigure("Geräte zuweisen: select a terminal", selectG, selectRaw, withPq ? "" : "<= 2 ms");
        if (withPq) {
            int readSelection = 0, rawReadSelection = 0;
            auto [readSelect, readSelectRaw] = paired(
                "  read of a terminal selection",
                [&] {
                    const QString id = QString::number(1 + (++readSelection * 37) % std::max(1, terminals));
                    st.start();
                    assign::readAssignedPids(dm, id, sitePersons / 50);
                    return st.ms();
                },
                [&] {
                    t.start();
                    pidsOfRaw(std::to_string(1 + (++rawReadSelection * 37) % std::max(1, terminals)));
                    return elapsedMs(t);
                });
            printFigure("  read of a terminal selection", readSelect, readSelectRaw, "<= 1.5x");
        }
        // Where the time of a selection goes: the same without waiting for the paint.
        const Samples selectCall = rounds(R, [&] {
            const int row = (++selection * 37) % std::max(1, terminals);
            t.start();
            control<QListWidget>(&gzuweisen, "gbox")->setCurrentRow(row);
            const double ms = elapsedMs(t);
            app.processEvents();
            return ms;
        });
        printAbsolute("  of which the call, before painting", selectCall, "");
        gzuweisen.hide();
    }
    if (want("writes")) {
        // The status tick: the three settings read afresh, in one read, against
        // the same read raw.
        RawSqlite::Statement rawSettings(raw.handle(), "select schluessel, wert from ini where schluessel in (?,?,?)");
        const std::string statusKeys[] = {
            Tdbini::settingsKey(settingskeys::service, settingskeys::isAlive).toStdString(),
            Tdbini::settingsKey(settingskeys::pelvar, settingskeys::doUpdate).toStdString(),
            Tdbini::settingsKey(settingskeys::pelvar, settingskeys::didUpdate).toStdString()};
        const auto tickRawReads = [&] {
            t.start();
            std::string values[3];
            const auto keep = [&](const std::string &key, std::string value) {
                for (int i = 0; i < 3; ++i)
                    if (key == statusKeys[i])
                        values[i] = std::move(value);
            };
            if (withPq) {
                pq.each("select schluessel, wert from ini where schluessel in ($1,$2,$3)",
                        {statusKeys[0], statusKeys[1], statusKeys[2]},
                        [&](const PGresult *r, int row) { keep(columnText(r, row, 0), columnText(r, row, 1)); });
            } else {
                for (int i = 0; i < 3; ++i)
                    rawSettings.bind(i + 1, statusKeys[i]);
                rawSettings.each([&](sqlite3_stmt *s) { keep(columnText(s, 0), columnText(s, 1)); });
            }
            return elapsedMs(t);
        };
        auto [tick, tickRaw] = paired(
            "status tick",
            [&] {
                st.start();
                const ServiceStatus status = app::readServiceStatus(settings);
                const double ms = st.ms();
                return status.service.isEmpty() ? -1 : ms;
            },
            tickRawReads);
        printFigure("status tick", tick, tickRaw, "<= 1.5x");
        {
            // The same tick as the main window runs it every second: the
            // reads and what it does with them on the status bar.
            Tmainform mainform(station);
            mainform.timerTimer();
            auto [windowTick, windowTickRaw] = paired(
                "status tick of the main window",
                [&] {
                    st.start();
                    mainform.timerTimer();
                    return st.ms();
                },
                tickRawReads);
            printFigure("status tick of the main window", windowTick, windowTickRaw, "<= 1.5x");
        }

        if (withRaw) {
            // Following the other stations while nothing changes: one look of
            // the change watch (a window shown starts it), against the raw
            // read of the file's version on SQLite.
            watch->follow();
            RawSqlite::Statement rawVersion(raw.handle(), "pragma data_version");
            auto [look, lookRaw] = paired(
                "a look for changes, nothing changed",
                [&] {
                    st.start();
                    watch->check();
                    return st.ms();
                },
                [&] {
                    t.start();
                    rawVersion.each([](sqlite3_stmt *) {});
                    return elapsedMs(t);
                });
            printFigure("a look for changes, nothing changed", look, lookRaw, "");
            watch->unfollow();
        }

        // Storing a new person: 10 fingers x 3 scans, the best scans of two
        // chosen fingers, 50 terminals; against the same statements raw.
        dm.LoadTerminals(settings);
        FingerList fingers;
        ScanList scans;
        EnrolmentSave save;
        for (int pos = 0; pos < fingers.size(); ++pos) {
            Tfinger &f = fingers.at(pos);
            f.ScanCount = 3;
            f.BestScan = 2;
            f.Rank = pos + 1;
            f.Selected = pos < 2;
            if (f.Selected)
                save.fingerSlots[size_t(pos)] = &f;
            for (int n = 0; n < 3; ++n) {
                auto scan = std::make_unique<Tscan>();
                scan->FingerNo = f.FingerNo;
                scan->ScanIndex = n;
                scan->TemplateLength = TEMPLATE_SIZE;
                std::fill(std::begin(scan->Template), std::end(scan->Template), uint8_t(0x21 + n));
                scan->Score = 50 + n;
                scan->Best = n == 1;
                scans.append(std::move(scan));
            }
        }
        for (int i = 0; i < std::min(50, dm.TerminalCount()); ++i)
            save.terminals.push_back(*dm.GetTerminal(i));
        save.name = QStringLiteral("Neu, Person");
        RawSqlite::Statement rawHolder(raw.handle(), "select name from fingerid where pid=?");
        RawSqlite::Statement rawTree(raw.handle(), "select typid from geraetetree where typ='G'");
        RawSqlite::Statement rawFingerType(raw.handle(), "select wert from ini where schluessel=?");
        RawSqlite::Statement rawPerson(raw.handle(), "insert into fingerid (pid,name) values(?,?)");
        RawSqlite::Statement rawArchiveDelete(raw.handle(), "delete from Fingerdata_archiv where PID=?");
        RawSqlite::Statement rawArchive(raw.handle(),
                                        "insert into Fingerdata_archiv (PID,FID,Scannumber,Datatype,score,ranking,"
                                        "selected,fingerselected,bestscanindex,fdata) values(?,?,?,?,?,?,?,?,?,?)");
        RawSqlite::Statement rawTemplateDelete(raw.handle(), "delete from Fingerdata where PID=?");
        RawSqlite::Statement rawTemplate(raw.handle(),
                                         "insert into Fingerdata (PID,FID,Datatype,fdata) values(?,?,?,?)");
        RawSqlite::Statement rawAssign(raw.handle(), "insert into fingerid_to_geraet (pid,geraet) values(?,?)");
        RawSqlite::Statement rawJournal(raw.handle(),
                                        "insert into fingerstatus (pid,geraet,action,postet) values(?,?,'+',?)");
        // The audit trail's entry, which the station writes in the same transaction.
        RawSqlite::Statement rawTrail(
            raw.handle(), "insert into pelvar_protokoll (token,zeit_lokal,zeit_utc,station,konto,aktion,pid,"
                          "finger,geraete,details) values(?,?,?,?,?,'enrolled',?,?,?,?)");
        // New numbers above the highest stored one, so that a second run on
        // the same installation stores new persons too.
        int32_t nextPid = 0;
        dm.forEachTypedRow(QStringLiteral("select max(pid) from fingerid"), {},
                           [&](const RowReader &row) { nextPid = int32_t(row.integer(0)); });
        // Raw libpq: the same rows in one pipeline (start, writer lock, the
        // number's check, the writes, the commit), the fewest round trips a
        // client can take; blobs bound in binary.
        auto storePq = [&](int32_t pid) {
            struct Statement
            {
                std::string sql;
                std::vector<std::string> values;
                std::vector<int> formats;
            };
            std::vector<Statement> batch;
            const std::string p = std::to_string(pid);
            batch.push_back({"begin", {}, {}});
            batch.push_back({"select pg_advisory_xact_lock(1263488086)", {}, {}});
            batch.push_back({"select name from fingerid where pid=$1", {p}, {0}});
            // What the station checks of the ticked terminals: still in the tree, still fingerprint terminals.
            batch.push_back({"select typid from geraetetree where typ='G'", {}, {}});
            batch.push_back({"select schluessel, wert from ini where schluessel like $1", {"DOCKPORT%"}, {0}});
            batch.push_back({"insert into fingerid (pid,name) values($1,$2)", {p, save.name.toStdString()}, {0, 0}});
            batch.push_back({"delete from Fingerdata_archiv where PID=$1", {p}, {0}});
            Statement archive{"insert into Fingerdata_archiv (PID,FID,Scannumber,Datatype,score,ranking,selected,"
                              "fingerselected,bestscanindex,fdata) values",
                              {},
                              {}};
            for (int i = 0; i < scans.size(); ++i) {
                const Tscan &scan = scans.at(i);
                const QByteArray stamped = module::stampedTemplate(scan, pid);
                const std::string values[] = {p,
                                              std::to_string(scan.FingerNo),
                                              std::to_string(scan.ScanIndex + 1),
                                              "1",
                                              std::to_string(scan.Score),
                                              "1",
                                              scan.Best ? "true" : "false",
                                              "true",
                                              "2"};
                archive.sql += i ? ",(" : "(";
                for (int v = 0; v < 10; ++v)
                    archive.sql += (v ? ",$" : "$") + std::to_string(archive.values.size() + size_t(v) + 1);
                archive.sql += ")";
                for (const std::string &v : values) {
                    archive.values.push_back(v);
                    archive.formats.push_back(0);
                }
                archive.values.emplace_back(stamped.constData(), size_t(stamped.size()));
                archive.formats.push_back(1);
            }
            batch.push_back(archive);
            batch.push_back({"delete from Fingerdata where PID=$1", {p}, {0}});
            Statement templates{"insert into Fingerdata (PID,FID,Datatype,fdata) values", {}, {}};
            for (const Tfinger *f : save.fingerSlots) {
                if (!f)
                    continue;
                const QByteArray stamped = module::stampedTemplate(*scans.FindScan(f->FingerNo, f->BestScan), pid);
                const size_t n = templates.values.size();
                templates.sql += std::string(n ? ",(" : "(") + "$" + std::to_string(n + 1) + ",$" +
                                 std::to_string(n + 2) + ",$" + std::to_string(n + 3) + ",$" + std::to_string(n + 4) +
                                 ")";
                templates.values.insert(
                    templates.values.end(),
                    {p, std::to_string(f->FingerNo), "1", std::string(stamped.constData(), size_t(stamped.size()))});
                templates.formats.insert(templates.formats.end(), {0, 0, 0, 1});
            }
            batch.push_back(templates);
            Statement assign{"insert into fingerid_to_geraet (pid,geraet) values", {}, {}};
            Statement journal{"insert into fingerstatus (pid,geraet,action,postet) values", {}, {}};
            const std::string now =
                QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString();
            for (const tgeraet &terminal : save.terminals) {
                const size_t a = assign.values.size(), j = journal.values.size();
                assign.sql +=
                    std::string(a ? ",(" : "(") + "$" + std::to_string(a + 1) + ",$" + std::to_string(a + 2) + ")";
                assign.values.insert(assign.values.end(), {p, terminal.typid.toStdString()});
                journal.sql += std::string(j ? ",(" : "(") + "$" + std::to_string(j + 1) + ",$" +
                               std::to_string(j + 2) + ",'+',$" + std::to_string(j + 3) + ")";
                journal.values.insert(journal.values.end(), {p, terminal.typid.toStdString(), now});
            }
            assign.formats.assign(assign.values.size(), 0);
            journal.formats.assign(journal.values.size(), 0);
            batch.push_back(assign);
            batch.push_back(journal);
            batch.push_back({"commit", {}, {}});
            // On a connection of its own: during a save the station's data
            // thread listens on its connection for other stations' news and
            // would read the raw client's results off it (the run hung).
            PGconn *c = otherStation.handle();
            PQenterPipelineMode(c);
            for (const Statement &s : batch) {
                std::vector<const char *> values;
                std::vector<int> lengths;
                for (const std::string &v : s.values) {
                    values.push_back(v.data());
                    lengths.push_back(int(v.size()));
                }
                PQsendQueryParams(c, s.sql.c_str(), int(values.size()), nullptr, values.data(), lengths.data(),
                                  s.formats.data(), 0);
            }
            PQpipelineSync(c);
            PQflush(c);
            for (;;) {
                PGresult *r = PQgetResult(c);
                if (!r)
                    continue;
                const ExecStatusType status = PQresultStatus(r);
                if (status == PGRES_FATAL_ERROR)
                    std::fprintf(stderr, "raw libpq: %s\n", PQresultErrorMessage(r));
                PQclear(r);
                if (status == PGRES_PIPELINE_SYNC)
                    break;
            }
            PQexitPipelineMode(c);
        };
        auto [store, storeRaw] = paired(
            "store an enrolment (10x3 scans, 50 terminals)",
            [&] {
                save.pid = ++nextPid;
                st.start();
                enrol::saveEnrolment(dm, clock, fingers, scans, save);
                return st.ms();
            },
            [&] {
                const int32_t pid = ++nextPid;
                t.start();
                if (withPq) {
                    storePq(pid);
                    return elapsedMs(t);
                }
                raw.exec("BEGIN IMMEDIATE");
                rawHolder.bind(1, pid);
                rawHolder.each([](sqlite3_stmt *) {});
                // What the station checks of the ticked terminals: still in the tree, still fingerprint terminals.
                std::set<std::string> inTree;
                rawTree.each([&](sqlite3_stmt *s) { inTree.insert(columnText(s, 0)); });
                for (const tgeraet &terminal : save.terminals) {
                    rawFingerType.bind(
                        1, Tdbini::settingsKey(settingskeys::dockPort + terminal.typid, settingskeys::fingerType)
                               .toStdString());
                    rawFingerType.each([](sqlite3_stmt *) {});
                }
                rawPerson.bind(1, pid);
                rawPerson.bind(2, save.name.toStdString());
                rawPerson.run();
                rawArchiveDelete.bind(1, pid);
                rawArchiveDelete.run();
                for (int i = 0; i < scans.size(); ++i) {
                    const Tscan &scan = scans.at(i);
                    const QByteArray stamped = module::stampedTemplate(scan, pid);
                    const int values[] = {pid, scan.FingerNo, scan.ScanIndex + 1, 1, scan.Score, 1, scan.Best, 1, 2};
                    for (int v = 0; v < 9; ++v)
                        rawArchive.bind(v + 1, values[v]);
                    rawArchive.bind(10, stamped.constData(), int(stamped.size()));
                    rawArchive.run();
                }
                rawTemplateDelete.bind(1, pid);
                rawTemplateDelete.run();
                for (const Tfinger *f : save.fingerSlots) {
                    if (!f)
                        continue;
                    const QByteArray stamped = module::stampedTemplate(*scans.FindScan(f->FingerNo, f->BestScan), pid);
                    rawTemplate.bind(1, pid);
                    rawTemplate.bind(2, f->FingerNo);
                    rawTemplate.bind(3, 1);
                    rawTemplate.bind(4, stamped.constData(), int(stamped.size()));
                    rawTemplate.run();
                }
                for (const tgeraet &terminal : save.terminals) {
                    const std::string id = terminal.typid.toStdString();
                    rawAssign.bind(1, pid);
                    rawAssign.bind(2, id);
                    rawAssign.run();
                    rawJournal.bind(1, pid);
                    rawJournal.bind(2, id);
                    rawJournal.bind(
                        3, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString());
                    rawJournal.run();
                }
                const QDateTime now = QDateTime::currentDateTime();
                QStringList ids;
                for (const tgeraet &terminal : save.terminals)
                    ids << terminal.typid;
                rawTrail.bind(1, pid);
                rawTrail.bind(2, now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString());
                rawTrail.bind(3, now.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString());
                rawTrail.bind(4, std::string("station"));
                rawTrail.bind(5, std::string("operator"));
                rawTrail.bind(6, pid);
                rawTrail.bind(7, std::string("1,2"));
                rawTrail.bind(8, ids.join(QLatin1Char(',')).toStdString());
                rawTrail.bind(9, std::string("30 Scans archiviert"));
                rawTrail.run();
                raw.exec("COMMIT");
                return elapsedMs(t);
            });
        printFigure("store an enrolment (10x3 scans, 50 terminals)", store, storeRaw,
                    withPq ? "<= 0.25 s at 20 ms" : "<= 1.5x");
    }
    if (want("persons") && want("terminals"))
        std::printf("heap held after the first showing: Personen zuweisen %.0f bytes/person, Geräte zuweisen %.0f "
                    "bytes/person (goal < 200)\n",
                    double(heapPersons) / std::max(1, persons), double(heapTerminals) / std::max(1, persons));
    std::printf("\nround trips of the station per action (fewest / most over the rounds)%s\n",
                relay ? "; the relay's count beside them" : "");
    for (const auto &[figure, trips] : tripTable) {
        if (relay)
            std::printf("  %-44s %3lld / %3lld   relay %3lld / %3lld\n", figure.c_str(), trips.fewest, trips.most,
                        trips.relayFewest, trips.relayMost);
        else
            std::printf("  %-44s %3lld / %3lld\n", figure.c_str(), trips.fewest, trips.most);
    }
    return 0;
}
