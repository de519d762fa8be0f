// bench-trail: the "Protokoll" window on an audit trail of a million entries
// (five years of a site of 20,000 persons), against raw SQLite reading the
// same rows. Each figure is timed until the list has painted.
//
//   bench-trail [--entries N] [--rounds R]   generates an installation and measures
//   bench-trail --generate DIR [--entries N] only writes the installation (SQLite, or
//                                            the server DIR/daten/kolv.add names)
//   bench-trail --dir DIR [--rounds R]       measures an existing installation; on a
//                                            server without the raw baseline
//   --check-entries N                        the trail "Protokoll prüfen" walks on
//                                            SQLite (100,000)
#include "app/tprotokollform.h"
#include "app/trailmodel.h"
#include "bench/support/paintprobe.h"
#include "bench/support/rawsqlite.h"
#include "bench/support/rounds.h"
#include "data/clock.h"
#include "data/csvfile.h"
#include "data/tdbini.h"
#include "data/tdm.h"
#include "data/trail.h"
#include "data/trailchain.h"
#include "data/trailexport.h"
#include "data/trailschema.h"
#include "data/trailtext.h"
#include "module/station.h"
#include "tools/kolv-setup/kolvschema.h"
#include "ui/operatorui.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The window's operator prompts, answered at once without a dialog: messages go to stderr,
// confirmations are declined and every chooser returns an empty path.
class SilentUi : public OperatorUi
{
public:
    void message(const QString &text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    bool confirm(const QString &, Default) override { return false; }
    QString chooseFolder(const QString &) override { return {}; }
    QString chooseFile() override { return {}; }
    QString chooseSaveFile(const QString &, const QString &, const QString &) override { return {}; }
};

struct Options
{
    // Defaults: a million entries, seven rounds, 100,000 chained entries for the check.
    int entries = 1000000;
    int rounds = 7;
    int checkEntries = 100000;
    QString dir;
    QString generate;
};

Options parse(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        // A missing or non-numeric value gives atoi's 0, which is then raised to the minimum:
        // 1,000 entries, 5 rounds. Unknown arguments are skipped.
        if (a == "--entries" && i + 1 < argc)
            o.entries = std::max(1000, std::atoi(argv[++i]));
        else if (a == "--check-entries" && i + 1 < argc)
            o.checkEntries = std::max(1000, std::atoi(argv[++i]));
        else if (a == "--rounds" && i + 1 < argc)
            o.rounds = std::max(5, std::atoi(argv[++i]));
        else if (a == "--dir" && i + 1 < argc)
            o.dir = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--generate" && i + 1 < argc)
            o.generate = QString::fromLocal8Bit(argv[++i]);
    }
    return o;
}

// The entries of five years from 2020 on, one every 158 seconds, in time
// order: 20,000 persons, the actions about as often as a site does them
// (firmware loads and settings rare), written by four stations. Generated
// by the engine itself, one statement, with the indexes built afterwards.
QString fillTrail(QSqlDatabase &db, int entries)
{
    // Both engines number the rows i = 1..entries. SQLite uses a recursive CTE and the server uses
    // generate_series.
    const bool sqlite = kolv::engineOf(db) == kolv::Engine::Sqlite;
    const QString table = data::trailTable();
    const QString numbers =
        sqlite ? QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) ")
                     .arg(entries)
               : QString();
    const QString from = sqlite ? QStringLiteral(" from n")
                                : QStringLiteral(" from generate_series(1::bigint, %1) as n(i)").arg(entries);
    // Entry i lies i × 158 seconds after the start, and the same text goes into zeit_lokal and
    // zeit_utc. A million entries span 158,000,000 s, about 1,829 days.
    const QString time = sqlite ? QStringLiteral("datetime(1577836800 + i * 158, 'unixepoch')")
                                : QStringLiteral("to_char(timestamp '2020-01-01' + i * interval '158 seconds', "
                                                 "'YYYY-MM-DD HH24:MI:SS')");
    // The doubled % becomes a single one where it is substituted below. 7919 shares no factor with
    // 10,000, so every 10,000 consecutive i hit each remainder exactly once.
    const QString mod = sqlite ? QStringLiteral("((i * 7919) %% 10000)") : QStringLiteral("mod(i * 7919, 10000)");
    // The thresholds give exact shares: assigned 35%, unassigned 15%, enrolled 10%, rescanned and
    // journalled 8% each, renamed and deleted 5% each, finger_moved 4%, renumbered 3%,
    // sync_requested 1.9%, settings 5.05% and firmware 0.05%, which is 500 in a million.
    const QString action = QStringLiteral("case when %1 < 3500 then 'assigned' when %1 < 5000 then 'unassigned' "
                                          "when %1 < 6000 then 'enrolled' when %1 < 6800 then 'rescanned' "
                                          "when %1 < 7600 then 'journalled' when %1 < 8100 then 'renamed' "
                                          "when %1 < 8400 then 'renumbered' when %1 < 8800 then 'finger_moved' "
                                          "when %1 < 9300 then 'deleted' when %1 < 9490 then 'sync_requested' "
                                          "when %1 < 9995 then 'settings' else 'firmware' end")
                               .arg(QString(mod).replace(QStringLiteral("%%"), QStringLiteral("%")));
    // The same argument holds for 104729 and 20,000: each run of 20,000 consecutive i covers
    // persons 1 to 20,000 once. A million entries therefore give 50 per person.
    const QString pid =
        sqlite ? QStringLiteral("(i * 104729) % 20000 + 1") : QStringLiteral("mod(i * 104729, 20000) + 1");
    // The station names go station-0 to station-3 in turn.
    const QString station =
        sqlite ? QStringLiteral("'station-' || (i % 4)") : QStringLiteral("'station-' || mod(i, 4)");
    QStringList statements;
    for (const QString &s : data::trailTableStatements(kolv::engineOf(db)))
        if (s.startsWith(QLatin1String("create index")))
            statements << QStringLiteral("drop index if exists ") + s.section(QLatin1Char(' '), 2, 2);
    statements << numbers +
                      QStringLiteral("insert into %1 (token,zeit_lokal,zeit_utc,station,konto,aktion,pid,geraete) "
                                     "select i, %2, %2, %3, 'operator', %4, %5, '4'")
                          .arg(table, time, station, action, pid) +
                      from;
    for (const QString &s : data::trailTableStatements(kolv::engineOf(db)))
        if (s.startsWith(QLatin1String("create index")))
            statements << s;
    if (sqlite)
        statements << QStringLiteral("analyze");
    else
        statements << QStringLiteral("analyze ") + table;
    // The first statement that fails ends the run with its SQL attached, and the statements before
    // it stay applied; nothing here wraps them in a transaction.
    for (const QString &sql : statements) {
        QSqlQuery q(db);
        if (!q.exec(sql))
            return q.lastError().text() + QStringLiteral(": ") + sql;
    }
    return {};
}

QString generate(const QString &dir, int entries)
{
    const QString file = QDir(dir).filePath(QString::fromLatin1(kolv::dictionaryPath()));
    // An installation is created only when its dictionary is missing, so an existing one,
    // including one whose dictionary names a server, just receives the entries.
    if (!QFile::exists(file)) {
        const QString error = kolv::createInstallation(dir, true);
        if (!error.isEmpty())
            return error;
    }
    kolv::Dictionary d;
    QString error = kolv::readDictionary(file, &d);
    if (error.isEmpty())
        error = kolv::openConnection(d, QStringLiteral("generator"));
    if (error.isEmpty()) {
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("generator"), false);
        error = fillTrail(db, entries);
        db.close();
    }
    // The QSqlDatabase handle went out of scope at the brace above, which Qt requires before the
    // connection is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("generator"));
    return error;
}

bool isSqliteFile(const QString &file)
{
    QFile f(file);
    // The 16-byte header that every SQLite database file starts with. A server dictionary lacks
    // it, and the run then has no raw baseline.
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3\0", 16);
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const Options opt = parse(argc, argv);
    // --generate writes the installation and exits without measuring.
    if (!opt.generate.isEmpty()) {
        const QString error = generate(opt.generate, opt.entries);
        std::fprintf(stderr, "%s\n", error.isEmpty() ? "generated" : qPrintable(error));
        return error.isEmpty() ? 0 : 1;
    }
    // The temporary directory, with any installation generated into it, is removed when main
    // returns.
    QTemporaryDir tmp;
    QString installation = opt.dir;
    if (installation.isEmpty()) {
        QElapsedTimer t;
        t.start();
        const QString error = generate(tmp.path(), opt.entries);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        installation = tmp.path();
        std::printf("generated %d entries in %.0f ms\n", opt.entries, elapsedMs(t));
    }
    const QString dictionary = QDir(installation).filePath(QString::fromLatin1(kolv::dictionaryPath()));

    Tdm dm;
    dm.setConnectionPath(dictionary);
    Tdbini settings(dm);
    Clock clock;
    // The window sees the same "now" in every run.
    clock.set(QDateTime(QDate(2024, 12, 31), QTime(12, 0)));
    SilentUi ui;
    // The station holds pointers to these locals. The window is declared after them and is
    // therefore destroyed first.
    Station station;
    station.dm = &dm;
    station.Settings = &settings;
    station.clock = &clock;
    station.prompts = &ui;
    Tprotokollform window(station);
    QTableView *list = window.liste();
    // The filter widgets are found by object name, so the measurements drive them the way the
    // window's own signals would.
    QLineEdit *pidedit = window.findChild<QLineEdit *>(QStringLiteral("pidedit"));
    QComboBox *actions = window.findChild<QComboBox *>(QStringLiteral("aktionbox"));
    QCheckBox *range = window.findChild<QCheckBox *>(QStringLiteral("zeitraum"));
    QDateEdit *fromEdit = window.findChild<QDateEdit *>(QStringLiteral("vonedit"));
    QDateEdit *toEdit = window.findChild<QDateEdit *>(QStringLiteral("bisedit"));
    PaintProbe painted({list->viewport()});

    const bool withRaw = isSqliteFile(dictionary);
    RawSqlite raw(withRaw ? dictionary.toStdString() : std::string());
    int total = 0;
    // The total is read through dm, so it is known on a server too. The offset comparison uses it.
    dm.forEachTypedRow(QStringLiteral("select count(*) from %1").arg(data::trailTable()), {},
                       [&](const RowReader &row) { total = int(row.integer(0)); });
    std::printf("%d trail entries; %s\n", total,
                withRaw ? "baseline: raw SQLite, the same select of one page"
                        : "no raw baseline (not an SQLite dictionary)");
    const int R = opt.rounds;
    printHead(R);
    QElapsedTimer t;
    StationTimer st;
    // The two sides alternate round by round, so a change in the shared machine's load falls on
    // both alike.
    auto paired = [&](const std::function<double()> &stationSide, const std::function<double()> &baseline) {
        Samples s, b;
        for (int i = 0; i < R; ++i) {
            s.ms.push_back(stationSide());
            if (withRaw)
                b.ms.push_back(baseline());
        }
        return std::pair{s, b};
    };
    auto report = [&](const char *figure, const std::pair<Samples, Samples> &result, const char *goal) {
        // Without a baseline a ratio goal means nothing, so the line is printed with no goal.
        if (withRaw)
            printFigure(figure, result.first, result.second, goal);
        else
            printAbsolute(figure, result.first, "");
    };

    // The baseline: the page's rows read raw, each column copied out.
    const std::string columns = "select id, zeit_lokal, zeit_utc, station, konto, aktion, pid, pid_neu, finger, "
                                "finger_neu, geraete, details from pelvar_protokoll ";
    // Column 0 (id) is kept as an integer and columns 1 to 11 as copied texts.
    struct RawRow
    {
        long long id;
        std::string texts[11];
    };
    // The ordering and the limit of 200 match the station's page. Values are bound as text in
    // order, from parameter 1. Preparing the statement is part of the timed work.
    auto readRaw = [&](const std::string &where, const std::vector<std::string> &values) {
        RawSqlite::Statement stmt(raw.handle(),
                                  (columns + "where " + where + " order by zeit_utc desc, id desc limit 200").c_str());
        for (size_t i = 0; i < values.size(); ++i)
            stmt.bind(int(i + 1), values[i]);
        std::vector<RawRow> rows;
        stmt.each([&](sqlite3_stmt *st) {
            RawRow r{sqlite3_column_int64(st, 0), {}};
            for (int c = 1; c < 12; ++c)
                r.texts[c - 1] = columnText(st, c);
            rows.push_back(std::move(r));
        });
        return rows;
    };
    const QHash<QString, QString> names = data::readTerminalNames(dm);
    // The station's read of a page, with the texts the list shows.
    auto readStation = [&](const TrailFilter &filter, const std::optional<TrailPosition> &after) {
        const QVector<TrailRow> rows = data::readTrailPage(dm, filter, after, 200);
        QVector<QStringList> texts;
        texts.reserve(rows.size());
        for (const TrailRow &row : rows)
            texts << data::trailRowTexts(row, names);
        return rows;
    };

    struct Case
    {
        const char *name;
        TrailFilter filter;
        std::string where;
        std::vector<std::string> values;
    };
    const QDate day(2021, 6, 1);
    // A person is matched by either pid or pid_neu, which is why every such case binds the number
    // twice.
    const std::string ofNumber = "id in (select id from pelvar_protokoll where pid=? union all "
                                 "select id from pelvar_protokoll where pid_neu=?)";
    // TrailFilter is filled by position as person, from, to, action. The station's dates are
    // inclusive days, so the raw side uses a half-open range of UTC day starts: day plus 364 on
    // one side is day plus 365 on the other.
    const std::vector<Case> cases = {
        {"newest", {}, "1=1", {}},
        {"a person", {4711, {}, {}, {}}, ofNumber, {"4711", "4711"}},
        {"a rare action (firmware)", {{}, {}, {}, "firmware"}, "aktion=?", {"firmware"}},
        {"a common action", {{}, {}, {}, "assigned"}, "aktion=?", {"assigned"}},
        {"one day, 3 years back",
         {{}, day, day, {}},
         "zeit_utc>=? and zeit_utc<?",
         {data::utcStartOf(day).toStdString(), data::utcStartOf(day.addDays(1)).toStdString()}},
        {"one year, 3 years back",
         {{}, day, day.addDays(364), {}},
         "zeit_utc>=? and zeit_utc<?",
         {data::utcStartOf(day).toStdString(), data::utcStartOf(day.addDays(365)).toStdString()}},
        {"a person and a year",
         {4711, day, day.addDays(364), {}},
         ofNumber + " and zeit_utc>=? and zeit_utc<?",
         {"4711", "4711", data::utcStartOf(day).toStdString(), data::utcStartOf(day.addDays(365)).toStdString()}},
    };
    for (const Case &c : cases) {
        auto result = paired(
            [&] {
                // Only the station's side goes through StationTimer, so a callgrind profile holds
                // the station's read and not the baseline.
                st.start();
                readStation(c.filter, {});
                return st.ms();
            },
            [&] {
                t.start();
                readRaw(c.where, c.values);
                return elapsedMs(t);
            });
        report((std::string("read a page: ") + c.name).c_str(), result, "<= 1.5x");
    }
    // The next page after the last one read, pages far down the trail.
    {
        std::optional<TrailPosition> after;
        std::string lastTime = "9999";
        long long lastId = 0;
        // The walk goes forward by keyset position up to 2,000 pages of 200, which is 400,000
        // entries. A short page means the end of the trail, and after then stays at the last full
        // page.
        for (int skip = 0; skip < 2000; ++skip) {
            const auto rows = data::readTrailPage(dm, {}, after, 200);
            if (rows.size() < 200)
                break;
            after = data::positionAfter(rows.last());
        }
        // With no position found, ('9999', 0) ranks above every time text starting with a year,
        // and the raw read returns the newest page.
        if (after) {
            lastTime = after->utcTime.toStdString();
            lastId = after->id;
        }
        auto next = paired(
            [&] {
                st.start();
                readStation({}, after);
                return st.ms();
            },
            [&] {
                t.start();
                // The row-value comparison is the same keyset that readTrailPage continues from.
                // The id is bound as a 64-bit integer.
                RawSqlite::Statement stmt(raw.handle(), (columns + "where (zeit_utc, id) < (?, ?) order by zeit_utc "
                                                                   "desc, id desc limit 200")
                                                            .c_str());
                stmt.bind(1, lastTime);
                sqlite3_bind_int64(stmt.get(), 2, lastId);
                std::vector<RawRow> rows;
                stmt.each([&](sqlite3_stmt *row) {
                    RawRow r{sqlite3_column_int64(row, 0), {}};
                    for (int c = 1; c < 12; ++c)
                        r.texts[c - 1] = columnText(row, c);
                    rows.push_back(std::move(r));
                });
                return elapsedMs(t);
            });
        report("read a page: 2,000 pages down", next, "<= 1.5x");
    }

    // The window, until the list has painted: showing, scrolling to the
    // end (the next page), and a filter typed.
    const Samples showing = rounds(R, [&] {
        // Hiding the window and processing events outside the timing makes each round a fresh
        // show.
        window.hide();
        app.processEvents();
        painted.arm();
        st.start();
        window.show();
        painted.wait();
        return st.ms();
    });
    printAbsolute("window: showing, newest 200", showing, "<= 100 ms");
    // Every round scrolls the grown list to its new end. The row count printed afterwards shows
    // how many rows were loaded in total.
    const Samples scrolled = rounds(R, [&] {
        painted.arm();
        st.start();
        list->scrollToBottom();
        painted.wait();
        return st.ms();
    });
    printAbsolute("window: scroll to the end, next 200", scrolled, "<= 100 ms");
    std::printf("  rows in the list after scrolling: %d\n", window.rows()->rowCount());
    int person = 0;
    const Samples byPerson = rounds(R, [&] {
        // Each round types a different number: 7718, 15435, 3152 and so on.
        const QString text = QString::number(1 + (++person * 7717) % 20000);
        painted.arm();
        st.start();
        pidedit->setText(text);
        painted.wait();
        return st.ms();
    });
    printAbsolute("window: a person's number typed", byPerson, "<= 100 ms");
    pidedit->clear();
    const int rare = actions->findData(QStringLiteral("firmware"));
    const Samples byAction = rounds(R, [&] {
        // Going back to the first entry, off the clock, makes every timed step the same change to
        // firmware.
        actions->setCurrentIndex(0);
        app.processEvents();
        painted.arm();
        st.start();
        actions->setCurrentIndex(rare);
        painted.wait();
        return st.ms();
    });
    printAbsolute("window: a rare action chosen", byAction, "<= 100 ms");
    actions->setCurrentIndex(0);
    range->setChecked(true);
    const Samples byDay = rounds(R, [&] {
        {
            // With the from date's signals blocked, only the to date's change takes effect, so
            // each step causes a single reload. The dates go back to 2024-12-31 before the clock
            // starts.
            const QSignalBlocker quiet(fromEdit);
            fromEdit->setDate(QDate(2024, 12, 31));
        }
        toEdit->setDate(QDate(2024, 12, 31));
        app.processEvents();
        painted.arm();
        st.start();
        {
            const QSignalBlocker quiet(fromEdit);
            fromEdit->setDate(day);
        }
        toEdit->setDate(day);
        painted.wait();
        return st.ms();
    });
    printAbsolute("window: one day, 3 years back", byDay, "<= 100 ms");
    range->setChecked(false);

    // What paging by offset would cost half way down: what the window avoids.
    if (withRaw) {
        const Samples offset = rounds(R, [&] {
            t.start();
            RawSqlite::Statement stmt(raw.handle(),
                                      (columns + "order by zeit_utc desc, id desc limit 200 offset ?").c_str());
            stmt.bind(1, total / 2);
            int n = 0;
            stmt.each([&](sqlite3_stmt *) { ++n; });
            return elapsedMs(t);
        });
        printAbsolute("  for comparison: raw page at offset half the trail", offset, "");
    }

    // Exporting a month (about 16,000 entries) as CSV.
    QTemporaryDir out;
    TrailFilter month;
    month.from = QDate(2022, 3, 1);
    month.to = QDate(2022, 3, 31);
    int written = 0;
    // parse() keeps rounds at 5 or more, so this is always five rounds. written keeps the count of
    // the last round for the label.
    const Samples exported = rounds(std::min(R, 5), [&] {
        st.start();
        written = data::exportTrailCsv(dm, month, {}, out.filePath("monat.csv"));
        return st.ms();
    });
    printAbsolute(QStringLiteral("export one month as CSV (%1 entries)").arg(written).toStdString(), exported, "");

    // "Protokoll prüfen": the whole chain walked and every value computed
    // again. On SQLite on a trail of its own, written entry by entry as the
    // station writes them (the generated one above carries no chain); on a
    // server on the generated trail, which the server's trigger chained.
    QTemporaryDir chainDir;
    Tdm chained(QStringLiteral("chained"));
    Tdm *checked = &dm;
    if (withRaw) {
        QElapsedTimer written;
        written.start();
        const QString error = kolv::createInstallation(chainDir.path(), false);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        chained.setConnectionPath(QDir(chainDir.path()).filePath(QString::fromLatin1(kolv::dictionaryPath())));
        Clock writing;
        writing.set(QDateTime(QDate(2024, 1, 1), QTime(8, 0)));
        // Entries are written in transactions of 10,000, ten of them for 100,000. Two in three are
        // Assigned and the rest Enrolled, with persons numbered as in fillTrail.
        for (int done = 0; done < opt.checkEntries; done += 10000)
            chained.transaction([&] {
                for (int i = done; i < std::min(opt.checkEntries, done + 10000); ++i) {
                    TrailEntry e;
                    e.action = i % 3 ? TrailAction::Assigned : TrailAction::Enrolled;
                    e.pid = 1 + (i * 104729) % 20000;
                    e.terminals = {QStringLiteral("4")};
                    data::appendTrail(chained, writing, e);
                }
            });
        std::printf("wrote %d chained entries as the station does in %.0f ms\n", opt.checkEntries, elapsedMs(written));
        checked = &chained;
    }
    data::TrailCheck result;
    const Samples walked = rounds(std::min(R, 5), [&] {
        st.start();
        // result keeps the last round's check, and its count and text are printed below.
        result = data::checkTrail(*checked);
        return st.ms();
    });
    printAbsolute(QStringLiteral("check the chain (%1 entries)").arg(result.checked).toStdString(), walked,
                  "<= 2000 ms");
    std::printf("  %s\n", qPrintable(result.text()));
    return 0;
}
