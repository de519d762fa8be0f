// The program entry: the station's windows (stationprogram.h) with the
// operator's real message boxes, in German, until the main window closes.
// `quorvel-pelvar --version` prints what "Über" shows and ends, without a
// display.
#include "app/aboutfacts.h"
#include "app/installlayout.h"
#include "app/stationprogram.h"
#include "data/clock.h"
#include "ui/widgetoperatorui.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTextStream>
#include <QTranslator>
#include <cstdio>
#include <cstring>

namespace {

const QString applicationName = QStringLiteral("Quorvel-Pelvar");

app::InstallLayout layoutOfThisProgram()
{
    return app::installLayout(QCoreApplication::applicationDirPath(),
                              QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

int printVersion(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(applicationName);
    const app::AboutFacts facts = app::factsFromFiles(layoutOfThisProgram());
    QTextStream out(stdout);
    out << "Quorvel-Pelvar\n";
    for (const QString &line : app::aboutLines(facts))
        out << line << '\n';
    out << "Support: " << app::supportLine(facts) << '\n';
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0)
            return printVersion(argc, argv);

    QApplication app(argc, argv);
    // The name titles the message boxes and names the user's configuration
    // folder; the display name would be appended to every window title.
    QApplication::setApplicationName(applicationName);
    const app::InstallLayout layout = layoutOfThisProgram();
    // data.ini is written there at the first start; a folder that cannot be
    // made shows when data.ini cannot be written, with the file's name.
    if (layout.installed)
        QDir().mkpath(layout.settingsDir);
    QTranslator qtGerman;
    app::installQtGerman(qtGerman);

    Clock clock;
    WidgetOperatorUi operatorUi;
    StationProgram program(clock, operatorUi, layout);
    program.mainform->show();
    return app.exec();
}
