// Start-up of the station's whole process up to its painted, filled status
// bar, against an empty Qt main window whose status bar shows one text, each
// a program of its own started beside this one, round by round:
//
//   bench-startup [--persons N] [--rounds R]
//
// bench-startup-station runs the station's windows and start-up, linked with
// the libraries the station links (no more), on a generated SQLite site of N
// persons (default 20,000) with its installation files copied from beside
// this program. bench-startup-empty links Qt Widgets and nothing else: what
// the station loads beyond that at start counts against it. Both end, without
// tearing down, as soon as their status bar has painted; a time runs from
// starting the process to its end.
#include "bench/support/rounds.h"
#include "bench/support/sitegenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

double runOnce(const QString &program, const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer t;
    t.start();
    child.start(program, arguments);
    if (!child.waitForFinished(30000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "%s did not end at its painted status bar\n", qPrintable(program));
        child.kill();
        child.waitForFinished();
        std::exit(1);
    }
    return elapsedMs(t);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int persons = 20000, roundCount = 7;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--persons")
            persons = std::max(1, std::atoi(argv[++i]));
        else if (QByteArray(argv[i]) == "--rounds")
            roundCount = std::max(5, std::atoi(argv[++i]));
    }
    QTemporaryDir site, program;
    SiteSize size;
    size.persons = persons;
    const QString error = generateSite(site.path(), size);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QDir here(QCoreApplication::applicationDirPath());
    for (const char *file : {"libvexilmod.so", "libquorvel-ports.so", "finger.bin", "hands_small_256.bmp"})
        if (!QFile::copy(here.filePath(QString::fromLatin1(file)),
                         QDir(program.path()).filePath(QString::fromLatin1(file))))
            std::fprintf(stderr, "%s not found beside this program\n", file);
    QFile ini(QDir(program.path()).filePath(QStringLiteral("data.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write("[APPLICATION]\r\nDATAPATH=" + site.path().toLocal8Bit() + "/\r\n");
    ini.close();

    const QString station = here.filePath(QStringLiteral("bench-startup-station"));
    const QString empty = here.filePath(QStringLiteral("bench-startup-empty"));
    const QStringList stationArguments{program.path()};
    std::printf("start-up on an SQLite site of %d persons, %d terminals; platform %s\n", persons, size.terminals,
                qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("default"))));
    std::printf("station: bench-startup-station (the station's libraries); baseline: bench-startup-empty (Qt Widgets"
                " only)\n");
    printHead(roundCount);
    // One warm-up of each, so that the first round does not pay for a cold file cache alone.
    runOnce(station, stationArguments);
    runOnce(empty, {});
    Samples s, b, pairRatio;
    for (int i = 0; i < roundCount; ++i) {
        // Alternating which goes first, so that neither always follows the other.
        if (i % 2) {
            b.ms.push_back(runOnce(empty, {}));
            s.ms.push_back(runOnce(station, stationArguments));
        } else {
            s.ms.push_back(runOnce(station, stationArguments));
            b.ms.push_back(runOnce(empty, {}));
        }
        pairRatio.ms.push_back(s.ms.back() / b.ms.back());
    }
    printFigure("start-up to the painted status bar (process)", s, b, "<= 1.3x");
    std::printf("ratio of the minimums %.2fx, of the medians %.2fx; round by round min %.2fx, median %.2fx;"
                " load average at the end %.2f\n",
                s.min() / b.min(), s.median() / b.median(), pairRatio.min(), pairRatio.median(), loadAverage());
    return 0;
}
