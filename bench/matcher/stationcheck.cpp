#include "bench/matcher/stationcheck.h"

#include "bench/matcher/simcapture.h"
#include "bench/matcher/simsite.h"
#include "bench/matcher/timing.h"
#include "bench/support/rawsqlite.h"
#include "bench/support/rounds.h"
#include "data/changewatch.h"
#include "data/tdm.h"
#include "enrol/duplicatecheck.h"
#include "match/securitythreshold.h"
#include "module/modulelibrary.h"
#include "tools/kolv-setup/kolvschema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

namespace {

const int threshold = match::duplicateThreshold(60);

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
    const QString error = kolv::createInstallation(dir, false);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    RawSqlite db(QDir(dir).filePath(QString::fromLatin1(kolv::dictionaryPath())).toStdString());
    if (!db.ok() || !db.exec("PRAGMA synchronous=OFF") || !db.exec("BEGIN"))
        return false;
    for (size_t i = 0; i + 1 < site.size(); i += 2)
        insertPerson(db, site[i].pid, {site[i], site[i + 1]});
    return db.exec("COMMIT");
}

// A new person's two fingers as the enrolment captures them (format 1).
std::vector<Template> newPerson(const std::string &tag)
{
    setFormat(1);
    return {captureFinger(tag + "-2"), captureFinger(tag + "-7")};
}

size_t checkBoth(DuplicateCheck &check, const std::vector<Template> &fingers)
{
    size_t hits = 0;
    for (const Template &t : fingers)
        hits +=
            check.check(1, QByteArray(reinterpret_cast<const char *>(t.data()), int(t.size())), threshold).hits.size();
    return hits;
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
    select.each([&](sqlite3_stmt *row) {
        sum += uint64_t(sqlite3_column_int(row, 0) + sqlite3_column_int(row, 1) + sqlite3_column_int(row, 2));
        const auto *bytes = static_cast<const unsigned char *>(sqlite3_column_blob(row, 3));
        const int length = sqlite3_column_bytes(row, 3);
        for (int i = 0; i < length; i += 16)
            sum += bytes[i];
    });
    const double ms = elapsedMs(timer);
    if (sum == 42)
        std::printf(" ");
    return ms;
}

}  // namespace

int runStationSection(const DuplicateOptions &options)
{
    if (!openSimulator(0)) {
        std::fprintf(stderr, "module did not open\n");
        return 1;
    }
    ModuleLibrary library(QCoreApplication::applicationDirPath());
    if (!library.loaded()) {
        std::fprintf(stderr, "%s\n", qPrintable(library.loadError()));
        return 1;
    }
    std::printf("\nThe duplicate check as the station runs it (DuplicateCheck on an SQLite installation: the table"
                " read by the data module, preparation and comparison on the check's thread; ms as min / median,"
                " cpu = the whole process)\n");
    for (int persons : options.persons) {
        std::printf("\n%d persons, two stored fingers each, half in format 0 and half in format 1;"
                    " load average %.2f\n",
                    persons, loadAverage());
        QTemporaryDir dir;
        const std::vector<StoredFinger> site = generateSite(persons, false);
        if (!writeInstallation(dir.path(), site))
            return 1;
        const QString dictionary = QDir(dir.path()).filePath(QString::fromLatin1(kolv::dictionaryPath()));
        Tdm dm(QStringLiteral("bench-station"));
        dm.setConnectionPath(dictionary);
        ChangeWatch watch(dm);

        // After start-up: the first check reads the table and prepares
        // every stored finger, then compares.
        Timing first;
        std::unique_ptr<DuplicateCheck> check;
        for (int r = 0; r < options.prepareRounds; ++r) {
            check = std::make_unique<DuplicateCheck>(dm, &library, &watch);
            const std::vector<Template> fingers = newPerson("first-" + std::to_string(r));
            const Stopwatch watchFirst(CLOCK_PROCESS_CPUTIME_ID);
            check->check(1, QByteArray(reinterpret_cast<const char *>(fingers[0].data()), int(fingers[0].size())),
                         threshold);
            watchFirst.stop(first);
        }
        std::printf("  index: %d fingers of %d rows, %d not readable\n", check->fingers(), check->storedRows(),
                    check->unread());
        printTiming("first check after start-up (read, prepare all, compare one)", first, "progress shown after 1 s");

        // Later checks with nothing changed: no reading, no preparation.
        Timing steady;
        const int readings = check->readings(), prepared = check->prepared();
        size_t hits = 0;
        for (int r = 0; r < options.rounds; ++r) {
            const std::vector<Template> fingers = newPerson("steady-" + std::to_string(r));
            const Stopwatch watchSteady(CLOCK_PROCESS_CPUTIME_ID);
            hits += checkBoth(*check, fingers);
            watchSteady.stop(steady);
        }
        printTiming("check of a new person's two fingers, nothing stored since", steady,
                    persons <= 50000 ? "goal <= 500 ms" : "goal <= 2000 ms");
        std::printf("  (readings of the table %d, templates prepared %d during these rounds; hits %zu)\n",
                    check->readings() - readings, check->prepared() - prepared, hits);

        // Another station stores a person before each check: the table is
        // read again and only that person's two templates are prepared.
        Timing afterChange;
        Samples raw;
        const int readingsBefore = check->readings(), preparedBefore = check->prepared();
        {
            RawSqlite other(dictionary.toStdString());
            for (int r = 0; r < options.rounds; ++r) {
                const int32_t pid = persons + 1000 + r;
                std::vector<StoredFinger> stored;
                for (int i = 0; i < 2; ++i) {
                    setFormat(i);
                    Template t = captureFinger("other-" + std::to_string(pid) + "-" + std::to_string(i));
                    t[0] = uint8_t(pid), t[1] = uint8_t(pid >> 8), t[2] = uint8_t(pid >> 16), t[8] = uint8_t(2 + 5 * i);
                    stored.push_back({pid, 2 + 5 * i, i, t});
                }
                insertPerson(other, pid, stored);
                const std::vector<Template> fingers = newPerson("after-" + std::to_string(r));
                const Stopwatch watchAfter(CLOCK_PROCESS_CPUTIME_ID);
                checkBoth(*check, fingers);
                watchAfter.stop(afterChange);
                raw.ms.push_back(rawRead(dictionary.toStdString()));
            }
        }
        printTiming("the same after another station stored a person", afterChange,
                    persons <= 50000 ? "goal <= 500 ms" : "goal <= 2000 ms");
        std::printf("  (readings %d, templates prepared %d in %d rounds)\n", check->readings() - readingsBefore,
                    check->prepared() - preparedBefore, options.rounds);
        std::printf("  %-62s wall %8.1f /%8.1f\n", "baseline: the same select through the sqlite3 API", raw.min(),
                    raw.median());
        std::printf("  load average at the end %.2f\n", loadAverage());
    }
    closeSimulator();
    return 0;
}
