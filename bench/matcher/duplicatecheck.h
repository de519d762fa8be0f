// The station's duplicate check: preparing the index of a site's stored
// fingers, checking a new person's two fingers against it (beside the
// simulator's matcher in the same run), and how often it raises a false alarm
// or misses a finger enrolled again, at every security setting.
#pragma once

#include <string>
#include <vector>

struct DuplicateOptions
{
    std::vector<int> persons{20000, 100000};  // site sizes, two stored fingers each
    int accuracyPersons = 20000;              // the site size the error counts are made at (0: none)
    int newPersons = 500;                     // new persons without, and as many with, a duplicate
    int rounds = 7;
    int prepareRounds = 3;
    // Qualities spread evenly over 15..99 instead of the simulator's own draw
    // (around 76): a harder test than the placements the module delivers.
    bool spreadQuality = false;
    // The station's check: a PostgreSQL server to copy the site to (a libpq
    // connection string), or empty for an SQLite installation.
    std::string server;
};

int runDuplicateSection(const DuplicateOptions &options);
