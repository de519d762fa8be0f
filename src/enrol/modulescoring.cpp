#include "enrol/modulescoring.h"

#include "enrol/scoring.h"
#include "module/modulelibrary.h"
#include "module/modulesession.h"

void enrol::ScoreFingerOnModule(Tfinger &finger, ScanList &scans, ModuleSession *session)
{
    ScoringModule scoring;
    if (!session) {
        scoring.open = [] { return false; };
        scoring.close = [] {};
        enrol::ScoreFinger(finger, scans, scoring);
        return;
    }
    ModuleLibrary &library = session->library();
    // A verification attempt may wait in the library for a finger; it is
    // ended before the library is held here, or the hold would wait for it.
    session->endBackgroundUse();
    // A capture abandoned by the closing of the scanning dialog may still be
    // inside the library on the worker: scoring waits here until it has left,
    // and no capture can begin until the scoring is done.
    ModuleLibrary::Hold hold(library);
    // Slot 0 keeps the scan being scored while the others pass through slot 1.
    const Tscan *inSlot0 = nullptr;
    scoring.open = [session] { return session->OpenModule(); };
    scoring.clear = [session] { session->ClearModule(); };
    scoring.match = [&library, &inSlot0](const Tscan &a, const Tscan &b, int *score) {
        if (&a != inSlot0) {
            library.SetTemplate(a.Template, 0);
            inSlot0 = &a;
        }
        library.SetTemplate(b.Template, 1);
        uint8_t matchScore = 0;
        int64_t personId = 0;
        uint8_t fingerNo = 0;
        const bool matched = library.MatchTemplate(1, 1, &matchScore, &personId, &fingerNo);
        *score = matchScore;
        return matched;
    };
    scoring.close = [session] { session->CloseModule(); };
    enrol::ScoreFinger(finger, scans, scoring);
}
