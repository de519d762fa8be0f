/*
 * Each pass captures once in scan mode 1 while holding the library, and OnScanDone builds the
 * pass's effect there.
 */
#include "module/tbiotestfinger.h"

#include "module/modulelibrary.h"

tbiotestfinger::tbiotestfinger(ModuleLibrary &library, std::atomic<uint8_t> &keepTesting, QObject *parent)
    : ModuleWorker(library, keepTesting, parent)
{}

tbiotestfinger::~tbiotestfinger()
{
    stop();
}

void tbiotestfinger::pass()
{
    std::function<void()> effect;
    {
        ModuleLibrary::Hold hold(m_library);
        ScanMode = 1;
        ResultText.clear();
        if (capture(ScanMode, ResultText))
            ResultText = QStringLiteral("OK");
        // No effect is built once termination is requested, so a stopping worker hands nothing
        // over; handOver also ignores an empty effect.
        if (!isInterruptionRequested() && OnScanDone)
            effect = OnScanDone(this);
    }
    handOver(effect);
}
