#pragma once

#include <string>
#include <vector>

namespace kelvor::cli {

// The candidates a mistyped word most likely meant, ignoring case: those that hold the word,
// else those a few edits away; at most three, nearest first. Nothing when none is near.
[[nodiscard]] std::vector<std::string> Nearest(const std::string& word,
                                               const std::vector<std::string>& candidates);

// The refusal with the fix appended: "...; did you mean A, B or C?" (the refusal alone when
// there is nothing to suggest).
[[nodiscard]] std::string WithSuggestion(const std::string& refusal,
                                         const std::vector<std::string>& nearest);

}  // namespace kelvor::cli
