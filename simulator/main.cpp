// kelvor840gpx-sim: the simulated programmer (see --help).

#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "simulator/Options.h"
#include "simulator/SimRunner.h"
#include "simulator/UpgradeDevice.h"

int main(int argc, char** argv) {
    using namespace kelvor::sim;
    if (argc > 1 && std::strcmp(argv[1], "--upgrade") == 0) return RunUpgradeDevice(argc, argv);
    SimOptions options;
    std::string error;
    switch (ParseSimOptions(argc, argv, options, error)) {
        case ParseResult::Help:
            std::fputs(UsageText(), stdout);
            return 0;
        case ParseResult::Error:
            std::fprintf(stderr, "kelvor840gpx-sim: %s\n", error.c_str());
            return 2;
        case ParseResult::Run:
            break;
    }
    // Standard input is watched only to end with a controlling pipe. A terminal is never
    // read: a background job that reads its terminal is stopped by the shell.
    if (::isatty(STDIN_FILENO) == 1) options.IgnoreStdin = true;
    return RunSimulator(options);
}
