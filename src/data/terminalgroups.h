// The groups of the Kolv terminal tree, as the transfer dialog offers them.
#pragma once

#include "data/terminals.h"

#include <QString>
#include <vector>

class Tdm;

struct TerminalGroup
{
    QString bezeichnung;  // the text the operator picks
    Tgergroup group;
};

namespace data {
// Every row of geraetetree that is not a terminal (typ "G"), by level and,
// within a level, by name in German order. Throws DbError.
std::vector<TerminalGroup> readTerminalGroups(Tdm &dm);
}  // namespace data
