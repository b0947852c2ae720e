// The simulated programmer's command line.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "simulator/Options.h"
#include "simulator/hand_requests.h"

namespace kelvor::simtest {
namespace {

using sim::ParseResult;
using sim::SimOptions;

// Puts a program name in front, since the parser expects the layout of main's argv with the
// options starting at index 1. The list is taken by value, so the caller's arguments stay as they
// were. Results come back through o and error.
ParseResult Parse(std::vector<const char*> args, SimOptions& o, std::string& error) {
    args.insert(args.begin(), "kelvor840gpx-sim");
    return sim::ParseSimOptions(static_cast<int>(args.size()), args.data(), o, error);
}

TEST(SimOptions, DefaultsWithoutArguments) {
    SimOptions o;
    std::string error;
    ASSERT_EQ(Parse({}, o, error), ParseResult::Run);
    EXPECT_EQ(o.Name, "SIM1");
    EXPECT_EQ(o.Identity, "Kelvor840GPX V4.0");
    EXPECT_FALSE(o.Silent);
    EXPECT_TRUE(o.LogPath.empty());
    EXPECT_EQ(o.Chip, sim::ChipState::Blank);
    EXPECT_EQ(o.Baud, 0u);
    // Minus one stands for no hang-up, since 0 is a value the option accepts.
    EXPECT_EQ(o.HangUpAfter, -1);
    EXPECT_EQ(o.SocketFamily, -1);
    EXPECT_FALSE(o.VerifyByStatus);
    EXPECT_FALSE(o.IgnoreStdin);
    EXPECT_TRUE(o.StatusFaults.empty());
}

// One accepted command line and a predicate on the parsed result. The predicate looks at its own
// field only; the defaults of the other fields have their own test.
struct Accepted {
    const char* Name;
    std::vector<const char*> Args;
    std::function<bool(const SimOptions&)> Holds;
};

class SimOptionsAccepted : public ::testing::TestWithParam<Accepted> {};

TEST_P(SimOptionsAccepted, SetsItsField) {
    SimOptions o;
    std::string error;
    // An ASSERT, because the predicate means nothing on options left behind by a failed parse.
    ASSERT_EQ(Parse(GetParam().Args, o, error), ParseResult::Run) << error;
    EXPECT_TRUE(GetParam().Holds(o));
}

using K = sim::RequestKind;

// Values may follow as a separate argument or after an equals sign, and both forms appear here. An
// empty identity is valid, whereas an empty name is among the refused cases.
const Accepted kAccepted[] = {
    {"Name", {"--name", "BENCH_2"}, [](const SimOptions& o) { return o.Name == "BENCH_2"; }},
    {"NameWithEquals", {"--name=SIM7"}, [](const SimOptions& o) { return o.Name == "SIM7"; }},
    {"Identity",
     {"--identity", "Kelvor840GPX V3.1"},
     [](const SimOptions& o) { return o.Identity == "Kelvor840GPX V3.1"; }},
    {"EmptyIdentity", {"--identity", ""}, [](const SimOptions& o) { return o.Identity.empty(); }},
    {"Silent", {"--silent"}, [](const SimOptions& o) { return o.Silent; }},
    {"Log", {"--log", "/tmp/x.log"}, [](const SimOptions& o) { return o.LogPath == "/tmp/x.log"; }},
    {"ChipNotBlank",
     {"--chip", "not-blank"},
     [](const SimOptions& o) { return o.Chip == sim::ChipState::NotBlank; }},
    {"ChipLocked",
     {"--chip=locked"},
     [](const SimOptions& o) { return o.Chip == sim::ChipState::Locked; }},
    {"ChipSilent",
     {"--chip", "silent"},
     [](const SimOptions& o) { return o.Chip == sim::ChipState::Silent; }},
    {"StatusByNumber",
     {"--status", "21@3"},
     [](const SimOptions& o) {
         // The size is tested first, so the short-circuit keeps the index from reaching into an
         // empty vector when parsing stored nothing.
         return o.StatusFaults.size() == 1 && o.StatusFaults[0].Status == 21 &&
                o.StatusFaults[0].AtRequest == 3;
     }},
    {"StatusByKind",
     {"--status", "0x45@blank"},
     [](const SimOptions& o) {
         // The code may be given in hex: 0x45 is 69. A fault chosen by kind leaves AtRequest at 0,
         // and without a ":n" suffix Occurrence stays 0 too. Both zeros are free to mean "not
         // given" because 21@0 and read:0 are refused when typed.
         return o.StatusFaults.size() == 1 && o.StatusFaults[0].Status == 69 &&
                o.StatusFaults[0].AtRequest == 0 && o.StatusFaults[0].Kind == K::BlankCheck &&
                o.StatusFaults[0].Occurrence == 0;
     }},
    {"StatusByKindOccurrence",
     {"--status", "44@program:2", "--status", "19@read"},
     [](const SimOptions& o) {
         // A repeated option adds an entry instead of replacing the last one, and the entries keep
         // the order of the command line. Here 44@program:2 gives Occurrence 2 in the first entry.
         return o.StatusFaults.size() == 2 && o.StatusFaults[0].Kind == K::ProgramBlock &&
                o.StatusFaults[0].Occurrence == 2 && o.StatusFaults[1].Kind == K::ReadBlock;
     }},
    {"EveryKindName",
     {"--status", "1@settings", "--status", "1@image", "--status", "1@erase", "--status", "1@lock",
      "--status", "1@verify"},
     [](const SimOptions& o) {
         // Together with blank, program and read above, these pin the words to their request
         // kinds; settings, for example, must give Settings, and lock must give WriteLock.
         return o.StatusFaults.size() == 5 && o.StatusFaults[0].Kind == K::Settings &&
                o.StatusFaults[1].Kind == K::ImageBlock && o.StatusFaults[2].Kind == K::Erase &&
                o.StatusFaults[3].Kind == K::WriteLock && o.StatusFaults[4].Kind == K::VerifyStart;
     }},
    {"LineFaults",
     {"--bad-checksum", "2", "--bad-frame", "3", "--no-reply", "4", "--no-reply", "6"},
     [](const SimOptions& o) {
         // Each line fault goes to a list of its own, and giving --no-reply twice collects 4 and 6
         // in one list.
         return o.BadChecksumAt == std::vector<uint32_t>{2} &&
                o.BadFrameAt == std::vector<uint32_t>{3} &&
                o.NoReplyAt == std::vector<uint32_t>{4, 6};
     }},
    {"HangUpZero", {"--hangup", "0"}, [](const SimOptions& o) { return o.HangUpAfter == 0; }},
    {"Baud", {"--baud", "1000000"}, [](const SimOptions& o) { return o.Baud == 1000000u; }},
    {"VerifyByStatus",
     {"--verify-by-status"},
     [](const SimOptions& o) { return o.VerifyByStatus; }},
    {"WeakCell",
     {"--weak-cell", "0x1010"},
     [](const SimOptions& o) { return o.WeakCells == std::vector<uint32_t>{0x1010}; }},
    {"SocketFamily",
     {"--socket-family", "224"},
     [](const SimOptions& o) { return o.SocketFamily == 224; }},
    {"IgnoreStdin", {"--ignore-stdin"}, [](const SimOptions& o) { return o.IgnoreStdin; }},
};

INSTANTIATE_TEST_SUITE_P(Options, SimOptionsAccepted, ::testing::ValuesIn(kAccepted), CaseName());

// A command line that must fail, with a piece of text the message has to contain. Only that piece
// is pinned, so the wording around it can change freely.
struct Refused {
    const char* Name;
    std::vector<const char*> Args;
    const char* Mentions;  // the error names the option or the value
};

class SimOptionsRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(SimOptionsRefused, GivesAnError) {
    SimOptions o;
    std::string error;
    EXPECT_EQ(Parse(GetParam().Args, o, error), ParseResult::Error);
    EXPECT_NE(error.find(GetParam().Mentions), std::string::npos) << error;
}

// Several entries sit just outside a limit: status 256 does not fit a byte, and request numbers
// and occurrences start at 1, so 0 is refused. A hang-up of -1 is refused although it is the
// field's default, so it cannot be typed to mean "none".
const Refused kRefused[] = {
    {"Unknown", {"--colour"}, "--colour"},
    {"MissingValue", {"--name"}, "--name"},
    {"ValueOnFlag", {"--silent=yes"}, "--silent"},
    {"NameWithSlash", {"--name", "a/b"}, "a/b"},
    {"NameDots", {"--name", ".."}, "--name"},
    {"EmptyName", {"--name", ""}, "--name"},
    {"IdentityNotPrintable", {"--identity", "Kelvor\t840"}, "--identity"},
    {"ChipState", {"--chip", "broken"}, "broken"},
    {"StatusWithoutAt", {"--status", "21"}, "--status"},
    {"StatusCodeTooLarge", {"--status", "256@1"}, "--status"},
    {"StatusRequestZero", {"--status", "21@0"}, "--status"},
    {"StatusUnknownKind", {"--status", "21@format"}, "format"},
    {"StatusOccurrenceZero", {"--status", "21@read:0"}, "read:0"},
    {"BadChecksumZero", {"--bad-checksum", "0"}, "--bad-checksum"},
    {"NoReplyText", {"--no-reply", "x"}, "--no-reply"},
    {"NegativeHangUp", {"--hangup", "-1"}, "--hangup"},
    {"BaudTooLow", {"--baud", "10"}, "--baud"},
    {"WeakCellBeyondImage", {"--weak-cell", "0x100000"}, "--weak-cell"},
    {"SocketFamilyTooLarge", {"--socket-family", "300"}, "--socket-family"},
};

INSTANTIATE_TEST_SUITE_P(Options, SimOptionsRefused, ::testing::ValuesIn(kRefused), CaseName());

// Seventeen entries are one more than the limit. All of them name request 5, so the limit counts
// entries, not distinct request numbers. The message has to state the limit itself.
TEST(SimOptions, AtMostSixteenFaultsOfOneKind) {
    std::vector<const char*> args;
    for (int i = 0; i < 17; ++i) {
        args.push_back("--no-reply");
        args.push_back("5");
    }
    SimOptions o;
    std::string error;
    EXPECT_EQ(Parse(args, o, error), ParseResult::Error);
    EXPECT_NE(error.find("16"), std::string::npos);
}

TEST(SimOptions, HelpListsEveryOption) {
    SimOptions o;
    std::string error;
    // Help wins even after a valid option has been parsed, and it is a result of its own, neither
    // Run nor Error.
    EXPECT_EQ(Parse({"--name", "X", "--help"}, o, error), ParseResult::Help);
    const std::string usage = sim::UsageText();
    for (const char* option :
         {"--name", "--identity", "--silent", "--log", "--chip", "--status", "--bad-checksum",
          "--bad-frame", "--no-reply", "--hangup", "--baud", "--verify-by-status", "--weak-cell",
          "--socket-family", "--ignore-stdin", "--upgrade", "--help"}) {
        // Checks the usage text against this list, and the lines below check the parser against
        // the same list. A new option therefore has to be added here to be covered by either
        // check.
        EXPECT_NE(usage.find(option), std::string::npos) << option;
        // Every option listed is one the parser takes.
        if (std::string(option) == "--upgrade" || std::string(option) == "--help") continue;
        std::vector<const char*> args{option};
        // Flags must be passed alone, since a value would be an argument of its own. The other
        // options get "1" so that they do not stop at a missing value.
        const bool flag = std::string(option) == "--silent" ||
                          std::string(option) == "--verify-by-status" ||
                          std::string(option) == "--ignore-stdin";
        if (!flag) args.push_back("1");
        SimOptions parsed;
        const ParseResult r = Parse(args, parsed, error);
        // The value "1" is not valid everywhere; --status, for one, needs an "@". An error is
        // therefore fine as long as it does not call something unknown. The message is looked at
        // only when the parse did not return Run, so text left from an earlier round does no harm.
        EXPECT_TRUE(r == ParseResult::Run || error.find("unknown") == std::string::npos)
            << option << ": " << error;
    }
}

}  // namespace
}  // namespace kelvor::simtest
