#pragma once

#include <QStringList>

#include <string_view>

namespace kelvor::ops {

// Turns a "Name|pattern;pattern|Name|pattern" filter list into Qt name filters, one per
// pair, each "Name (patterns)". "*.*" becomes "*", and each pattern also appears in lower
// and upper case, so that files named in either case are offered.
[[nodiscard]] QStringList ToQtNameFilters(std::string_view filter);

}  // namespace kelvor::ops
