/*
 * Finds candidate names close to a mistyped word and words them into a message. Names containing
 * the word are preferred, and edit distance is tried only when there are none. Both ways fill the
 * same ranked list, which is then sorted, stripped of duplicates and cut to the limit.
 */
#include "cli/Suggest.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "editions/CliTexts.h"

namespace kelvor::cli {

namespace {

constexpr size_t kMostSuggestions = 3;

std::string Lower(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Edits from a to b: a letter put in, left out, changed, or two neighbours swapped.
size_t EditDistance(const std::string& a, const std::string& b) {
    // Cell d[i][j] holds the cost of turning the first i letters of a into the first j of b, hence
    // the extra row and column for empty prefixes.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] != b[j - 1] ? 1 : 0)});
            // A swap builds on the cell two back in both directions, so "ab" to "ba" costs 1
            // instead of 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::vector<std::string> Nearest(const std::string& word,
                                 const std::vector<std::string>& candidates) {
    const std::string w = Lower(word);
    if (w.empty()) return {};
    std::vector<std::pair<size_t, std::string>> ranked;
    for (const std::string& c : candidates) {
        // The word "f120" in "C8051F120" ranks 9 - 4 = 5.
        const std::string l = Lower(c);
        // A part of a name ranks by how much of it is missing.
        if (l.find(w) != std::string::npos) ranked.emplace_back(l.size() - w.size(), c);
    }
    if (ranked.empty()) {
        // Near enough to be a typing mistake: an edit for every three letters, at least one;
        // only the nearest of those.
        const size_t limit = std::max<size_t>(1, w.size() / 3);
        // Starts one past the limit, so it stays too large when no candidate is near. Five letters
        // allow 1 edit, six allow 2.
        size_t best = limit + 1;
        for (const std::string& c : candidates) best = std::min(best, EditDistance(w, Lower(c)));
        for (const std::string& c : candidates) {
            if (best <= limit && EditDistance(w, Lower(c)) == best) ranked.emplace_back(best, c);
        }
    }
    // Stable, so equally near names keep the order of the candidates.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (const auto& [distance, name] : ranked) {
        if (out.size() == kMostSuggestions) break;
        if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    }
    return out;
}

std::string WithSuggestion(const std::string& refusal, const std::vector<std::string>& nearest) {
    if (nearest.empty()) return refusal;
    const auto& t = editions::cliTexts();
    std::string names;
    for (size_t i = 0; i < nearest.size(); ++i) {
        // The last name gets the edition's own joining text, the earlier ones a comma.
        if (i > 0) names += i + 1 == nearest.size() ? t.SuggestLastJoin : ", ";
        names += nearest[i];
    }
    char text[1024];
    std::snprintf(text, sizeof text, t.DidYouMean, refusal.c_str(), names.c_str());
    return text;
}

}  // namespace kelvor::cli
