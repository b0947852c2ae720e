#pragma once

#include "cli/CliArguments.h"
#include "cli/EventOutput.h"

namespace kelvor::cli {

// chips [PATTERN]: the catalog's chips whose caption holds the pattern (any case), each with
// its family and flash size, as a table or as "chip" events; the exit status. A pattern that
// matches nothing is refused with the nearest captions.
[[nodiscard]] int RunChips(const CliArguments& arguments, EventOutput& out);

}  // namespace kelvor::cli
