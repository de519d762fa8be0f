/*
 * Compares a list widget's rows with the terminals loaded in dm by number, name and order.
 */
#include "assign/terminallist.h"

#include "data/tdm.h"

#include <QListWidget>

bool assign::listsDirectory(const QListWidget &box, int first, const Tdm &dm)
{
    const int count = dm.TerminalCount();
    // Example: with first 1 and three terminals, the box must have exactly four rows.
    if (box.count() != first + count)
        return false;
    for (int i = 0; i < count; ++i) {
        const QListWidgetItem *item = box.item(first + i);
        const tgeraet *terminal = dm.GetTerminal(i);
        if (item->data(terminalRole).toString() != terminal->typid || item->text() != terminal->bezeichnung)
            return false;
    }
    return true;
}
