// Bad usage and bad input: exit status 2, a message on standard error naming the problem,
// and not one frame sent to the programmer, not even the identify request.

#include <gtest/gtest.h>

#include <fstream>

#include "cli/cli_support.h"

namespace kelvor::testing::cli {
namespace {

struct BadInput {
    const char* Name;
    std::vector<std::string> Args;  // "PORT" is replaced by the simulator's port
    const char* Message;            // a part of the message on standard error
};

// A file that a refused --output must leave as it is (never a file of the source tree: a
// refusal that regresses would overwrite it).
std::string Existing(const QTemporaryDir& dir) {
    const std::string path = dir.filePath(QStringLiteral("existing.bin")).toStdString();
    std::ofstream(path) << "kept";
    return path;
}

std::string Malformed(const QTemporaryDir& dir) {
    const std::string path = dir.filePath(QStringLiteral("bad.hex")).toStdString();
    std::ofstream(path) << ":10000000000102030405060708090A0B0C0D0E0F00\n:00000001FF\n";
    return path;
}

class CliBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(CliBadInput, RefusedWithExitTwoAndNothingSent) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIB1"));
    std::vector<std::string> args;
    for (const std::string& a : GetParam().Args) {
        args.push_back(a == "PORT"       ? sim.Port()
                       : a == "SAMPLE"   ? Sample()
                       : a == "BADHEX"   ? Malformed(sim.Dir)
                       : a == "EXISTING" ? Existing(sim.Dir)
                       : a == "FOLDER"   ? sim.Dir.path().toStdString()
                                         : a);
    }
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.Exit, 2) << run.Out << run.Err;
    EXPECT_NE(run.Err.find(GetParam().Message), std::string::npos) << run.Err;
    EXPECT_TRUE(LoggedFrames(sim.Log).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliBadInput,
    ::testing::Values(
        BadInput{"UnknownOption", {"--port", "PORT", "--bogus", "auto"}, "bogus"},
        BadInput{"UnknownCommand", {"--port", "PORT", "burn"}, "unknown command \"burn\""},
        BadInput{"NoCommand", {"--port", "PORT"}, "no command"},
        BadInput{"UnknownChip",
                 {"--port", "PORT", "--chip", "C8051F999", "--file", "SAMPLE", "auto"},
                 "unknown chip \"C8051F999\""},
        BadInput{"CommandNotOffered",
                 {"--port", "PORT", "--chip", "CPT112S-A02-GM", "blank"},
                 "blank is not offered for the chip CPT112S-A02-GM"},
        BadInput{"NoChip", {"--port", "PORT", "--file", "SAMPLE", "auto"}, "needs a chip"},
        BadInput{"NoFile",
                 {"--port", "PORT", "--chip", "C8051F340-GQ", "program"},
                 "needs an object file"},
        BadInput{
            "MissingFile",
            {"--port", "PORT", "--chip", "C8051F340-GQ", "--file", "/nonexistent/x.hex", "auto"},
            "/nonexistent/x.hex"},
        BadInput{"UnreadableFile",
                 {"--port", "PORT", "--chip", "C8051F340-GQ", "--file", "FOLDER", "auto"},
                 "cannot use the object file"},
        BadInput{"MalformedFile",
                 {"--port", "PORT", "--chip", "C8051F340-GQ", "--file", "BADHEX", "auto"},
                 "cannot use the object file"},
        BadInput{"BadSerial",
                 {"--port", "PORT", "--chip", "C8051F340-GQ", "--file", "SAMPLE", "--sn-start",
                  "12z", "auto"},
                 "--sn-start"},
        BadInput{"BadQuantity",
                 {"--port", "PORT", "--chip", "C8051F340-GQ", "--file", "SAMPLE", "--quantity",
                  "-5", "auto"},
                 "--quantity"},
        BadInput{"BadVoltage",
                 {"--port", "PORT", "--chip", "C8051F340-GQ", "--file", "SAMPLE", "--voltage", "12",
                  "auto"},
                 "--voltage"},
        BadInput{"BadInterface",
                 {"--port", "PORT", "--chip", "C8051F340-GQ", "--file", "SAMPLE", "--interface",
                  "spi", "auto"},
                 "--interface"},
        BadInput{"BadLockByte",
                 {"--port", "PORT", "--chip", "C8051F340-GQ", "--file", "SAMPLE", "--lock-byte",
                  "0x100", "auto"},
                 "--lock-byte"},
        BadInput{"BadAutoDetect",
                 {"--port", "PORT", "--chip", "C8051F340-GQ", "--file", "SAMPLE", "--auto-detect",
                  "500", "auto"},
                 "--auto-detect"},
        BadInput{"BadAutoDetectRange",
                 {"--port", "PORT", "--chip", "C8051F340-GQ", "--file", "SAMPLE", "--auto-detect",
                  "500,5000", "auto"},
                 "--auto-detect"},
        BadInput{"BadDifferenceAnswer",
                 {"--port", "PORT", "--chip", "C8051F340-GQ", "--file", "SAMPLE", "--on-difference",
                  "maybe", "verify"},
                 "--on-difference"},
        BadInput{"TooManyPorts",
                 {"--port", "PORT", "--port", "PORT", "--port", "PORT", "--port", "PORT", "--port",
                  "PORT", "list"},
                 "at most 4"},
        BadInput{
            "ReadWithoutOutput", {"--port", "PORT", "--chip", "C8051F340-GQ", "read"}, "--output"},
        BadInput{"OutputFolderMissing",
                 {"--port", "PORT", "--chip", "C8051F340-GQ", "--output", "/nonexistent/chip.bin",
                  "read"},
                 "the folder /nonexistent is missing"},
        BadInput{"NoLockWithLock",
                 {"--port", "PORT", "--chip", "C8051F340-GQ", "--file", "SAMPLE", "--no-lock",
                  "--lock", "verify"},
                 "--no-lock and --lock contradict each other"},
        BadInput{"NoLockWithLockByte",
                 {"--port", "PORT", "--chip", "C8051F340-GQ", "--file", "SAMPLE", "--no-lock",
                  "--lock-byte", "0", "auto"},
                 "--no-lock and --lock-byte contradict each other"},
        BadInput{"OutputExists",
                 {"--port", "PORT", "--chip", "C8051F340-GQ", "--output", "EXISTING", "read"},
                 "exists; give --force to replace it"},
        // Each mistake comes with its fix.
        BadInput{"UnknownCommandSuggests", {"--port", "PORT", "atuo"}, "did you mean auto?"},
        BadInput{"UnknownOptionSuggests",
                 {"--port", "PORT", "--chp", "C8051F340-GQ", "list"},
                 "did you mean --chip?"},
        BadInput{"UnknownChipSuggests",
                 {"--port", "PORT", "--chip", "C8051F340", "--file", "SAMPLE", "auto"},
                 "did you mean C8051F340-GQ"},
        BadInput{"NumberOutOfRange",
                 {"--port", "PORT", "--chip", "C8051F340-GQ", "--file", "SAMPLE", "--sn-start",
                  "0x1FFFFFFFF", "auto"},
                 "out of range -0x80000000..0xFFFFFFFF"},
        BadInput{"WrongFileKind",
                 {"--port", "PORT", "--chip", "Si4010xx", "--file", "SAMPLE", "program"},
                 "the chip Si4010xx takes All NBF Files (*.nbf)"},
        BadInput{"QuietAndVerbose", {"--port", "PORT", "-q", "-v", "list"}, "contradict"},
        BadInput{"NoChipMatches", {"chips", "zzzz"}, "no chip matches"},
        BadInput{"MissingJobFile",
                 {"--port", "PORT", "--job", "/nonexistent/line.kjob", "auto"},
                 "/nonexistent/line.kjob"},
        BadInput{"SaveJobWithoutPath",
                 {"--chip", "C8051F340-GQ", "--file", "SAMPLE", "save-job"},
                 "save-job needs the path"},
        BadInput{"SaveJobWithoutFile",
                 {"--chip", "C8051F340-GQ", "save-job", "/nonexistent/x.kjob"},
                 "needs an object file"}),
    [](const ::testing::TestParamInfo<BadInput>& row) { return std::string(row.param.Name); });

// The check above would notice a frame: a good run against the same kind of simulator logs
// the identify request.
TEST(CliBadInputControl, AGoodRunIsLogged) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIB2"));
    EXPECT_EQ(RunCli({"--port", sim.Port(), "list"}).Exit, 0);
    EXPECT_FALSE(LoggedFrames(sim.Log).empty());
}

TEST(CliBadInputControl, JsonRefusalEndsWithDone) {
    const CliRun run = RunCli({"--json", "--chip", "nonesuch", "--file", Sample(), "auto"});
    EXPECT_EQ(run.Exit, 2);
    const auto events = run.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().value(QStringLiteral("event")).toString(), QStringLiteral("done"));
    EXPECT_EQ(events.back().value(QStringLiteral("exit")).toInt(), 2);
    const auto refusals = run.EventsOf("message");
    ASSERT_EQ(refusals.size(), 1u) << run.Out;
    EXPECT_EQ(refusals[0].value(QStringLiteral("kind")).toString(), QStringLiteral("refusal"));
    EXPECT_EQ(refusals[0].value(QStringLiteral("text")).toString(),
              QStringLiteral("unknown chip \"nonesuch\""));
}

}  // namespace
}  // namespace kelvor::testing::cli
