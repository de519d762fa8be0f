// The simulator's own matcher through the module library's functions: pair
// comparisons (speed, score distributions, error rates per security level)
// and one identification among the module's store.
#pragma once

int runModuleSection(int fingers, int dataFormat);
