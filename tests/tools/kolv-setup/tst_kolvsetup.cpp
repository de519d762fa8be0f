// kolv-setup as an administrator runs it: the real program creating an
// installation as an SQLite file or on the test server, and refusing what
// would overwrite one or store a password.
#include "data/kolvinstallation.h"
#include "tests/support/kolvfixture.h"

#include <QDir>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// LIMIT: the bytes kolv-setup may write into any one file (0: no limit), as
// on a disk that fills up; writes beyond fail instead of raising SIGXFSZ.
Run kolvSetup(const QStringList &arguments, rlim_t limit = 0)
{
    QProcess p;
    if (limit > 0)
        p.setChildProcessModifier([limit] {
            struct rlimit lowered;
            ::getrlimit(RLIMIT_FSIZE, &lowered);
            lowered.rlim_cur = limit;
            ::setrlimit(RLIMIT_FSIZE, &lowered);
            ::signal(SIGXFSZ, SIG_IGN);
        });
    p.start(qEnvironmentVariable("STATION_BIN_DIR") + QStringLiteral("/kolv-setup"), arguments);
    Run run;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        run.err = QStringLiteral("kolv-setup did not end: ") + p.errorString();
        return run;
    }
    run.exitCode = p.exitCode();
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

// What an installation holds, read through a connection of its own: the
// tables, then the number of rows of the tree and the settings.
QStringList contents(const QString &dir)
{
    kolv::Dictionary d;
    QString error = kolv::readDictionary(QDir(dir).filePath(kolv::dictionaryPath()), &d);
    const QString name = QStringLiteral("check-") + QUuid::createUuid().toString();
    if (error.isEmpty())
        error = kolv::openConnection(d, name);
    QStringList result;
    if (!error.isEmpty()) {
        result << error;
    } else {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        QStringList tables;
        QSqlQuery q(db);
        q.exec(d.engine == kolv::Engine::Sqlite
                   ? QStringLiteral("select name from sqlite_master where type='table'")
                   : QStringLiteral(
                         "select table_name from information_schema.tables where table_schema=current_schema()"));
        while (q.next())
            tables << q.value(0).toString().toLower();
        tables.sort();
        result << tables.join(QLatin1Char(','));
        for (const char *table : {"geraetetree", "ini", "fingerid"}) {
            q.exec(QStringLiteral("select count(*) from ") + QLatin1String(table));
            result << QLatin1String(table) + QLatin1Char('=') +
                          (q.next() ? q.value(0).toString() : q.lastError().text());
        }
        q.exec(QStringLiteral("select schluessel, wert from ini where schluessel like 'PELVAR_RECHTS%'"));
        while (q.next())
            result << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// The Kolv tables and the station's own: the consents and the audit trail.
const QString allTables = QStringLiteral("fingerdata,fingerdata_archiv,fingerid,fingerid_to_geraet,fingerstatus,"
                                         "geraetetree,ini,pelvar_einwilligung,pelvar_protokoll");

}  // namespace

class KolvSetupTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(qEnvironmentVariable("STATION_BIN_DIR") + QStringLiteral("/kolv-setup")),
                 "kolv-setup is not built");
    }

    void createsOnceAndRefusesASecondRun_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("demo");
        QTest::newRow("file, demo") << false << true;
        QTest::newRow("file, empty") << false << false;
        QTest::newRow("server, demo") << true << true;
        QTest::newRow("server, empty") << true << false;
    }

    // The tables (and the demo's tree and settings) are created, the
    // dictionary names the engine; a second run into the same folder, and
    // on the server into another folder over the same tables, changes nothing.
    void createsOnceAndRefusesASecondRun()
    {
        QFETCH(bool, server);
        QFETCH(bool, demo);
        std::unique_ptr<ServerSchema> schema;
        if (server) {
            if (KolvFixture::testServer().isNull())
                QSKIP("needs the database server (KOLV_TEST_SERVER)");
            schema = std::make_unique<ServerSchema>(KolvFixture::testServer());
            QVERIFY2(schema->ok(), qPrintable(schema->error()));
        }
        QTemporaryDir tmp;
        const QString dir = tmp.filePath("kolv");
        const QString file = QDir(dir).filePath(kolv::dictionaryPath());
        QStringList args{dir};
        if (server)
            args << "--server" << schema->connect();
        if (demo)
            args << "--demo";

        const Run first = kolvSetup(args);
        QCOMPARE(first.exitCode, 0);
        QVERIFY2(first.err.isEmpty(), qPrintable(first.err));
        QCOMPARE(first.out, "Kolv installation created in " + dir + "\n");
        kolv::Dictionary d;
        QCOMPARE(kolv::readDictionary(file, &d), QString());
        QCOMPARE(d.engine, server ? kolv::Engine::Server : kolv::Engine::Sqlite);
        QCOMPARE(d.connect, server ? schema->connect() : QString());
        const QStringList created = contents(dir);
        // The demo's settings, and on every new site the legal basis: consent.
        QCOMPARE(created, (QStringList{allTables, demo ? "geraetetree=10" : "geraetetree=0", demo ? "ini=9" : "ini=1",
                                       "fingerid=0", "PELVAR_RECHTSGRUNDLAGE=Einwilligung"}));

        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        f.close();
        const Run again = kolvSetup(args);
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains("exists already; nothing was changed"), qPrintable(again.err));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
        QCOMPARE(contents(dir), created);

        if (server) {
            const QString other = tmp.filePath("second");
            args[0] = other;
            const Run elsewhere = kolvSetup(args);
            QCOMPARE(elsewhere.exitCode, 1);
            QVERIFY2(elsewhere.err.contains("the server holds Kolv tables already"), qPrintable(elsewhere.err));
            QVERIFY(!QFile::exists(QDir(other).filePath(kolv::dictionaryPath())));
            QCOMPARE(contents(dir), created);
        }
    }

    // The rights: the script in the project is what kolv-setup prints, so
    // that an administrator setting up the server by hand gets the same;
    // on a server --rights adds the roles and grants (again harmlessly), on
    // an SQLite file it refuses with the reason.
    void rightsAdded()
    {
        const Run script = kolvSetup({"--rights-script"});
        QCOMPARE(script.exitCode, 0);
        QFile file(QStringLiteral(STATION_SOURCE_DIR "/tools/kolv-setup/pelvar-rechte.sql"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), script.out);

        QTemporaryDir tmp;
        const QString sqliteDir = tmp.filePath("datei");
        QCOMPARE(kolvSetup({sqliteDir}).exitCode, 0);
        const Run onFile = kolvSetup({sqliteDir, "--rights"});
        QCOMPARE(onFile.exitCode, 1);
        QVERIFY2(onFile.err.contains("there the rights follow the file's permissions"), qPrintable(onFile.err));

        if (KolvFixture::testServer().isNull())
            QSKIP("needs the database server (KOLV_TEST_SERVER)");
        ServerSchema schema(KolvFixture::testServer());
        QVERIFY2(schema.ok(), qPrintable(schema.error()));
        const QString dir = tmp.filePath("server");
        const Run created = kolvSetup({dir, "--server", schema.connect(), "--rights"});
        QCOMPARE(created.exitCode, 0);
        QVERIFY2(created.err.isEmpty(), qPrintable(created.err));
        const Run again = kolvSetup({dir, "--rights"});
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(again.out, "Rights added to the Kolv installation in " + dir + "\n");
        kolv::Dictionary d;
        QCOMPARE(kolv::readDictionary(QDir(dir).filePath(kolv::dictionaryPath()), &d), QString());
        const QString name = QStringLiteral("check-") + QUuid::createUuid().toString();
        QCOMPARE(kolv::openConnection(d, name), QString());
        {
            QSqlQuery q(QSqlDatabase::database(name, false));
            // What each role may do on the trail and on the persons: the
            // trail only grows, deleting a person is Verwalten's.
            QVERIFY(q.exec("select r, t, p, has_table_privilege(r, t, p) from"
                           " unnest(array['pelvar_erfassen','pelvar_verwalten','pelvar_auskunft']) r,"
                           " unnest(array['pelvar_protokoll','fingerid']) t,"
                           " unnest(array['SELECT','INSERT','UPDATE','DELETE']) p order by 1, 2, 3"));
            QStringList allowed;
            while (q.next())
                if (q.value(3).toBool())
                    allowed << q.value(0).toString().mid(7) + " " + q.value(2).toString() + " " + q.value(1).toString();
            QCOMPARE(allowed, (QStringList{"auskunft SELECT fingerid", "auskunft SELECT pelvar_protokoll",
                                           "erfassen INSERT fingerid", "erfassen SELECT fingerid",
                                           "erfassen INSERT pelvar_protokoll", "verwalten DELETE fingerid",
                                           "verwalten INSERT fingerid", "verwalten SELECT fingerid",
                                           "verwalten UPDATE fingerid", "verwalten INSERT pelvar_protokoll"}));
        }
        QSqlDatabase::removeDatabase(name);
    }

    // The keys the station and the Kolv software rely on: one person per
    // number, one template per person and finger, one archived scan per
    // person, finger and scan number, one setting per key. A second row
    // with the same key is refused; rows that differ in any key column are
    // kept. Assignments and journal rows may repeat.
    void keysRefuseDuplicateRows_data()
    {
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QVariantList>("first");
        QTest::addColumn<QList<QVariantList>>("others");  // each differs from first in one key column
        QTest::addColumn<bool>("unique");
        const QByteArray blob(216, '\x11');
        QTest::newRow("fingerid by pid") << "insert into fingerid (pid,name) values (?,?)" << QVariantList{5, "A"}
                                         << QList<QVariantList>{{6, "A"}} << true;
        QTest::newRow("Fingerdata by PID and FID")
            << "insert into Fingerdata (PID,FID,Datatype,fdata) values (?,?,1,?)" << QVariantList{5, 1, blob}
            << QList<QVariantList>{{6, 1, blob}, {5, 2, blob}} << true;
        QTest::newRow("Fingerdata_archiv by PID, FID and Scannumber")
            << "insert into Fingerdata_archiv (PID,FID,Scannumber,fdata) values (?,?,?,?)"
            << QVariantList{5, 1, 1, blob} << QList<QVariantList>{{6, 1, 1, blob}, {5, 2, 1, blob}, {5, 1, 2, blob}}
            << true;
        QTest::newRow("ini by schluessel")
            << "insert into ini (schluessel,wert) values (?,?)" << QVariantList{"PELVAR_DOUPDATE", "1"}
            << QList<QVariantList>{{"PELVAR_DIDUPDATE", "1"}} << true;
        QTest::newRow("fingerid_to_geraet repeats") << "insert into fingerid_to_geraet (pid,geraet) values (?,?)"
                                                    << QVariantList{5, "1"} << QList<QVariantList>{{5, "2"}} << false;
        QTest::newRow("fingerstatus repeats")
            << "insert into fingerstatus (pid,geraet,action,postet) values (?,?,?,?)"
            << QVariantList{5, "1", "+", "2011-01-31 08:05:09"} << QList<QVariantList>{{5, "1", "-", "x"}} << false;
    }

    void keysRefuseDuplicateRows()
    {
        QFETCH(QString, insert);
        QFETCH(QVariantList, first);
        QFETCH(QList<QVariantList>, others);
        QFETCH(bool, unique);
        KolvFixture kolv(false);
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        const auto stores = [&](const QVariantList &values) {
            QSqlQuery q(kolv.other());
            q.prepare(insert);
            for (int i = 0; i < values.size(); ++i)
                q.bindValue(i, values[i]);
            return q.exec();
        };
        QVERIFY(stores(first));
        for (const QVariantList &other : others)
            QVERIFY(stores(other));
        QCOMPARE(stores(first), !unique);
    }

    // What the columns keep: a template's every byte value, and the
    // journal's order of writing in its id.
    void columnsKeepWhatIsStored()
    {
        KolvFixture kolv(false);
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        QByteArray bytes(256, '\0');
        for (int i = 0; i < 256; ++i)
            bytes[i] = char(255 - i);
        kolv.sql("insert into Fingerdata (PID,FID,Datatype,fdata) values (5,1,1,?)", {bytes});
        kolv.sql("insert into Fingerdata_archiv (PID,FID,Scannumber,fdata) values (5,1,1,?)", {bytes});
        QCOMPARE(kolv.value("select fdata from Fingerdata").toByteArray(), bytes);
        QCOMPARE(kolv.value("select fdata from Fingerdata_archiv").toByteArray(), bytes);
        for (const char *action : {"+", "-", "+", "-"})
            kolv.sql("insert into fingerstatus (pid,geraet,action,postet) values (5,'1',?,'2011-01-31 08:05:09')",
                     {QString(action)});
        QCOMPARE(kolv.rows("select action from fingerstatus order by id"), (QStringList{"+", "-", "+", "-"}));
    }

    void installationIsClosedToOtherAccounts_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("file") << false;
        QTest::newRow("server") << true;
    }

    // Every name and template of the site is in the installation: what
    // kolv-setup creates is open to its owner and group only, and the files
    // the engine adds beside the dictionary follow the dictionary's mode.
    void installationIsClosedToOtherAccounts()
    {
        QFETCH(bool, server);
        std::unique_ptr<ServerSchema> schema;
        if (server) {
            if (KolvFixture::testServer().isNull())
                QSKIP("needs the database server (KOLV_TEST_SERVER)");
            schema = std::make_unique<ServerSchema>(KolvFixture::testServer());
            QVERIFY2(schema->ok(), qPrintable(schema->error()));
        }
        QTemporaryDir tmp;
        const QString dir = tmp.filePath("kolv/neu");
        QStringList args{dir};
        if (server)
            args << "--server" << schema->connect();
        const mode_t before = ::umask(022);  // the usual one, which leaves files readable to all
        const Run run = kolvSetup(args);
        ::umask(before);
        QCOMPARE(run.exitCode, 0);
        const auto mode = [](const QString &path) {
            struct stat st
            {};
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
        };
        QCOMPARE(mode(tmp.filePath("kolv")), 0770);
        QCOMPARE(mode(dir), 0770);
        QCOMPARE(mode(dir + "/daten"), 0770);
        const QString file = QDir(dir).filePath(kolv::dictionaryPath());
        QCOMPARE(mode(file), 0660);
        QCOMPARE(QDir(dir + "/daten").entryList(QDir::Files | QDir::Hidden), QStringList{"kolv.add"});
        if (!server) {
            QCOMPARE(contents(dir).value(0), allTables);
            Tdm station("station");
            station.setConnectionPath(file);
            station.execute("insert into fingerid (pid,name) values(?,?)", {1, "Anna"});
            QCOMPARE(mode(file + "-wal"), 0660);
            QCOMPARE(mode(file + "-shm"), 0660);
        }
    }

    void fullDiskLeavesNothingBehind_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<int>("limit");
        QTest::newRow("file") << false << 8192;
        QTest::newRow("server description") << true << 16;
    }

    // The disk fills up while kolv-setup writes (it may write only LIMIT
    // bytes into a file): it says so and fails, and leaves neither a cut-off
    // dictionary nor, on the server, the tables a second run would refuse.
    void fullDiskLeavesNothingBehind()
    {
        QFETCH(bool, server);
        QFETCH(int, limit);
        std::unique_ptr<ServerSchema> schema;
        if (server) {
            if (KolvFixture::testServer().isNull())
                QSKIP("needs the database server (KOLV_TEST_SERVER)");
            schema = std::make_unique<ServerSchema>(KolvFixture::testServer());
            QVERIFY2(schema->ok(), qPrintable(schema->error()));
        }
        QTemporaryDir tmp;
        const QString dir = tmp.filePath("kolv");
        QStringList args{dir, "--demo"};
        if (server)
            args << "--server" << schema->connect();
        const Run full = kolvSetup(args, rlim_t(limit));
        QCOMPARE(full.exitCode, 1);
        QVERIFY2(full.err.startsWith("kolv-setup: ") && full.err.contains(QDir(dir).filePath(kolv::dictionaryPath())),
                 qPrintable(full.err));
        QVERIFY(!full.out.contains("created"));
        QCOMPARE(QDir(dir + "/daten").entryList(QDir::Files | QDir::Hidden), QStringList());
        // With room again the same run succeeds: nothing of the first is in its way.
        const Run again = kolvSetup(args);
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(contents(dir), (QStringList{allTables, "geraetetree=10", "ini=9", "fingerid=0",
                                             "PELVAR_RECHTSGRUNDLAGE=Einwilligung"}));
    }

    void refusesWhatItCannotKeep_data()
    {
        QTest::addColumn<QString>("connect");
        QTest::addColumn<QString>("message");
        const QString password = "the connection string holds a password";
        QTest::newRow("password") << "host=kolvdb dbname=kolv user=kolv password=geheim" << password;
        QTest::newRow("password after ';'") << "host=kolvdb;password=geheim" << password;
        QTest::newRow("upper case, blanks") << "PASSWORD = geheim host=kolvdb" << password;
        QTest::newRow("sslpassword") << "host=kolvdb sslkey=/etc/kolv.key sslpassword=geheim" << password;
        QTest::newRow("in an address") << "postgresql://kolv:geheim@kolvdb/kolv" << password;
        QTest::newRow("empty") << "  "
                               << "the connection string is empty";
        QTest::newRow("unreachable server")
            << "host=/nonexistent/kolv port=5432 dbname=kolv user=kolv connect_timeout=2"
            << "/nonexistent/kolv";
    }

    // Refused before anything is written: no dictionary is left behind
    // that would point the station at nothing.
    void refusesWhatItCannotKeep()
    {
        QFETCH(QString, connect);
        QFETCH(QString, message);
        QTemporaryDir tmp;
        const QString dir = tmp.filePath("kolv");
        const Run run = kolvSetup({dir, "--server", connect, "--demo"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith("kolv-setup: ") && run.err.contains(message), qPrintable(run.err));
        QVERIFY(!run.err.contains("geheim"));
        QVERIFY(!QFile::exists(QDir(dir).filePath(kolv::dictionaryPath())));
    }
};

QTEST_GUILESS_MAIN(KolvSetupTest)
#include "tst_kolvsetup.moc"
