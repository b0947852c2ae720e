#pragma once

#include "simulator/Options.h"

namespace kelvor::sim {

// Opens and announces the pseudo-terminal and serves the line until SIGINT, SIGTERM or
// SIGHUP, the end of standard input (unless ignored) or the hang-up fault. Returns the
// process exit code: 0 after a normal end, 1 when the line could not be set up.
[[nodiscard]] int RunSimulator(const SimOptions& options);

}  // namespace kelvor::sim
