// The boundary of an operator action: an exception thrown by the action (a
// database error, for instance) ends the action and shows its text; none
// crosses the Qt event loop.
#pragma once

#include <functional>

class OperatorUi;
class StaleViewError;

namespace ui {

// Runs action; returns false when it ended with an exception, whose text was shown.
bool guarded(OperatorUi &ui, const std::function<void()> &action);
// The same for a write on what a window shows: when it ended because that is
// out of date (StaleViewError), onStale runs before the message, so that the
// window takes back what failed and reads again.
bool guarded(OperatorUi &ui, const std::function<void()> &action,
             const std::function<void(const StaleViewError &)> &onStale);

}  // namespace ui
