/*
 * Preselects the two top-ranked scanned fingers into ten transfer slots, then judges how many the
 * operator left selected and gives a German text for each verdict.
 */
#include "module/fingerchoice.h"

TransferSlots preselectFingers(FingerList &fingers)
{
    TransferSlots result{};
    // Positions run from 1 to 10, one per slot. A missing or unscanned finger leaves its slot null
    // and its Selected value untouched.
    for (int p = 1; p <= int(result.size()); ++p) {
        Tfinger *f = fingers.FingerAtPosition(p);
        if (!f || f->ScanCount <= 0)
            continue;
        result[size_t(p - 1)] = f;
        // The ranking puts the best finger last in the list, so the first two
        // in list order would be the weakest.
        f->Selected = f->Rank == 1 || f->Rank == 2;
    }
    return result;
}

FingerChoice checkFingerChoice(const TransferSlots &fingerSlots)
{
    // Counts the selected fingers in non-null slots: 2 is Two, 3 or more is TooMany, 1 is OnlyOne
    // and 0 is None.
    int chosen = 0;
    for (const Tfinger *f : fingerSlots)
        if (f && f->Selected)
            ++chosen;
    if (chosen == 2)
        return FingerChoice::Two;
    if (chosen > 2)
        return FingerChoice::TooMany;
    return chosen == 0 ? FingerChoice::None : FingerChoice::OnlyOne;
}

QString fingerChoiceText(FingerChoice choice)
{
    switch (choice) {
    case FingerChoice::Two:
        return QString();
    case FingerChoice::OnlyOne:
        return QStringLiteral("Sie haben nur einen Finger gewählt-Weiter ??");
    case FingerChoice::None:
        return QStringLiteral("Sie haben keinen Finger gewählt");
    case FingerChoice::TooMany:
        return QStringLiteral("Sie haben mehr als zwei Finger gewählt");
    }
    return QString();
}
