#include "app/firmwareloading.h"

#include "data/clock.h"
#include "data/tdm.h"
#include "data/trail.h"
#include "module/modulelibrary.h"
#include "module/modulesession.h"
#include "module/station.h"
#include "ui/guard.h"
#include "ui/operatorui.h"

namespace {

// No database write goes with a load: the entry is a write of its own,
// after the library has answered. Its failure is shown, and the port is
// closed all the same.
void recordLoad(Station &station, const QString &path, bool loaded)
{
    TrailEntry entry;
    entry.action = TrailAction::FirmwareLoaded;
    entry.details = QStringLiteral("Datei: %1; Ergebnis: %2")
                        .arg(path, loaded ? QStringLiteral("geladen") : QStringLiteral("fehlgeschlagen"));
    ui::guarded(*station.prompts,
                [&] { station.dm->transaction([&] { data::appendTrail(*station.dm, *station.clock, entry); }); });
}

}  // namespace

void app::Firmwareladen1Click(Station &station)
{
    const QString path = station.prompts->chooseFile();
    if (path.isEmpty())
        return;
    ModuleSession &module = *station.module;
    // OpenModule tells the operator itself when the port cannot be opened.
    if (!module.OpenModule())
        return;
    // A failed load must not pass for the old firmware still being current.
    const bool loaded = module.library().FirmwareUpdate(path.toLocal8Bit());
    recordLoad(station, path, loaded);
    station.prompts->message(loaded ? QStringLiteral("Firmware wurde geladen")
                                    : QStringLiteral("Firmware konnte nicht geladen werden"));
    module.CloseModule();
}
