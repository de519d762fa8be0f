// `quorvel-pelvar --version`: the real program, copied into the layouts it
// runs from, tells the facts of the installation its data.ini names, on the
// engine the fixture uses.
#include "app/aboutfacts.h"
#include "data/inifile.h"
#include "data/operatoridentity.h"
#include "tests/support/kolvfixture.h"
#include "tests/support/simcontrol.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Creates the folder, then copies the named file from SimControl::binDir() into it and gives the
// copy the source's permissions, so the copied program can still be run. A failed QVERIFY here
// returns only from this helper, but the failure is still recorded for the test.
void copyInto(const QString &file, const QString &folder)
{
    QVERIFY(QDir().mkpath(folder));
    const QString from = QDir(SimControl::binDir()).filePath(file);
    const QString to = QDir(folder).filePath(file);
    QVERIFY2(QFile::copy(from, to), qPrintable(from));
    QFile(to).setPermissions(QFile(from).permissions());
}

}  // namespace

class TestVersion : public QObject
{
    Q_OBJECT

private slots:
    // There are three layouts: a plain copy that reads data.ini beside itself, and an installed
    // one with and without a DATAPATH written.
    void tellsTheFactsOfItsInstallation_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("withInstallation");
        QTest::newRow("copied folder") << false << true;
        QTest::newRow("installed under a prefix") << true << true;
        QTest::newRow("installed, no installation chosen yet") << true << false;
    }

    void tellsTheFactsOfItsInstallation()
    {
        QFETCH(bool, installed);
        QFETCH(bool, withInstallation);
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        QTemporaryDir root;
        // The trailing slash lets every folder below be formed by plain concatenation.
        const QString top = root.path() + QLatin1Char('/');

        // The program's folders as the package (or a copy of build/bin) lays them out.
        const QString bin = installed ? top + "usr/bin/" : top + "station/";
        // In the copied layout the library and the shared files sit in the program's own folder.
        const QString lib = installed ? top + "usr/lib/quorvel-pelvar/" : bin;
        const QString share = installed ? top + "usr/share/quorvel-pelvar/" : bin;
        copyInto("quorvel-pelvar", bin);
        copyInto("libvexilmod.so", lib);
        copyInto("hands_small_256.bmp", share);
        copyInto("finger.bin", share);
        const QString config = top + "config/";
        // This is where the program is expected to look: under XDG_CONFIG_HOME when installed, and
        // beside the binary otherwise.
        const QString settings = installed ? config + "Quorvel-Pelvar/data.ini" : bin + "data.ini";
        QVERIFY(QDir().mkpath(QFileInfo(settings).path()));
        if (withInstallation)
            QVERIFY(IniFile(settings).writeString("APPLICATION", "DATAPATH", kolv.dir()));
        // A data.ini beside an installed program is not the one it reads.
        if (installed)
            QVERIFY(IniFile(bin + "data.ini").writeString("APPLICATION", "DATAPATH", top + "elsewhere/"));

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The config root points into the temporary folder, so the user's own settings are never
        // read and the expected settings path holds.
        env.insert("XDG_CONFIG_HOME", config);
        env.remove("DISPLAY");  // no display needed
        env.remove("QT_QPA_PLATFORM");
        program.setProcessEnvironment(env);
        program.start(bin + "quorvel-pelvar", {"--version"});
        // --version must finish on its own within 30 seconds, exit normally and return 0.
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // Blank lines are dropped, so the indices below count only lines that have text.
        const QStringList lines = QString::fromUtf8(program.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);

        // What the fixture's own connection says of the engine.
        QString engine = "SQLite ";
        QSqlQuery query(kolv.other());
        // PostgreSQL is expected only with an installation on a server. Otherwise the program is
        // expected to report SQLite, and the expected version is taken from the test process's own
        // in-memory SQLite connection.
        if (kolv.onServer() && withInstallation) {
            QVERIFY(query.exec("show server_version") && query.next());
            engine = "PostgreSQL " + query.value(0).toString();
        } else {
            QSqlDatabase memory = QSqlDatabase::addDatabase("QSQLITE", "version-check");
            memory.setDatabaseName(":memory:");
            QVERIFY(memory.open());
            QSqlQuery sqlite(memory);
            QVERIFY(sqlite.exec("select sqlite_version()") && sqlite.next());
            engine += sqlite.value(0).toString();
        }
        // This runs after the block's connection objects are gone, so the next data row can add
        // "version-check" again.
        QSqlDatabase::removeDatabase("version-check");

        QString commit;
        QProcess git;
        git.start("git", {"-C", SOURCE_DIR, "rev-parse", "--short=12", "HEAD"});
        if (git.waitForFinished(10000) && git.exitCode() == 0)
            commit = QString::fromLatin1(git.readAllStandardOutput()).trimmed();

        QString account = data::operatorIdentity().account;
        if (kolv.onServer() && withInstallation)
            account += QStringLiteral(" (am Datenbankserver: ");

        // QStringList::value gives an empty string past the end, so a short output fails a
        // comparison instead of crashing.
        QCOMPARE(lines.value(0), "Quorvel-Pelvar");
        QCOMPARE(lines.value(1), "Version: " + app::programVersion());
        if (!commit.isEmpty())
            QVERIFY2(lines.value(2).startsWith("Erstellt aus Commit: " + commit), qPrintable(lines.value(2)));
        QCOMPARE(lines.value(3), "Qt-Version: " + QString::fromLatin1(qVersion()));
        QVERIFY2(lines.value(4).startsWith("Datenbank: " + engine), qPrintable(lines.value(4)));
        QCOMPARE(lines.value(5),
                 "Kolv-Installation: " + (withInstallation ? kolv.dir() : QStringLiteral("noch nicht gewählt")));
        QVERIFY2(lines.value(6).startsWith("Einstellungsdatei: " + settings + " ("), qPrintable(lines.value(6)));
        QCOMPARE(lines.value(6).contains("Konfigurationsordner des Benutzers"), installed);
        QCOMPARE(lines.value(7), "Modulbibliothek: " + lib + "libvexilmod.so");
        QVERIFY2(lines.value(8).contains("Simulator"), qPrintable(lines.value(8)));
        QVERIFY2(lines.value(9).startsWith("Angemeldet als: " + account), qPrintable(lines.value(9)));
        // One line for the support request, with everything that matters in it.
        QVERIFY(lines.value(10).startsWith("Support: Quorvel-Pelvar " + app::programVersion()));
        for (const QString &part : {engine, lib + "libvexilmod.so", QString::fromLatin1(qVersion())})
            QVERIFY2(lines.value(10).contains(part), qPrintable(part + " in " + lines.value(10)));
        // Exactly eleven non-empty lines, with nothing extra after the support line.
        QCOMPARE(lines.size(), 11);
        // Only looked at: the installation got no file of the program's.
        QVERIFY(!QFile::exists(kolv.dir() + "data.ini"));
    }
};

QTEST_GUILESS_MAIN(TestVersion)
#include "tst_version.moc"
