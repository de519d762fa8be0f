/*
 * Times the station's DuplicateCheck as it runs: for each site size a simulated site is written
 * into a fresh installation, copied to a PostgreSQL server behind a counting relay when one is
 * given, and opened through the station's data module with a change watch. The check is then timed
 * with nothing prepared, prepared ahead in the background, on later checks with nothing changed,
 * and after another station has stored a person before each check. Each case is set beside a raw
 * select of the same table as a baseline; on the server the bytes each form of that select sends
 * are counted too.
 */
#include "bench/matcher/stationcheck.h"

#include "bench/matcher/simcapture.h"
#include "bench/matcher/simsite.h"
#include "bench/matcher/timing.h"
#include "bench/support/rawlibpq.h"
#include "bench/support/rawsqlite.h"
#include "bench/support/rounds.h"
#include "bench/support/serversite.h"
#include "data/changewatch.h"
#include "data/tdm.h"
#include "enrol/duplicatecheck.h"
#include "match/securitythreshold.h"
#include "module/modulelibrary.h"
#include "tests/support/relay/latencyrelay.h"
#include "tools/kolv-setup/kolvschema.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

namespace {

// The duplicate threshold for security 60, computed once and used for every check here.
const int threshold = match::duplicateThreshold(60);

// Inserts the person row, then one Fingerdata row per given finger, reusing one prepared statement
// by rebinding it for each row.
void insertPerson(RawSqlite &db, int32_t pid, const std::vector<StoredFinger> &fingers)
{
    RawSqlite::Statement person(db.handle(), "insert into fingerid (pid,name) values (?,?)");
    person.bind(1, pid);
    person.bind(2, "Person " + std::to_string(pid));
    person.run();
    RawSqlite::Statement finger(db.handle(), "insert into Fingerdata (PID,FID,Datatype,fdata) values (?,?,?,?)");
    for (const StoredFinger &f : fingers) {
        finger.bind(1, f.pid);
        finger.bind(2, f.finger);
        finger.bind(3, f.format);
        finger.bind(4, f.bytes.data(), int(f.bytes.size()));
        finger.run();
    }
}

// The installation: kolv-setup's schema, the persons and their templates.
bool writeInstallation(const QString &dir, const std::vector<StoredFinger> &site)
{
    // An empty error string means the installation was created.
    const QString error = kolv::createInstallation(dir, false);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    RawSqlite db(QDir(dir).filePath(QString::fromLatin1(kolv::dictionaryPath())).toStdString());
    // Synchronous writes off and one transaction around all inserts, so that the site is written
    // in one commit.
    if (!db.ok() || !db.exec("PRAGMA synchronous=OFF") || !db.exec("BEGIN"))
        return false;
    // generateSite pushes each person's two fingers one after the other, so entries are taken in
    // pairs; the i + 1 bound leaves out a trailing single entry.
    for (size_t i = 0; i + 1 < site.size(); i += 2)
        insertPerson(db, site[i].pid, {site[i], site[i + 1]});
    return db.exec("COMMIT");
}

// A new person's finger as the enrolment captures it (format 1).
QByteArray newFinger(const std::string &tag)
{
    // The module may have been left in format 0 by an earlier capture, so format 1 is set before
    // every new finger.
    setFormat(1);
    const Template t = captureFinger(tag);
    return QByteArray(reinterpret_cast<const char *>(t.data()), int(t.size()));
}

size_t checkOne(DuplicateCheck &check, const QByteArray &finger)
{
    // Format 1 matches newFinger's captures; only the number of hits is kept.
    return check.check(1, finger, threshold).hits.size();
}

// Another station stores a person with two fingers, through a data module
// of its own (on the server its commit notifies the others).
void storeOtherPerson(Tdm &other, int32_t pid)
{
    // Both inserts run in one transaction of the other data module, so the person and its two
    // fingers arrive together.
    other.transaction([&] {
        other.execute(QStringLiteral("insert into fingerid (pid,name) values (?,?)"),
                      {pid, QStringLiteral("Person %1").arg(pid)});
        for (int i = 0; i < 2; ++i) {
            setFormat(i);
            Template t = captureFinger("other-" + std::to_string(pid) + "-" + std::to_string(i));
            // Stamps the low three bytes of the pid and the finger number into the header; i 0
            // gives finger 2 in format 0 and i 1 finger 7 in format 1, the same pair of fingers as
            // the site.
            t[0] = uint8_t(pid), t[1] = uint8_t(pid >> 8), t[2] = uint8_t(pid >> 16), t[8] = uint8_t(2 + 5 * i);
            other.execute(QStringLiteral("insert into Fingerdata (PID,FID,Datatype,fdata) values (?,?,?,?)"),
                          {pid, 2 + 5 * i, i, QByteArray(reinterpret_cast<const char *>(t.data()), int(t.size()))});
        }
    });
}

// The baseline of the reading: the same select through the sqlite3 API,
// every template's bytes touched.
double rawRead(const std::string &dictionary)
{
    RawSqlite db(dictionary);
    RawSqlite::Statement select(db.handle(), "select PID,FID,Datatype,fdata from Fingerdata");
    QElapsedTimer timer;
    timer.start();
    uint64_t sum = 0;
    // Every sixteenth byte of each blob is read, so the bytes are fetched and not only counted.
    select.each([&](sqlite3_stmt *row) {
        sum += uint64_t(sqlite3_column_int(row, 0) + sqlite3_column_int(row, 1) + sqlite3_column_int(row, 2));
        const auto *bytes = static_cast<const unsigned char *>(sqlite3_column_blob(row, 3));
        const int length = sqlite3_column_bytes(row, 3);
        for (int i = 0; i < length; i += 16)
            sum += bytes[i];
    });
    const double ms = elapsedMs(timer);
    // The sum is used only in this test, which gives the touched bytes a visible result.
    if (sum == 42)
        std::printf(" ");
    return ms;
}

// The same on the server through libpq, in text form (as the station read
// it before) or binary form (as it reads now), every template's bytes touched.
double rawServerRead(PGconn *connection, bool binary)
{
    QElapsedTimer timer;
    timer.start();
    // The last argument asks libpq for results in binary (1) or text (0) form.
    PGresult *result = PQexecParams(connection, "select PID,FID,Datatype,fdata from Fingerdata", 0, nullptr, nullptr,
                                    nullptr, nullptr, binary ? 1 : 0);
    uint64_t sum = 0;
    const int rows = PQntuples(result);
    for (int r = 0; r < rows; ++r) {
        const char *value = PQgetvalue(result, r, 3);
        if (binary) {
            for (int i = 0; i < PQgetlength(result, r, 3); i += 16)
                sum += uchar(value[i]);
        } else {
            // The text form holds the blob escaped, so it is unescaped into a buffer that
            // PQfreemem releases.
            size_t size = 0;
            unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(value), &size);
            for (size_t i = 0; i < size; i += 16)
                sum += bytes[i];
            PQfreemem(bytes);
        }
    }
    PQclear(result);
    const double ms = elapsedMs(timer);
    if (sum == 42)
        std::printf(" ");
    return ms;
}

// Runs the event loop until the check's reading and preparation are done.
void waitUntilPrepared(const DuplicateCheck &check)
{
    // WaitForMoreEvents blocks until an event arrives, so preparing() is checked again only after
    // each batch of events, not in a busy loop.
    while (check.preparing())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace

int runStationSection(const DuplicateOptions &options)
{
    // Opened in format 0; the captures below switch the format as they need.
    if (!openSimulator(0)) {
        std::fprintf(stderr, "module did not open\n");
        return 1;
    }
    // Loaded from the program's own directory and handed to every DuplicateCheck.
    ModuleLibrary library(QCoreApplication::applicationDirPath());
    if (!library.loaded()) {
        std::fprintf(stderr, "%s\n", qPrintable(library.loadError()));
        return 1;
    }
    // A non-empty server string selects the PostgreSQL path; otherwise the SQLite installation is
    // used directly.
    const bool onServer = !options.server.empty();
    std::printf("\nThe duplicate check as the station runs it (DuplicateCheck on %s: the table read and the"
                " templates prepared on the check's thread over a connection of its own, the comparison there too,"
                " the caller waiting in an event loop; ms as min / median, cpu = the whole process), %s\n",
                onServer ? "a PostgreSQL server, through a counting relay" : "an SQLite installation",
                QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1().constData());
    for (int persons : options.persons) {
        std::printf("\n%d persons, two stored fingers each, half in format 0 and half in format 1;"
                    " load average %.2f\n",
                    persons, loadAverage());
        QTemporaryDir dir;
        // The station section always uses the simulator's own quality draw.
        const std::vector<StoredFinger> site = generateSite(persons, false);
        if (!writeInstallation(dir.path(), site))
            return 1;
        // Points at the SQLite installation first; on a server it is replaced by the copy's
        // dictionary.
        QString dictionary = QDir(dir.path()).filePath(QString::fromLatin1(kolv::dictionaryPath()));
        QTemporaryDir serverDir;
        std::unique_ptr<ServerSite> serverSite;
        std::unique_ptr<LatencyRelay> relay;
        std::unique_ptr<RawLibpq> raw;
        if (onServer) {
            serverSite =
                std::make_unique<ServerSite>(QString::fromStdString(options.server), dictionary, serverDir.path());
            if (!serverSite->error().isEmpty()) {
                std::fprintf(stderr, "%s\n", qPrintable(serverSite->error()));
                return 1;
            }
            // Every server connection below goes through this relay, so bytesToClients counts what
            // the station reads.
            relay = std::make_unique<LatencyRelay>(serverSite->connect(), 0);
            if (!relay->ok()) {
                std::fprintf(stderr, "%s\n", qPrintable(relay->error()));
                return 1;
            }
            // The dictionary in serverDir is set to the relay's address, so the data modules'
            // traffic passes through the relay too.
            const QString error = pointDictionaryAt(serverDir.path(), relay->connect());
            if (!error.isEmpty()) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
            dictionary = QDir(serverDir.path()).filePath(QString::fromLatin1(kolv::dictionaryPath()));
            // The raw baseline connection also goes through the relay, which lets the byte counts
            // below compare its forms.
            raw = std::make_unique<RawLibpq>(relay->connect().toStdString());
        }
        // The operator's data module, connected and watched as after start-up.
        Tdm dm(QStringLiteral("bench-station"));
        dm.setConnectionPath(dictionary);
        dm.open();
        // The watch is handed to every DuplicateCheck; checkNow runs its first check before any
        // timing.
        ChangeWatch watch(dm);
        watch.checkNow();
        Tdm other(QStringLiteral("bench-other-station"));
        // Only given its path; it is used when storeOtherPerson runs its transaction.
        other.setConnectionPath(dictionary);

        // Nothing prepared ahead (as before): the first check reads the
        // table, prepares every stored finger and compares.
        Timing unprepared;
        std::unique_ptr<DuplicateCheck> check;
        // A fresh check each round means nothing is prepared, so each timed check includes the
        // full read and preparation.
        for (int r = 0; r < options.prepareRounds; ++r) {
            check = std::make_unique<DuplicateCheck>(dm, &library, &watch);
            const QByteArray finger = newFinger("first-" + std::to_string(r));
            const Stopwatch stopwatch(CLOCK_PROCESS_CPUTIME_ID);
            checkOne(*check, finger);
            stopwatch.stop(unprepared);
        }
        // prepareRounds is at least 1 when set from the command line, so check is set here and
        // reports on the last round's index.
        std::printf("  index: %d fingers of %d rows, %d not readable\n", check->fingers(), check->storedRows(),
                    check->unread());

        // Prepared from start-up on: the background reading and preparation
        // until ready, then the first finger's check.
        Timing ready, first;
        long long readingBytes = 0;
        for (int r = 0; r < options.prepareRounds; ++r) {
            // The old check is destroyed before the clock starts, so its teardown is not timed.
            check.reset();
            const long long bytesBefore = relay ? relay->bytesToClients() : 0;
            const Stopwatch untilReady(CLOCK_PROCESS_CPUTIME_ID);
            check = std::make_unique<DuplicateCheck>(dm, &library, &watch);
            // prepareAhead starts the reading and preparation; the stopwatch runs until
            // waitUntilPrepared sees it done.
            check->prepareAhead();
            waitUntilPrepared(*check);
            untilReady.stop(ready);
            // Only the last round's byte count is kept for the report.
            if (relay)
                readingBytes = relay->bytesToClients() - bytesBefore;
            const QByteArray finger = newFinger("ahead-" + std::to_string(r));
            const Stopwatch stopwatch(CLOCK_PROCESS_CPUTIME_ID);
            checkOne(*check, finger);
            stopwatch.stop(first);
        }

        // Later checks with nothing changed: no reading, no preparation.
        Timing later;
        // Counters are taken before the later rounds, so the differences show what those checks
        // read and prepared.
        const int readings = check->readings(), prepared = check->prepared();
        size_t hits = 0;
        for (int r = 0; r < options.rounds; ++r) {
            const QByteArray finger = newFinger("later-" + std::to_string(r));
            const Stopwatch stopwatch(CLOCK_PROCESS_CPUTIME_ID);
            hits += checkOne(*check, finger);
            stopwatch.stop(later);
        }
        const int laterReadings = check->readings() - readings, laterPrepared = check->prepared() - prepared;

        // Another station stores a person before each check: the table is
        // read again and only that person's two templates are prepared.
        Timing afterChange;
        Samples rawSelect;
        const int readingsBefore = check->readings(), preparedBefore = check->prepared();
        for (int r = 0; r < options.rounds; ++r) {
            // pids from persons + 1000 lie beyond the site's 1..persons and differ each round, so
            // every store adds a new person.
            storeOtherPerson(other, persons + 1000 + r);
            const QByteArray finger = newFinger("after-" + std::to_string(r));
            const Stopwatch stopwatch(CLOCK_PROCESS_CPUTIME_ID);
            checkOne(*check, finger);
            stopwatch.stop(afterChange);
            // The baseline runs after each timed check, outside its stopwatch: binary libpq on a
            // server, otherwise the sqlite3 API.
            rawSelect.ms.push_back(raw ? rawServerRead(raw->handle(), true) : rawRead(dictionary.toStdString()));
        }

        // The goal printed depends only on the site size, with 50000 persons as the limit.
        const char *goal = persons <= 50000 ? "goal <= 300 ms" : "goal <= 1500 ms";
        printTiming("first check, nothing prepared ahead (read, prepare all, compare)", unprepared, "as before");
        printTiming("start-up to ready in the background (read, prepare all)", ready, "");
        printTiming("first check after start-up, prepared in the background", first, goal);
        printTiming("later check, nothing stored since", later, goal);
        std::printf("  (readings of the table %d, templates prepared %d during these rounds; hits %zu)\n",
                    laterReadings, laterPrepared, hits);
        printTiming("check after another station stored a person", afterChange, goal);
        std::printf("  (readings %d, templates prepared %d in %d rounds)\n", check->readings() - readingsBefore,
                    check->prepared() - preparedBefore, options.rounds);
        // Ratios of medians, e.g. a first check at 120 ms wall against later ones at 40 ms prints
        // 3.00x.
        std::printf("  first / later check, medians: wall %.2fx, cpu %.2fx\n",
                    first.wall.median() / later.wall.median(), first.cpu.median() / later.cpu.median());
        std::printf("  %-62s wall %9.2f /%9.2f\n",
                    raw ? "baseline: the same select through libpq, binary form"
                        : "baseline: the same select through the sqlite3 API",
                    rawSelect.min(), rawSelect.median());
        if (relay) {
            // The bytes of one reading on the wire: the station's now, and
            // the same select in text form as the station read it before
            // (its connections, made by Qt's driver, ask for blobs in the
            // escape form) and in the server's default hex form.
            const auto bytesOf = [&](bool binary, const char *byteaOutput) {
                // The setting stays on the raw connection, so each text read uses the form set
                // just before it; the binary read is taken first, with nothing set.
                if (byteaOutput)
                    raw->exec(byteaOutput);
                const long long before = relay->bytesToClients();
                rawServerRead(raw->handle(), binary);
                return relay->bytesToClients() - before;
            };
            const long long binaryBytes = bytesOf(true, nullptr);
            const long long escapeBytes = bytesOf(false, "set bytea_output = escape");
            const long long hexBytes = bytesOf(false, "set bytea_output = hex");
            std::printf("  bytes from the server for one reading of %d rows: the station's background reading %lld"
                        " (with its connection's start); the select in binary form %lld, in text form with blobs"
                        " escaped as the station's connections had them %lld (%.2fx), with blobs in hex %lld"
                        " (%.2fx)\n",
                        check->storedRows(), readingBytes, binaryBytes, escapeBytes,
                        double(escapeBytes) / double(binaryBytes), hexBytes, double(hexBytes) / double(binaryBytes));
        }
        std::printf("  load average at the end %.2f\n", loadAverage());
    }
    // Reached only after every site size has run.
    closeSimulator();
    return 0;
}
