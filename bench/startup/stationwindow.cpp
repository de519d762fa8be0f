// The station's start-up as its program entry runs it (the same windows, the
// same libraries), on the installation whose data.ini lies in the folder
// given, ended once the filled status bar has painted (endatpaint.h).
//
//   bench-startup-station PROGRAM_DIR
#include "app/stationprogram.h"
#include "app/tmainform.h"
#include "bench/startup/endatpaint.h"
#include "data/clock.h"
#include "ui/widgetoperatorui.h"

#include <QApplication>
#include <QTranslator>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench-startup-station PROGRAM_DIR\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel-Pelvar"));
    QTranslator qtGerman;
    app::installQtGerman(qtGerman);
    Clock clock;
    WidgetOperatorUi operatorUi;
    const QString programDir = QString::fromLocal8Bit(argv[1]);
    StationProgram program(clock, operatorUi, programDir, programDir);
    EndAtPaint end(program.mainform->findChild<QLabel *>(QStringLiteral("sbarPanel0")));
    program.mainform->show();
    return app.exec();
}
