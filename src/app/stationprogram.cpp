#include "app/stationprogram.h"

#include <QTimer>

#include "app/aboutfacts.h"
#include "app/firmwareloading.h"
#include "app/helpopener.h"
#include "app/portdetection.h"
#include "app/scannersettings.h"
#include "app/settingsexchange.h"
#include "app/signinprompt.h"
#include "app/startup.h"
#include "app/taboutform.h"
#include "app/tprotokollform.h"
#include "app/tsetupform.h"
#include "app/tuebersichtform.h"
#include "assign/tchdataform.h"
#include "assign/tgzuweisenform.h"
#include "assign/tzuweisungsform.h"
#include "data/changewatch.h"
#include "data/clock.h"
#include "data/dberror.h"
#include "data/tdm.h"
#include "enrol/duplicatecheck.h"
#include "enrol/tfingersuchform.h"
#include "enrol/tscanfingerform.h"
#include "module/tsaveidform.h"
#include "module/tscanningform.h"
#include "module/ttestinfoform.h"
#include "ui/operatorui.h"
#include "ui/stationstyle.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Known before any window exists: the enrolment dialog reads its finger regions at creation.
Station initialStation(Clock &clock, OperatorUi &ui, const app::InstallLayout &layout)
{
    Station station;
    station.ProgramDir = app::withTrailingDelimiter(layout.dataDir);
    station.SettingsDir = app::withTrailingDelimiter(layout.settingsDir);
    station.clock = &clock;
    station.prompts = &ui;
    station.ComputerName = app::thisComputersName();
    return station;
}

app::InstallLayout ownFolder(const QString &programDir, const QString &libraryDir)
{
    app::InstallLayout layout;
    layout.dataDir = layout.settingsDir = app::withTrailingDelimiter(programDir);
    layout.libraryDir = app::withTrailingDelimiter(libraryDir);
    return layout;
}

}  // namespace

StationProgram::StationProgram(Clock &clock, OperatorUi &ui, const QString &programDir, const QString &libraryDir,
                               const QString &connectionName)
    : StationProgram(clock, ui, ownFolder(programDir, libraryDir), connectionName)
{}

StationProgram::StationProgram(Clock &clock, OperatorUi &ui, const app::InstallLayout &layout,
                               const QString &connectionName)
    : layout(layout), station(initialStation(clock, ui, layout)), library(layout.libraryDir), module(station, library)
{
    station.module = &module;

    // Before the main window's menu bar asks the style for its icons.
    ui::installStationStyle();
    // The data module first, and the main window; the dialogs follow, in
    // their fixed order, when the menu first needs one, so that start-up
    // builds only what its first paint shows.
    dm = std::make_unique<Tdm>(connectionName);
    station.dm = dm.get();
    // Every statement runs on the data thread; the operator's thread waits
    // for an action's answer with its windows painting, and the timers'
    // reads never hold it at all.
    dm->startThread();
    // The installation is opened and checked there while this thread builds
    // the window, so that the window's first status does not wait for it.
    const auto settingsAhead = std::make_shared<app::SettingsAhead>();
    dm->openAhead(app::namedDictionary(station), app::checkAndReadSettings(station, settingsAhead));
    mainform = std::make_unique<Tmainform>(station);
    mainform->setSettingsAhead(settingsAhead);
    dm->setWaiter(&databaseWait);
    changes = std::make_unique<ChangeWatch>(*dm);
    station.changes = changes.get();
    duplicates = std::make_unique<DuplicateCheck>(*dm, &library, changes.get());
    // The operator's thread never waits for a server to answer a connection:
    // the windows stay usable and the status bar tells how it goes.
    dm->setConnectInBackground(true);
    signIn = std::make_unique<app::SignInPrompt>(*dm, *station.prompts, mainform.get(),
                                                 [this] { mainform->connectionChanged(); });
    // Told on the data thread; the windows hear of it on theirs.
    dm->setConnectionListener([this] {
        QMetaObject::invokeMethod(
            mainform.get(),
            [this] {
                signIn->connectionChanged();
                mainform->connectionChanged();
            },
            Qt::QueuedConnection);
    });
    // A save whose commit was cut off is settled once the server answers
    // again; what it decided is told, and a stored write counts as a change.
    dm->setOutcomeReporter([this](const QString &text, bool landed) {
        QMetaObject::invokeMethod(
            mainform.get(), [this, text, landed] { reportOutcome(text, landed); }, Qt::QueuedConnection);
    });

    // At start-up the search takes the run's first listing, which the settings
    // dialog then reuses; after the dialog it lists again, for a bridge
    // plugged in meanwhile. Serial mode lists nothing.
    actions.UpdatePortCaption = [this] {
        mainform->setWindowTitle(app::UpdatePortCaption(
            station, [this] { return serialPorts.listed(); }, app::defaultPortRule(),
            [this] { return serialPorts.failure(); }));
    };
    actions.Einstellungen1Click = [this] {
        createWindows();
        app::Einstellungen1Click(station, *setupform, [this] {
            mainform->setWindowTitle(app::UpdatePortCaption(
                station, [this] { return serialPorts.relisted(); }, app::defaultPortRule(),
                [this] { return serialPorts.failure(); }));
        });
    };
    actions.Erfassen1Click = [this] {
        createWindows();
        scanfingerform->RescanMode = false;
        scanfingerform->exec();
    };
    actions.Zuweisen1Click = [this] {
        createWindows();
        zuweisungsform->exec();
    };
    actions.Gertezuweisen1Click = [this] {
        createWindows();
        gzuweisenform->exec();
    };
    actions.PersonperFingersuchen1Click = [this] {
        createWindows();
        fingersuchform->exec();
        if (const auto pid = fingersuchform->chosenPerson())
            zuweisungsform->execAt(*pid);
    };
    actions.Firmwareladen1Click = [this] { app::Firmwareladen1Click(station); };
    actions.AnmeldenAls1Click = [this] { signIn->signInAs(station.rights.login); };
    // The stored fingers are read and prepared on the check's own thread from
    // start-up on, so that the first finger of the day is checked as fast as
    // any later one. A failure there is told by the first check.
    // The watch subscribes and takes its first state once the database is
    // usable, on the data thread, rather than in the first window the
    // operator opens; the duplicate check's reading starts after that look,
    // so that the watch tells every commit the reading may have missed.
    actions.DatabaseReady = [this] {
        changes->lookSoon(duplicates.get(), [this](bool watchLooked) { startDuplicateReading(watchLooked); });
    };
    actions.Protokoll1Click = [this] {
        createWindows();
        protokollform->exec();
    };
    actions.Uebersicht1Click = [this] {
        createWindows();
        uebersichtform->exec();
    };
    help = std::make_unique<app::HelpOpener>(mainform.get(), layout.guideFile());
    actions.Bedienungsanleitung1Click = [this] { help->open(mainform.get(), QString()); };
    actions.Ueber1Click = [this] {
        TAboutForm &about = aboutForm();
        about.setFacts(app::factsOfStation(this->layout, station));
        about.exec();
    };
    mainform->setActions(actions);
    // The module library is mapped once the window has painted, so that a
    // scan does not wait for it and the window does not either; a library
    // that cannot be loaded is told at the module's first use, as before.
    mainform->afterFirstPaint([this] { library.loaded(); });
}

StationProgram::~StationProgram()
{
    // The watch lives on the data thread and ends there, before the thread
    // does.
    dm->call([this](Tdm &) { changes.reset(); });
    station.changes = nullptr;
}

void StationProgram::reportOutcome(const QString &text, bool landed)
{
    // Not in the middle of an action waiting for the database: the box
    // would take the operator's input that the wait holds back.
    if (Tdm::operatorWaiting()) {
        QTimer::singleShot(100, mainform.get(), [this, text, landed] { reportOutcome(text, landed); });
        return;
    }
    if (landed)
        station.DataChanged = true;
    station.prompts->message(text);
}

void StationProgram::startDuplicateReading(bool watchLooked)
{
    if (!station.CheckDuplicates)
        return;
    // Not beside an action that waits for the database (the answer comes
    // through the event loop its wait runs): the reading starts after it.
    if (Tdm::operatorWaiting()) {
        QTimer::singleShot(50, duplicates.get(), [this, watchLooked] { startDuplicateReading(watchLooked); });
        return;
    }
    try {
        duplicates->prepareAtStartUp(watchLooked);
    } catch (const StationError &) {}
}

TAboutForm &StationProgram::aboutForm()
{
    if (!aboutform)
        aboutform = std::make_unique<TAboutForm>(mainform.get());
    return *aboutform;
}

void StationProgram::createWindows()
{
    if (setupform)
        return;
    Tmainform *main = mainform.get();
    setupform = std::make_unique<TSetupform>([this] { return serialPorts.portNames(); }, main);
    // The scanning dialog is handed to the enrolment dialog, so it exists first.
    scanningform = std::make_unique<Tscanningform>(main);
    scanfingerform = std::make_unique<Tscanfingerform>(station, *scanningform, main);
    // The transfer dialog belongs to the enrolment dialog that opens it: the
    // result dialog, shown from the transfer dialog, then still takes input
    // from the operator once the transfer dialog has closed while the
    // enrolment dialog stays open (a window beside the enrolment dialog
    // would be blocked by it).
    saveidform =
        std::make_unique<TsaveidForm>(station, scanfingerform->Fingers, scanfingerform->Scans, scanfingerform.get());
    testinfoform = std::make_unique<Ttestinfoform>(*saveidform, main);
    // The change dialog is handed to the person assignment window, so it exists first.
    chdataform = std::make_unique<Tchdataform>(station, scanfingerform->Fingers, main);
    zuweisungsform = std::make_unique<Tzuweisungsform>(station, *scanfingerform, *chdataform, main);
    gzuweisenform = std::make_unique<Tgzuweisenform>(station, main);
    fingersuchform = std::make_unique<Tfingersuchform>(station, *duplicates, main);
    scanfingerform->setDuplicateCheck(duplicates.get());
    protokollform = std::make_unique<Tprotokollform>(station, main);
    uebersichtform = std::make_unique<Tuebersichtform>(station, main);
    // A candidate for deletion is deleted where persons are deleted.
    uebersichtform->showPerson = [this](int32_t pid) { zuweisungsform->execAt(pid); };
    scanfingerform->setSaveForm(saveidform.get());
    saveidform->setTestInfoForm(testinfoform.get());
}

void app::installQtGerman(QTranslator &translator)
{
    if (translator.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&translator);
}
