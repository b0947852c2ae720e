#pragma once

#include <string>

#include "linedb/LineDatabase.h"
#include "stats/Summary.h"

namespace kelvor::stats {

// The summary of the line database's records: the server counts them by hour, programmer and
// result code (GROUP BY), never handing over the records themselves; the groups are summed
// up as the log's records are. False, with the reason, when the query fails.
bool SummarizeLineDatabase(linedb::LineDatabase& db, const Query& query, Summary* summary,
                           std::string* problem);

}  // namespace kelvor::stats
