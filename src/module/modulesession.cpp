/*
 * Drives the module's port and template store for the whole run. Each entry point first ends any
 * background test and then calls the library. The port state is kept in the station's ModuleOpen
 * and the settings state in ModuleInitialised.
 */
#include "module/modulesession.h"

#include "module/modulelibrary.h"
#include "module/station.h"
#include "ui/operatorui.h"

ModuleSession::ModuleSession(Station &station, ModuleLibrary &library) : m_station(station), m_library(library) {}

void ModuleSession::endBackgroundUse()
{
    if (!m_backgroundEnd)
        return;
    // Moved out and cleared before it runs, so a callback that opens or closes the module
    // re-enters here and finds nothing left to end.
    const std::function<void()> end = std::move(m_backgroundEnd);
    m_backgroundEnd = nullptr;
    end();
}

bool ModuleSession::OpenModule()
{
    endBackgroundUse();
    // A missing library is told once per run; after that it fails like a port
    // that cannot be opened, so every caller keeps its one failure path.
    if (!m_library.loaded() && !m_loadErrorShown) {
        m_loadErrorShown = true;
        if (m_station.prompts)
            m_station.prompts->message(m_library.loadError());
    }

    const QByteArray port = m_station.ComPort.toLocal8Bit();
    // An open port is reused; otherwise ComOpen's result becomes the station's flag, so a missing
    // library also ends in the port message.
    if (!m_station.ModuleOpen)
        m_station.ModuleOpen = m_library.ComOpen(port);
    if (!m_station.ModuleOpen) {
        if (m_station.prompts)
            m_station.prompts->message(QStringLiteral("Kann Comport nicht öffnen"));
        return false;
    }
    if (ModuleInitialised)
        return true;
    if (m_library.Init(m_station.DataFormat, m_station.Security, m_station.Quality, m_station.MinMinutiae)) {
        ModuleInitialised = true;
        return true;
    }
    // A failed Init shows no message and leaves ModuleInitialised false, so the next open tries
    // again.
    return false;
}

void ModuleSession::CloseModule()
{
    endBackgroundUse();
    m_library.ComClose();
    m_station.ModuleOpen = false;
}

bool ModuleSession::ClearModule()
{
    endBackgroundUse();
    return m_library.DeleteTemplate(0, 0, 0);
}
