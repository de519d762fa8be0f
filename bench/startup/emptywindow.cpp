// The start-up benchmark's baseline: an empty Qt main window whose status
// bar shows one text, in a program that links Qt Widgets and nothing else,
// ended as the station's run is ended (endatpaint.h).
#include "bench/startup/endatpaint.h"

#include <QApplication>
#include <QMainWindow>
#include <QStatusBar>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    auto *label = new QLabel(QStringLiteral("Dienst läuft"), &window);
    window.statusBar()->addWidget(label);
    window.resize(544, 303);
    EndAtPaint end(label);
    window.show();
    return app.exec();
}
