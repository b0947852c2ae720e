// Verify compares and changes nothing on the chip: the lock byte is written only with --lock.

#include <gtest/gtest.h>

#include "cli/cli_support.h"

namespace kelvor::testing::cli {
namespace {

constexpr const char* kLockLine = "Write Security Lock Byte";

TEST(CliVerify, WritesTheLockByteOnlyWhenAskedTo) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIV1"));
    const std::vector<std::string> job = {"--port", sim.Port(), "--chip",
                                          kChip,    "--file",   Sample()};
    const CliRun programmed = RunCli(Join(job, {"program"}));
    ASSERT_EQ(programmed.Exit, 0) << programmed.Out << programmed.Err;

    const size_t before = LoggedFrames(sim.Log).size();
    const CliRun verified = RunCli(Join(job, {"verify"}));
    EXPECT_EQ(verified.Exit, 0) << verified.Out << verified.Err;
    EXPECT_TRUE(verified.Has("Do Data Verify Success!")) << verified.Out;
    EXPECT_FALSE(verified.Has(kLockLine)) << verified.Out;
    const size_t plain = LoggedFrames(sim.Log).size() - before;

    const CliRun locked = RunCli(Join(job, {"--lock", "verify"}));
    EXPECT_EQ(locked.Exit, 0) << locked.Out << locked.Err;
    EXPECT_TRUE(locked.Has(kLockLine)) << locked.Out;
    // The lock step is requests of its own, which the plain verify did not send.
    EXPECT_GT(LoggedFrames(sim.Log).size() - before - plain, plain);
}

}  // namespace
}  // namespace kelvor::testing::cli
