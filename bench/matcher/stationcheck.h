// The duplicate check as the station runs it: the station's DuplicateCheck on
// an SQLite installation of a site's size, or on a server (through a relay
// that counts the bytes), the first check with nothing prepared ahead
// (reading and preparing every stored finger), the preparation in the
// background from start-up and the first check after it, later checks of a
// new finger when nothing changed, and when another station stored a person
// just before.
#pragma once

#include "bench/matcher/duplicatecheck.h"

int runStationSection(const DuplicateOptions &options);
