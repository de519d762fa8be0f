// Where the station looks for its files, decided from the folders around the
// program: installed under a prefix, run from the build folder, or run from
// a copy of either. Each case lays out real folders and files.
#include "app/installlayout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Creates the files named relative to root (folders end in '/').
void lay(const QString &root, const QStringList &paths)
{
    for (const QString &path : paths) {
        const QString full = root + QLatin1Char('/') + path;
        // A path ending in '/' is only made as a folder and no file is written into it; the row
        // with an empty share/quorvel-pelvar folder relies on this.
        if (path.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(full));
            continue;
        }
        // Parent folders come first so that a nested path such as
        // usr/share/quorvel-pelvar/finger.bin can be opened; opening for writing then creates the
        // file empty.
        QVERIFY(QDir().mkpath(QFileInfo(full).path()));
        QFile file(full);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

}  // namespace

// Each row lays a tree of real files under a fresh temporary folder, then compares what
// app::installLayout decides with the expected installed flag and data, library and settings
// folders, each ending in '/'.
class TestInstallLayout : public QObject
{
    Q_OBJECT

private slots:
    void decidesFromTheFoldersAround_data()
    {
        // Paths relative to a fresh folder ROOT; CONFIG is the user's configuration folder.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("programDir");
        QTest::addColumn<QString>("userConfig");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("dataDir");
        QTest::addColumn<QString>("libraryDir");
        QTest::addColumn<QString>("settingsDir");

        // A usr prefix: the program in bin, with the library and data in lib and share folders
        // named after the program.
        const QStringList installedTree{"usr/bin/quorvel-pelvar", "usr/lib/quorvel-pelvar/libvexilmod.so",
                                        "usr/share/quorvel-pelvar/hands_small_256.bmp",
                                        "usr/share/quorvel-pelvar/finger.bin"};
        QTest::newRow("installed under /usr") << installedTree << "usr/bin"
                                              << "CONFIG/Quorvel-Pelvar" << true << "usr/share/quorvel-pelvar/"
                                              << "usr/lib/quorvel-pelvar/"
                                              << "CONFIG/Quorvel-Pelvar/";
        // The same tree with the program folder spelt usr/lib/../bin/; the expected results equal
        // the plain row, so the spelling of the path does not change the decision.
        QTest::newRow("installed, the program's path with a trailing slash and a detour")
            << installedTree << "usr/lib/../bin/"
            << "CONFIG/Quorvel-Pelvar" << true << "usr/share/quorvel-pelvar/"
            << "usr/lib/quorvel-pelvar/"
            << "CONFIG/Quorvel-Pelvar/";
        // No lib folder is laid, yet libraryDir is still expected as
        // opt/station/lib/quorvel-pelvar/, taken from the prefix above bin.
        QTest::newRow("an installation copied elsewhere as a whole")
            << QStringList{"opt/station/bin/quorvel-pelvar", "opt/station/share/quorvel-pelvar/hands_small_256.bmp"}
            << "opt/station/bin"
            << "CONFIG/Quorvel-Pelvar" << true << "opt/station/share/quorvel-pelvar/"
            << "opt/station/lib/quorvel-pelvar/"
            << "CONFIG/Quorvel-Pelvar/";
        // With an empty user configuration folder, settings fall back to the program's own folder,
        // usr/bin/.
        QTest::newRow("installed without a home: data.ini beside the program")
            << installedTree << "usr/bin"
            << "" << true << "usr/share/quorvel-pelvar/"
            << "usr/lib/quorvel-pelvar/"
            << "usr/bin/";
        // The build folder is named bin too: without share beside it, it is a folder of its own.
        QTest::newRow("build folder") << QStringList{"build/bin/quorvel-pelvar", "build/bin/hands_small_256.bmp",
                                                     "build/bin/libvexilmod.so", "build/bin/data.ini"}
                                      << "build/bin"
                                      << "CONFIG/Quorvel-Pelvar" << false << "build/bin/"
                                      << "build/bin/"
                                      << "build/bin/";
        // Neither bin nor share around the program: every folder is the program's own.
        QTest::newRow("build folder copied elsewhere")
            << QStringList{"Desktop/station/quorvel-pelvar", "Desktop/station/hands_small_256.bmp"} << "Desktop/station"
            << "CONFIG/Quorvel-Pelvar" << false << "Desktop/station/"
            << "Desktop/station/"
            << "Desktop/station/";
        // share/quorvel-pelvar holds a picture, but the program sits in tools rather than bin, so
        // the row expects no installation.
        QTest::newRow("share beside, but the program not in bin")
            << QStringList{"x/tools/quorvel-pelvar", "x/share/quorvel-pelvar/hands_small_256.bmp"} << "x/tools"
            << "CONFIG/Quorvel-Pelvar" << false << "x/tools/"
            << "x/tools/"
            << "x/tools/";
        // share/quorvel-pelvar exists but is empty, and the row expects no installation.
        QTest::newRow("bin with an empty share folder of that name")
            << QStringList{"y/bin/quorvel-pelvar", "y/bin/hands_small_256.bmp", "y/share/quorvel-pelvar/"} << "y/bin"
            << "CONFIG/Quorvel-Pelvar" << false << "y/bin/"
            << "y/bin/"
            << "y/bin/";
    }

    void decidesFromTheFoldersAround()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, programDir);
        QFETCH(QString, userConfig);
        QTemporaryDir root;
        lay(root.path(), files);
        // CONFIG is replaced first, so the result already starts with '/' and is kept; for example
        // "usr/bin" becomes root + "/usr/bin", while an empty path stays empty for the row without
        // a home.
        const auto full = [&](const QString &relative) {
            QString path = relative;
            path.replace(QStringLiteral("CONFIG"), root.path() + QStringLiteral("/CONFIG"));
            return path.startsWith(QLatin1Char('/')) || path.isEmpty() ? path : root.path() + QLatin1Char('/') + path;
        };

        // Expected folders go through full as well, so both sides compare as absolute paths under
        // the same root.
        const app::InstallLayout layout = app::installLayout(full(programDir), full(userConfig));

        QFETCH(bool, installed);
        QFETCH(QString, dataDir);
        QFETCH(QString, libraryDir);
        QFETCH(QString, settingsDir);
        QCOMPARE(layout.installed, installed);
        QCOMPARE(layout.dataDir, full(dataDir));
        QCOMPARE(layout.libraryDir, full(libraryDir));
        QCOMPARE(layout.settingsDir, full(settingsDir));
        // Both files are derived from the folders; in the build folder row they are
        // root/build/bin/data.ini and root/build/bin/anleitung/index.html.
        QCOMPARE(layout.settingsFile(), full(settingsDir) + "data.ini");
        QCOMPARE(layout.guideFile(), full(dataDir) + "anleitung/index.html");
    }
};

// No window is needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestInstallLayout)
#include "tst_installlayout.moc"
