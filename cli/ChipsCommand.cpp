#include "cli/ChipsCommand.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/RunController.h"
#include "cli/Suggest.h"
#include "editions/CliTexts.h"
#include "job/ChipCatalog.h"

namespace kelvor::cli {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The family as the chip menu groups it ("C8051F34x", "Si10xx / Si1020"); the caption of a
// top-level entry stands for itself.
std::string FamilyOf(const job::ChipEntry& entry) {
    const job::ChipGroupPath path = job::GroupPathOf(entry);
    std::string family;
    for (uint8_t i = 0; i < path.Depth; ++i) {
        if (!family.empty()) family += " / ";
        family += path.Names[i];
    }
    return family.empty() ? std::string(entry.Caption) : family;
}

}  // namespace

int RunChips(const CliArguments& arguments, EventOutput& out) {
    const auto& t = editions::cliTexts();
    const std::string pattern = Lower(arguments.ChipPattern);
    std::vector<const job::ChipEntry*> matches;
    std::vector<std::string> captions;
    for (const job::ChipEntry& entry : job::ChipEntries()) {
        captions.emplace_back(entry.Caption);
        if (Lower(entry.Caption).find(pattern) != std::string::npos) matches.push_back(&entry);
    }
    if (matches.empty()) {
        char text[256];
        std::snprintf(text, sizeof text, t.NoChipMatches, arguments.ChipPattern.c_str());
        out.Problem(WithSuggestion(text, Nearest(arguments.ChipPattern, captions)));
        out.Done(false, 0, kExitBadInput);
        return kExitBadInput;
    }
    out.TableLine(t.ChipsHeader);
    for (const job::ChipEntry* entry : matches) {
        const std::string family = FamilyOf(*entry);
        out.Chip(entry->Caption, family, entry->FlashSizeKB);
        char line[256];
        std::snprintf(line, sizeof line, "%.*s\t%s\t%u KB", static_cast<int>(entry->Caption.size()),
                      entry->Caption.data(), family.c_str(), entry->FlashSizeKB);
        out.TableLine(line);
    }
    out.Done(true, 0, kExitOk);
    return kExitOk;
}

}  // namespace kelvor::cli
