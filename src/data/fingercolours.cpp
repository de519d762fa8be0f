/*
 * Picks a finger's 0xRRGGBB colour for one dialog from its record alone; the pointer comparison
 * comes first, so the current or selected finger is blue whatever its scans.
 */
#include "data/fingercolours.h"

uint32_t data::enrolmentColour(const Tfinger &finger, const Tfinger *current)
{
    if (&finger == current)
        return FingerColour::Blue;
    if (finger.ScanCount == 0)
        return FingerColour::White;
    // Only Rank 1 is green; any other rank, zero included, is yellow.
    return finger.Rank == 1 ? FingerColour::Green : FingerColour::Yellow;
}

uint32_t data::transferColour(const Tfinger &finger)
{
    if (finger.ScanCount <= 0)
        return FingerColour::White;
    return finger.Selected ? FingerColour::Green : FingerColour::Yellow;
}

uint32_t data::storedFingerColour(const Tfinger &finger, bool stored, const Tfinger *selected)
{
    if (&finger == selected)
        return FingerColour::Blue;
    return stored ? FingerColour::Yellow : FingerColour::White;
}
