// The matchers: the simulator's own (through the module library's functions)
// and the station's duplicate check.
//
//   bench-matcher [fingers] [dataFormat]            both sections
//   bench-matcher --only module [fingers] [dataFormat]
//   bench-matcher --only duplicates [--persons 20000,100000] [--accuracy-at 20000]
//                 [--new 500] [--rounds 7] [--prepare-rounds 3] [--spread-quality]
//   bench-matcher --only station [--persons 20000,100000] [--rounds 7] [--prepare-rounds 3]
//                 [--server CONNECT]
//   bench-matcher --only det [--genuine 10000] [--impostor 2000000] [--picture docs/matcher-det.svg]
//                 [--spread-quality]
//
// The error-trade-off picture (det) is drawn only when asked for.
#include "bench/matcher/detcurve.h"
#include "bench/matcher/duplicatecheck.h"
#include "bench/matcher/modulematcher.h"
#include "bench/matcher/stationcheck.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

std::vector<int> numbers(const std::string &list)
{
    std::vector<int> result;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        result.push_back(std::atoi(item.c_str()));
    return result;
}

}  // namespace

int main(int argc, char **argv)
{
    // The station's check hands its work to a thread and waits in an event loop.
    QCoreApplication app(argc, argv);
    std::string only;
    std::vector<std::string> positional;
    DuplicateOptions duplicates;
    DetOptions det;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--only" && hasValue)
            only = argv[++i];
        else if (arg == "--persons" && hasValue)
            duplicates.persons = numbers(argv[++i]);
        else if (arg == "--accuracy-at" && hasValue)
            duplicates.accuracyPersons = std::atoi(argv[++i]);
        else if (arg == "--new" && hasValue)
            duplicates.newPersons = std::atoi(argv[++i]);
        else if (arg == "--rounds" && hasValue)
            duplicates.rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--prepare-rounds" && hasValue)
            duplicates.prepareRounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--genuine" && hasValue)
            det.genuine = std::max(2, std::atoi(argv[++i]));
        else if (arg == "--impostor" && hasValue)
            det.impostor = std::max(1L, std::atol(argv[++i]));
        else if (arg == "--picture" && hasValue)
            det.picture = argv[++i];
        else if (arg == "--server" && hasValue)
            duplicates.server = argv[++i];
        else if (arg == "--spread-quality")
            duplicates.spreadQuality = det.spreadQuality = true;
        else if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return 2;
        } else
            positional.push_back(arg);
    }
    const int fingers = positional.size() > 0 ? std::max(40, std::atoi(positional[0].c_str())) : 1200;
    const int format = positional.size() > 1 ? std::atoi(positional[1].c_str()) : 1;

    if (only.empty() || only == "module") {
        if (const int rc = runModuleSection(fingers, format))
            return rc;
    }
    if (only.empty() || only == "duplicates") {
        if (const int rc = runDuplicateSection(duplicates))
            return rc;
    }
    if (only.empty() || only == "station") {
        if (const int rc = runStationSection(duplicates))
            return rc;
    }
    if (only == "det")
        return runDetSection(det);
    return 0;
}
