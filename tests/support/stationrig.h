// The station as the program wires it, on a fixture installation: the real
// StationProgram (main window, data module, module session on the simulator
// and every dialog, bound to the main window's menu), started on a Kolv
// installation of its own, with the operator's answers scripted and the
// clock settable. GUI tests drive its windows through their controls.
#pragma once

#include "app/stationprogram.h"
#include "data/clock.h"
#include "tests/support/kolvfixture.h"
#include "tests/support/scriptedoperatorui.h"

#include <QPoint>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QLineEdit;
class QWidget;
class Tdbini;
struct Tscan;

class StationRig
{
    // Declared first: the installation outlives the station on it.
    std::unique_ptr<KolvFixture> m_ownInstallation;

public:
    // demo: the demo installation's terminal tree, otherwise empty tables
    // (the station's fields then say: module on the serial port COM1).
    // The program folder holds data.ini naming the installation and the
    // stand-in hand picture (tests/support/handfixture.h), so that finger n
    // lies at centreOf(n); the module library is the simulator.
    explicit StationRig(bool demo = true);
    // A second station of the same site: the installation of first, with a
    // program folder, operator, clock and connection of its own, as another
    // workstation has. first must outlive it.
    explicit StationRig(StationRig &first);
    ~StationRig();
    StationRig(const StationRig &) = delete;
    StationRig &operator=(const StationRig &) = delete;

    // Whether start-up connected without a word; error() says what went wrong.
    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }

    KolvFixture &kolv;
    ScriptedOperatorUi ui;
    Clock clock;

    StationProgram &program() { return *m_program; }
    Station &station() { return m_program->station; }
    Tdbini &settings();
    QString programDir() const { return m_programDir.path() + QLatin1Char('/'); }

    Tmainform &mainform() { return *m_program->mainform; }
    // The dialogs, created as the menu creates them when it first opens one.
    TSetupform &setupform() { return *windows().setupform; }
    Tscanningform &scanningform() { return *windows().scanningform; }
    Tscanfingerform &scanfingerform() { return *windows().scanfingerform; }
    TsaveidForm &saveidform() { return *windows().saveidform; }
    Ttestinfoform &testinfoform() { return *windows().testinfoform; }
    Tchdataform &chdataform() { return *windows().chdataform; }
    Tzuweisungsform &zuweisungsform() { return *windows().zuweisungsform; }
    Tgzuweisenform &gzuweisenform() { return *windows().gzuweisenform; }
    Tfingersuchform &fingersuchform() { return *windows().fingersuchform; }

    // Ends the program as its exit does, windows first; the installation
    // stays for checking what was written. Nothing of the program may be
    // used after it.
    void endProgram() { m_program.reset(); }
    // Ends the program and starts it again in the same program folder, on
    // the same computer, as the operator's next start does; the messages of
    // the earlier run are dropped.
    void restartProgram();
    // The serial ports the station's computer has, from now on and at every
    // restart, in place of this machine's (which has no module): what the
    // settings dialog lists and where the port detection looks. Takes
    // effect for the dialog when it has not listed the ports yet.
    void setSerialDevices(const QList<SerialDevice> &devices);
    // The same with a listing of its own: the port library read from
    // another folder, say, as a broken installation would.
    void setSerialPorts(const SerialPorts::Enumerate &list);
    // The name of the computer the station runs on: STATION-1 for the first
    // of a site, STATION-2 and on for the others.
    const QString &computerName() const { return m_computerName; }

    // Until releaseChanges, the station's windows hear nothing of what is
    // committed: a window shows what it read before, as in the moment before
    // the news of a change reaches it, and only the station's own checks
    // find it out of date. At the release the news arrives, as a change of
    // every table.
    void holdChanges();
    void releaseChanges();

    // Chooses the main window's menu item of that design name with the
    // operator's clicks on the menu bar (tests/support/windowinput.h): a
    // disabled item does nothing, and one the bar does not show fails the
    // test. A dialog the item opens runs its loop inside this call.
    void triggerMenu(const char *action);

    // Finger fingerNo of the enrolment dialog with one scan, the best, of
    // the given score, as a finished series leaves it; the scan is returned
    // for a test that gives it a template. The ranking is left to the test.
    Tscan &scanned(int fingerNo, int bestScore);

    // Every row of the tables an enrolment writes, table after table, each
    // row's columns joined with '|'.
    QStringList stored();

private:
    void start(bool demo);

    StationProgram &windows()
    {
        m_program->createWindows();
        return *m_program;
    }

    QString m_connectionName;
    QString m_computerName;
    int m_siteStations = 1;  // of the first station: how many stations its site has
    std::optional<SerialPorts::Enumerate> m_listPorts;
    QTemporaryDir m_programDir;
    std::unique_ptr<StationProgram> m_program;
    QString m_error;
};

// Runs inDialog from inside dialog's own modal loop once open() has shown
// it, and rejects the dialog if inDialog left it open, so that no test
// blocks. Returns whether the dialog was open when inDialog was to run.
// The step waits for the dialog's show, not for the first round of any
// event loop: open() may pass through loops of its own before (the menu
// that a click opens, a wait for the database).
bool whileOpen(QDialog &dialog, const std::function<void()> &inDialog, const std::function<void()> &open);
// The same for whichever dialog open() shows first, handed to inDialog.
bool whileAnyOpen(const std::function<void(QDialog &)> &inDialog, const std::function<void()> &open);

// Right-clicks widget at pos through its window and, inside the context menu
// that opens, runs whileOpen and then clicks the item with that text.
// Returns whether such a menu opened.
bool chooseFromContextMenu(QWidget *widget, QPoint pos, const QString &item,
                           const std::function<void()> &whileOpen = {});

// Shows window and makes it the active one, as the operator's click on it
// would; false when it did not become active. A dialog counts as active
// (isActiveWindow) while its main window is, but keys reach it only once it
// is QApplication's active window itself.
bool showActive(QWidget &window);

// Replaces what the line edit holds by text, typed key by key after the
// operator has focused it and selected everything in it.
void retype(QLineEdit *edit, const QString &text);
