/*
 * Runs one capture per pass. With the module library held, it captures, zeroes the template buffer
 * and reads the template, and sets ResultText to "OK" only when that read succeeds. The hold ends
 * before OnScanDone is handed the result.
 */
#include "enrol/tbioscanfinger.h"

#include "module/modulelibrary.h"

#include <cstring>

tbioscanfinger::tbioscanfinger(ModuleLibrary &library, std::atomic<uint8_t> &keepScanning, QObject *parent)
    : ModuleWorker(library, keepScanning, parent)
{}

tbioscanfinger::~tbioscanfinger()
{
    stop();
}

void tbioscanfinger::pass()
{
    m_scanMode = 1;
    ResultText.clear();
    {
        ModuleLibrary::Hold hold(m_library);
        if (capture(m_scanMode, ResultText)) {
            std::memset(TemplateBuffer, 0, sizeof TemplateBuffer);
            TemplateLength = VXM_TEMPLATE_SIZE;
            if (m_library.GetTemplate(&TemplateLength, TemplateBuffer))
                ResultText = QStringLiteral("OK");
        }
    }
    if (!OnScanDone)
        return;
    // The handler is copied before the hand-over, so the call uses the handler that was set when
    // this pass finished.
    const ScanDoneHandler handler = OnScanDone;
    handOver([this, handler] { handler(this, TemplateBuffer, TemplateLength); });
}
