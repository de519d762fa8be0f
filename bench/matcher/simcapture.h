// Captures on the simulator through the module library's exported functions,
// as the station makes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Template = std::vector<uint8_t>;

// Opens the simulated module: no finger delay, and every placement taken
// whatever its quality (15..99), so that the figures include the poor ones.
bool openSimulator(int dataFormat, int security = 60);
// Closes it again.
void closeSimulator();
// Switches the data format of the next captures.
void setFormat(int dataFormat, int security = 60);
// One capture of the virtual finger, at the quality given (15..99) or, for
// -1, at the simulator's own choice; exits the program when it fails.
Template captureFinger(const std::string &finger, int quality = -1);
// A quality spread evenly over 15..99 by the number n.
int spreadQuality(uint64_t n);
