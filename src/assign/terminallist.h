// The assignment windows' lists of terminals: each item holds its terminal's
// number under terminalRole.
#pragma once

#include <Qt>

class QListWidget;
class Tdm;

namespace assign {

constexpr int terminalRole = Qt::UserRole + 1;

// Whether BOX, from row FIRST on, lists the directory's terminals (as last
// loaded into DM) in its order and under their current names, so that its
// items can stay.
bool listsDirectory(const QListWidget &box, int first, const Tdm &dm);

}  // namespace assign
