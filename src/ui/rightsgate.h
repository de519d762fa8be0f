// Greys out what the operator's rights do not allow, saying in the tooltip
// which right is missing. Only a convenience: on a server the server refuses
// the statements themselves (data/rights.h).
#pragma once

#include "data/rights.h"

#include <initializer_list>

class QAction;
class QWidget;

namespace ui {

// Disables the control unless the rights hold one of RIGHTS; an allowed
// control keeps its state and loses the tooltip the gate gave it.
void gate(QAction *action, const data::Rights &rights, std::initializer_list<data::Right> anyOf);
void gate(QWidget *widget, const data::Rights &rights, std::initializer_list<data::Right> anyOf);

}  // namespace ui
