// Times both assignment windows on an installation of site size, each figure
// until the window has painted, paired round by round with raw SQLite doing
// the same reads through the sqlite3 C API on the same file.
//
//   bench-assign [--persons N] [--rounds R] [--dir INSTALLATION] [--only persons|terminals|writes]
//   bench-assign --generate DIR [--persons N]  writes the site into DIR, for --dir
// The section "writes" stores new persons into the installation it runs on.
//   bench-assign --grab OUTDIR PROGRAMDIR     pictures of the windows, small site
//
// Without --dir a site of N persons (default 20,000), 300 terminals, 3.3
// templates, 5 assignments and 5 journal rows per person is generated in a
// temporary folder. With --dir the given installation is used as it is; the
// raw baseline needs its dictionary to be an SQLite file.
//
// Under callgrind only the station's timed side of each figure is counted:
//   valgrind --tool=callgrind --collect-atstart=no bench-assign --dir DIR --only terminals
#include "app/syncrequest.h"
#include "assign/personmodel.h"
#include "assign/tchdataform.h"
#include "assign/tgzuweisenform.h"
#include "assign/tzuweisungsform.h"
#include "bench/support/paintprobe.h"
#include "bench/support/rawsqlite.h"
#include "bench/support/rounds.h"
#include "bench/support/sitegenerator.h"
#include "data/changewatch.h"
#include "data/clock.h"
#include "data/settingskeys.h"
#include "module/station.h"
#include "data/tdbini.h"
#include "data/tdm.h"
#include "data/terminals.h"
#include "enrol/enrolmentstore.h"
#include "enrol/tscanfingerform.h"
#include "module/templateheader.h"
#include "module/tscanningform.h"
#include "ui/operatorui.h"

#include "tools/kolv-setup/kolvschema.h"
#include "tests/support/controls.h"

#include <QListView>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QTemporaryDir>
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
    QString grabOut, grabProgramDir;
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
        else if (a == "--only" && i + 1 < argc)
            o.only = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--grab" && i + 2 < argc) {
            o.grabOut = QString::fromLocal8Bit(argv[++i]);
            o.grabProgramDir = QString::fromLocal8Bit(argv[++i]);
        }
    }
    return o;
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Options opt = parse(argc, argv);
    const bool grab = !opt.grabOut.isEmpty();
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
        size.persons = grab ? 40 : opt.persons;
        size.terminals = terminals = grab ? 12 : 300;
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
    const QString dictionary = QDir(installation).filePath(QString::fromLatin1(kolv::dictionaryPath()));

    Tdm dm;
    dm.setConnectionPath(dictionary);
    Tdbini settings(dm);
    Clock clock;
    SilentUi ui;
    Station station;
    station.dm = &dm;
    station.Settings = &settings;
    station.clock = &clock;
    station.prompts = &ui;
    if (grab)
        station.ProgramDir = opt.grabProgramDir + "/";
    Tscanningform scanning;
    Tscanfingerform scanform(station, scanning);
    Tchdataform chdata(station, scanform.Fingers);
    Tzuweisungsform zuweisung(station, scanform, chdata);
    Tgzuweisenform gzuweisen(station);
    if (grab) {
        const QString out = opt.grabOut + "/";
        zuweisung.show();
        zuweisung.setCurrentRow(3);
        app.processEvents();
        zuweisung.grab().save(out + "personen-zuweisen.png");
        zuweisung.hide();
        gzuweisen.show();
        control<QListWidget>(&gzuweisen, "gbox")->setCurrentRow(1);
        app.processEvents();
        gzuweisen.grab().save(out + "geraete-zuweisen.png");
        gzuweisen.hide();
        chdata.setPerson(4, QStringLiteral("Müller 4"));
        chdata.SelectedFinger = scanform.Fingers.byNumber(3);
        chdata.show();
        app.processEvents();
        chdata.grab().save(out + "daten-aendern.png");
        return 0;
    }

    const bool withRaw = isSqliteFile(dictionary);
    RawSqlite raw(withRaw ? dictionary.toStdString() : std::string());
    const int R = opt.rounds;
    QElapsedTimer t;
    StationTimer st;
    // One round of the station, then one of the baseline, so that both meet the same load.
    auto paired = [&](const std::function<double()> &station, const std::function<double()> &baseline) {
        Samples s, b;
        for (int i = 0; i < R; ++i) {
            s.ms.push_back(station());
            if (withRaw)
                b.ms.push_back(baseline());
        }
        return std::pair{s, b};
    };

    // Raw SQLite doing the reads of a showing and of a selection.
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
    auto terminalsOfRaw = [&](int pid) {
        std::set<std::string> ids;
        rawTerminalsOf.bind(1, pid);
        rawTerminalsOf.each([&](sqlite3_stmt *s) { ids.insert(columnText(s, 0)); });
        return ids;
    };
    auto pidsOfRaw = [&](const std::string &terminal) {
        std::unordered_set<int> pids;
        rawPidsOf.bind(1, terminal);
        rawPidsOf.each([&](sqlite3_stmt *s) { pids.insert(sqlite3_column_int(s, 0)); });
        return pids;
    };

    int sitePersons = 0;
    dm.forEachTypedRow(QStringLiteral("select count(*) from fingerid"), {},
                       [&](const RowReader &row) { sitePersons = int(row.integer(0)); });
    std::printf("%d persons, %d terminals; %s\n", sitePersons, terminals,
                withRaw ? "baseline: raw SQLite, same reads" : "no raw baseline (not an SQLite dictionary)");
    printHead(R);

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
        first.start();
        zuweisung.show();
        gridPainted.wait();
        const double firstShow = elapsedMs(first);
        heapPersons = heapInUse() - heapBefore;
        zuweisung.hide();
        printAbsolute("Personen zuweisen: first showing", Samples{{firstShow}}, "");
        auto [showP, showPRaw] = paired(
            [&] {
                zuweisung.hide();
                app.processEvents();
                gridPainted.arm();
                st.start();
                zuweisung.show();
                gridPainted.wait();
                return st.ms();
            },
            [&] {
                t.start();
                auto pids = std::unordered_set<int>();
                rawTemplatePids.each([&](sqlite3_stmt *s) { pids.insert(sqlite3_column_int(s, 0)); });
                const auto rows = readPersonsRaw(rawByPid);
                if (!rows.empty())
                    terminalsOfRaw(rows.front().pid);
                return elapsedMs(t);
            });
        printFigure("Personen zuweisen: showing again", showP, showPRaw, "<= 1.5x");

        persons = zuweisung.persons()->rowCount();
        int step = 0;
        auto [moveP, moveRaw] = paired(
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
                terminalsOfRaw(1 + int((int64_t(step) * 7919) % std::max(1, persons)));
                return elapsedMs(t);
            });
        printFigure("Personen zuweisen: cursor move", moveP, moveRaw, "<= 3.4 ms, flat");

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
        PaintProbe listPainted({control<QListView>(&gzuweisen, "pbox")->viewport()});
        // A selection has painted when both the terminal and the changed ticks are on the surface.
        PaintProbe terminalsPainted({terminalList->viewport(), control<QListView>(&gzuweisen, "pbox")->viewport()});
        const size_t heapBeforeG = heapInUse();
        first.start();
        gzuweisen.show();
        listPainted.wait();
        const double firstShowG = elapsedMs(first);
        heapTerminals = heapInUse() - heapBeforeG;
        gzuweisen.hide();
        printAbsolute("Geräte zuweisen: first showing", Samples{{firstShowG}}, "");
        auto [showG, showGRaw] = paired(
            [&] {
                gzuweisen.hide();
                app.processEvents();
                listPainted.arm();
                st.start();
                gzuweisen.show();
                listPainted.wait();
                return st.ms();
            },
            [&] {
                t.start();
                const auto rows = readPersonsRaw(rawByName);
                pidsOfRaw("1");
                return elapsedMs(t);
            });
        printFigure("Geräte zuweisen: showing", showG, showGRaw, "<= 1.5x");

        int selection = 0;
        auto [selectG, selectRaw] = paired(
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
                pidsOfRaw(std::to_string(1 + (selection * 37) % std::max(1, terminals)));
                return elapsedMs(t);
            });
        printFigure("Geräte zuweisen: select a terminal", selectG, selectRaw, "<= 2 ms");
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
        // The status tick: three settings read afresh, against the same three reads.
        RawSqlite::Statement rawSetting(raw.handle(), "select wert from ini where schluessel=?");
        const std::string statusKeys[] = {
            Tdbini::settingsKey(settingskeys::service, settingskeys::isAlive).toStdString(),
            Tdbini::settingsKey(settingskeys::pelvar, settingskeys::doUpdate).toStdString(),
            Tdbini::settingsKey(settingskeys::pelvar, settingskeys::didUpdate).toStdString()};
        auto [tick, tickRaw] = paired(
            [&] {
                st.start();
                const ServiceStatus status = app::readServiceStatus(settings);
                const double ms = st.ms();
                return status.service.isEmpty() ? -1 : ms;
            },
            [&] {
                t.start();
                std::string values[3];
                for (int i = 0; i < 3; ++i) {
                    rawSetting.bind(1, statusKeys[i]);
                    rawSetting.each([&](sqlite3_stmt *s) { values[i] = columnText(s, 0); });
                }
                return elapsedMs(t);
            });
        printFigure("status tick", tick, tickRaw, "<= 1.5x");

        {
            // Following the other stations while nothing changes: one look of
            // the change watch (a window shown starts it), against the raw
            // read of the file's version on SQLite.
            ChangeWatch watch(dm);
            watch.follow();
            RawSqlite::Statement rawVersion(raw.handle(), "pragma data_version");
            auto [look, lookRaw] = paired(
                [&] {
                    st.start();
                    watch.check();
                    return st.ms();
                },
                [&] {
                    t.start();
                    rawVersion.each([](sqlite3_stmt *) {});
                    return elapsedMs(t);
                });
            printFigure("a look for changes, nothing changed", look, lookRaw, "");
            watch.unfollow();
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
        RawSqlite::Statement rawPerson(raw.handle(), "insert into fingerid (pid,name) values(?,?)");
        RawSqlite::Statement rawArchiveDelete(raw.handle(), "delete from Fingerdata_archiv where PID=?");
        RawSqlite::Statement rawArchive(raw.handle(),
                                        "insert into Fingerdata_archiv (PID,FID,Scannumber,Datatype,score,ranking,"
                                        "selected,fingerselected,bestscanindex,fdata) values(?,?,?,?,?,?,?,?,?,?)");
        RawSqlite::Statement rawTemplateDelete(raw.handle(), "delete from Fingerdata where PID=?");
        RawSqlite::Statement rawTemplate(raw.handle(), "insert into Fingerdata (PID,FID,Datatype,fdata) values(?,?,?,?)");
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
        auto [store, storeRaw] = paired(
            [&] {
                save.pid = ++nextPid;
                st.start();
                enrol::saveEnrolment(dm, clock, fingers, scans, save);
                return st.ms();
            },
            [&] {
                const int32_t pid = ++nextPid;
                t.start();
                raw.exec("BEGIN IMMEDIATE");
                rawHolder.bind(1, pid);
                rawHolder.each([](sqlite3_stmt *) {});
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
                    rawJournal.bind(3, QDateTime::currentDateTime()
                                           .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                           .toStdString());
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
        printFigure("store an enrolment (10x3 scans, 50 terminals)", store, storeRaw, "<= 1.5x");
    }
    if (want("persons") && want("terminals"))
        std::printf("heap held after the first showing: Personen zuweisen %.0f bytes/person, Geräte zuweisen %.0f "
                    "bytes/person (goal < 200)\n",
                    double(heapPersons) / std::max(1, persons), double(heapTerminals) / std::max(1, persons));
    return 0;
}
