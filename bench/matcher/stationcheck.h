// The duplicate check as the station runs it: the station's DuplicateCheck on
// an SQLite installation of a site's size, the first check after start-up
// (reading and preparing every stored finger), later checks of a new person's
// two fingers when nothing changed, and when another station stored a person
// just before.
#pragma once

#include "bench/matcher/duplicatecheck.h"

int runStationSection(const DuplicateOptions &options);
