// The Si4010 through the command line: NBF object files, and the commands its window offers.

#include <gtest/gtest.h>

#include "cli/cli_support.h"
#include "e2e/ops_support.h"

namespace kelvor::testing::cli {
namespace {

constexpr const char* kSi4010 = "Si4010xx";

TEST(CliSi4010, ProgramsAnNbfFile) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIN1"));
    const std::string nbf = e2e::WriteNbf(sim.Dir, "job.nbf", {3000, 1500});
    const CliRun run = RunCli({"--port", sim.Port(), "--chip", kSi4010, "--file", nbf, "program"});
    EXPECT_EQ(run.Exit, 0) << run.Out << run.Err;
    EXPECT_TRUE(run.Has("> Channel 1: Programming Success!")) << run.Out;
}

// The toolbar has no Erase button for it, but the Commands menu has the entry.
TEST(CliSi4010, ErasesAsTheMenuOffers) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIN3"));
    const CliRun run = RunCli({"--port", sim.Port(), "--chip", kSi4010, "erase"});
    EXPECT_EQ(run.Exit, 0) << run.Out << run.Err;
    EXPECT_TRUE(run.Has("Erase")) << run.Out;
    EXPECT_GT(LoggedFrames(sim.Log).size(), 1u);  // more than the identify request
}

TEST(CliSi4010, RefusesWhatTheWindowWouldNotTake) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIN2"));
    const std::string nbf = e2e::WriteNbf(sim.Dir, "job.nbf", {3000});
    struct Case {
        std::vector<std::string> Args;
        const char* Message;
    };
    const Case cases[] = {
        // Not an NBF file.
        {{"--chip", kSi4010, "--file", Sample(), "program"}, "cannot use the object file"},
        // No Auto and no Verify for its one-time memory.
        {{"--chip", kSi4010, "--file", nbf, "auto"}, "auto is not offered"},
        {{"--chip", kSi4010, "--file", nbf, "verify"}, "verify is not offered"},
        // Its interface and voltage are fixed.
        {{"--chip", kSi4010, "--file", nbf, "--voltage", "5", "program"}, "fixes this option"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--port", sim.Port()};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.Exit, 2) << c.Message;
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    }
    EXPECT_TRUE(LoggedFrames(sim.Log).empty());
}

}  // namespace
}  // namespace kelvor::testing::cli
