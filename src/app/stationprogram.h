// Every window of the station, created once in their fixed order and bound to
// the main window's menu: the main window and the data module at once, the
// dialogs together when the menu first opens one. The program entry runs it; the screenshot tool runs
// the very same windows, with its own program directory and operator.
#pragma once

#include "app/installlayout.h"
#include "app/portdetection.h"
#include "app/tmainform.h"
#include "module/modulelibrary.h"
#include "module/modulesession.h"
#include "module/station.h"
#include "ui/databasewait.h"

#include <QString>
#include <memory>

class ChangeWatch;
class Clock;
class DuplicateCheck;
class QTranslator;
class OperatorUi;
class Tdm;
class TSetupform;
class Tscanningform;
class Tscanfingerform;
class TsaveidForm;
class Ttestinfoform;
class Tchdataform;
class Tzuweisungsform;
class Tgzuweisenform;
class Tfingersuchform;
class Tprotokollform;
class Tuebersichtform;
class TAboutForm;
namespace app {
class HelpOpener;
class SignInPrompt;
}  // namespace app

class StationProgram
{
public:
    // The program entry passes the layout it found (installlayout.h).
    // connectionName names the database connection; a second program in the
    // same process needs another.
    StationProgram(Clock &clock, OperatorUi &ui, const app::InstallLayout &layout,
                   const QString &connectionName = QStringLiteral("kolv"));
    // A folder of its own: programDir holds data.ini and the installation data
    // (hand picture and finger regions), libraryDir the module library.
    StationProgram(Clock &clock, OperatorUi &ui, const QString &programDir, const QString &libraryDir,
                   const QString &connectionName = QStringLiteral("kolv"));
    ~StationProgram();
    // Tells what became of a write whose commit's answer was lost.
    void reportOutcome(const QString &text, bool landed);
    StationProgram(const StationProgram &) = delete;
    StationProgram &operator=(const StationProgram &) = delete;

    app::InstallLayout layout;
    Station station;
    ModuleLibrary library;
    ModuleSession module;
    // Listed where a search or the settings dialog first needs them, by the
    // port library beside the module library.
    SerialPorts serialPorts{
        [dir = layout.libraryDir](QString *failure) { return app::enumerateSerialPorts(dir, failure); }};
    // Busy cursor and the notice while a write waits for the database; outlives the data module.
    ui::DatabaseWait databaseWait;

    // Declared in creation order, so that they are destroyed in the reverse.
    std::unique_ptr<Tmainform> mainform;
    std::unique_ptr<Tdm> dm;
    // "Anmelden am Datenbankserver", asked when the server wants a password.
    std::unique_ptr<app::SignInPrompt> signIn;
    std::unique_ptr<ChangeWatch> changes;
    std::unique_ptr<DuplicateCheck> duplicates;
    std::unique_ptr<TSetupform> setupform;
    std::unique_ptr<Tscanningform> scanningform;
    std::unique_ptr<Tscanfingerform> scanfingerform;
    std::unique_ptr<TsaveidForm> saveidform;
    std::unique_ptr<Ttestinfoform> testinfoform;
    std::unique_ptr<Tchdataform> chdataform;
    std::unique_ptr<Tzuweisungsform> zuweisungsform;
    std::unique_ptr<Tgzuweisenform> gzuweisenform;
    std::unique_ptr<Tfingersuchform> fingersuchform;
    std::unique_ptr<Tprotokollform> protokollform;
    std::unique_ptr<Tuebersichtform> uebersichtform;
    // "Hilfe": the guide (F1 in any window), made with the main window, and
    // "Über", made when first opened (aboutForm()).
    std::unique_ptr<app::HelpOpener> help;
    std::unique_ptr<TAboutForm> aboutform;

    Tmainform::Actions actions;

    // Creates the dialogs, in their fixed order, unless they exist already.
    void createWindows();
    // "Über Quorvel-Pelvar", made now unless it exists already.
    TAboutForm &aboutForm();

private:
    // The duplicate check's start-up reading, after the change watch's
    // first look (watchLooked: that look compared).
    void startDuplicateReading(bool watchLooked);
};

namespace app {

// Qt's own dialogs (file and folder choosers, standard buttons) speak German
// like the rest of the station; without the translation files they stay
// English. The translator must live as long as the application.
void installQtGerman(QTranslator &translator);

}  // namespace app
