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

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

Run kolvSetup(const QStringList &arguments)
{
    QProcess p;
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
                   : QStringLiteral("select table_name from information_schema.tables where table_schema=current_schema()"));
        while (q.next())
            tables << q.value(0).toString().toLower();
        tables.sort();
        result << tables.join(QLatin1Char(','));
        for (const char *table : {"geraetetree", "ini", "fingerid"}) {
            q.exec(QStringLiteral("select count(*) from ") + QLatin1String(table));
            result << QLatin1String(table) + QLatin1Char('=') + (q.next() ? q.value(0).toString() : q.lastError().text());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// The Kolv tables and the station's audit trail.
const QString allTables = QStringLiteral(
    "fingerdata,fingerdata_archiv,fingerid,fingerid_to_geraet,fingerstatus,geraetetree,ini,pelvar_protokoll");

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
        QCOMPARE(created, (QStringList{allTables, demo ? "geraetetree=10" : "geraetetree=0",
                                       demo ? "ini=8" : "ini=0", "fingerid=0"}));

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

    void refusesWhatItCannotKeep_data()
    {
        QTest::addColumn<QString>("connect");
        QTest::addColumn<QString>("message");
        const QString password = "the connection string holds a password";
        QTest::newRow("password") << "host=kolvdb dbname=kolv user=kolv password=geheim" << password;
        QTest::newRow("password after ';'") << "host=kolvdb;password=geheim" << password;
        QTest::newRow("upper case, blanks") << "PASSWORD = geheim host=kolvdb" << password;
        QTest::newRow("empty") << "  " << "the connection string is empty";
        QTest::newRow("unreachable server") << "host=/nonexistent/kolv port=5432 dbname=kolv user=kolv connect_timeout=2"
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
