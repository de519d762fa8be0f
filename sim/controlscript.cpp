/*
 * Parses the one-line commands of the control language and records their effects in the scripted
 * part of the simulator state, which later module calls read and mostly clear when they take
 * effect. Each line is split on whitespace, and the first word is matched without regard to case.
 * FINGER, ERROR, DELAY and PLACE take arguments that are checked for count and range. Every other
 * command must come without arguments. A line that is not understood leaves the state untouched.
 */
#include "sim/controlscript.h"

#include "sim/simstate.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <sstream>

namespace vxsim {

namespace {

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// Base 10; the whole word must be consumed and lo .. hi is inclusive, so "12x" and "" both fail
// and leave out unchanged.
bool parseInt(const std::string &text, long lo, long hi, long &out)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

}  // namespace

bool applyCommand(SimState &s, const std::string &line)
{
    std::istringstream in(line);
    std::string word;
    // Blank and comment lines count as understood so a script file may contain them.
    if (!(in >> word) || word[0] == '#')
        return true;
    std::vector<std::string> args;
    for (std::string a; in >> a;)
        args.push_back(a);
    const std::string cmd = upper(word);
    Scripted &sc = s.scripted;
    long n = 0, m = 0;

    // FINGER without an argument clears the scripted finger and returns capture to its normal
    // choice.
    if (cmd == "FINGER" && args.size() <= 1) {
        sc.finger = args.empty() ? std::string() : args[0];
    } else if (cmd == "ERROR" && args.size() == 1 && parseInt(args[0], INT32_MIN, INT32_MAX, n)) {
        sc.errorPending = true;
        sc.nextError = int32_t(n);
    } else if (cmd == "DELAY" && args.size() == 1 && parseInt(args[0], 0, 600000, n)) {
        sc.delayMs = int(n);
    } else if (cmd == "PLACE" && args.size() == 2 && parseInt(args[0], 0, 100, n) && parseInt(args[1], 0, 255, m)) {
        sc.placements.push_back({int(n), int(m)});
    } else if (!args.empty()) {
        return false;
    } else if (cmd == "NOFINGER") {
        sc.noFinger = true;
    } else if (cmd == "PORTFAIL") {
        sc.portFail = true;
    } else if (cmd == "INITFAIL") {
        sc.initFail = true;
    } else if (cmd == "FIRMWAREFAIL") {
        sc.firmwareFail = true;
    } else if (cmd == "TEMPLATEFAIL") {
        sc.templateFail = true;
    } else if (cmd == "UNKNOWN") {
        sc.unknown = true;
    } else if (cmd == "RESET") {
        resetState(s);
    } else {
        return false;
    }
    return true;
}

// Unknown lines in the file are skipped silently; only VXMSimCommand reports them.
void applyScriptFile(SimState &s)
{
    for (const std::string &line : s.scriptFile.newLines())
        applyCommand(s, line);
}

}  // namespace vxsim
