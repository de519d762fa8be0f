// The module session of a station without windows or database, on the
// simulator built as the module library: the module on port COM3, the
// operator's questions answered from a script. Made afresh for each test;
// ok() resets the simulator to a freshly loaded module.
#pragma once

#include "module/modulelibrary.h"
#include "module/modulesession.h"
#include "module/station.h"
#include "tests/support/scriptedoperatorui.h"
#include "tests/support/simcontrol.h"

struct ModuleFixture
{
    SimControl sim;
    ModuleLibrary library{SimControl::binDir()};
    ScriptedOperatorUi ui;
    Station station;
    ModuleSession session{station, library};

    ModuleFixture()
    {
        station.ComPort = QStringLiteral("COM3");
        station.prompts = &ui;
        station.module = &session;
    }

    // Empty when the library is loaded and the simulator was reset.
    QString error()
    {
        if (!sim.ok())
            return sim.error();
        if (!library.loaded())
            return library.loadError();
        return sim.reset() ? QString() : QStringLiteral("the simulator did not reset");
    }
};
