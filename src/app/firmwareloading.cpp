#include "app/firmwareloading.h"

#include "module/station.h"
#include "module/modulelibrary.h"
#include "module/modulesession.h"
#include "ui/operatorui.h"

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
    station.prompts->message(module.library().FirmwareUpdate(path.toLocal8Bit())
                            ? QStringLiteral("Firmware wurde geladen")
                            : QStringLiteral("Firmware konnte nicht geladen werden"));
    module.CloseModule();
}
