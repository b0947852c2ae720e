// The job options of the command line reach the programmer: the settings request the
// simulator received, decoded by the simulator's own reader.

#include <gtest/gtest.h>

#include "cli/cli_support.h"

namespace kelvor::testing::cli {
namespace {

// Runs a real download against a simulator with the whole kJobOptions set, then compares the
// decoded request field by field, so a dropped or mis-scaled option shows up under its own field.
TEST(CliOptions, EveryJobOptionReachesTheSettingsRequest) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIO1"));
    const CliRun run = RunCli(Join({"--port", sim.Port(), "--chip", kChip, "--file", Sample()},
                                   Join(kJobOptions, {"download"})));
    ASSERT_EQ(run.Exit, 0) << run.Out << run.Err;
    // The local variable sim does not hide the namespace here, because a name before :: is looked
    // up only among namespaces, types and templates.
    sim::SettingsRecord s;
    ASSERT_TRUE(LoggedSettings(sim.Log, &s));
    EXPECT_EQ(s.SNEnabled, 0x0F);  // the window's "on"
    EXPECT_EQ(s.SNValue, 0x1234u);
    EXPECT_EQ(s.SNGain, 2);
    EXPECT_EQ(s.SNAddress, 0xFFF0u);
    EXPECT_EQ(s.QuantityControl, 0x0F);
    EXPECT_EQ(s.QuantityLimit, 100);
    // The three values expected in this suite split this field: 0x10 is the lock after verify, and
    // the low bits select the interface, 0 for C2 and 3 for JTAG/SWD.
    EXPECT_EQ(s.Common.InterfaceFlags, 0x10);      // C2, the lock after verify
    // Masked, so that other bits of the same byte cannot fail the check.
    EXPECT_EQ(s.Common.TargetFlags & 0x01, 0x01);  // 5 V
    EXPECT_EQ(s.Common.TargetFlags & 0x04, 0x04);  // big-endian serial number
    EXPECT_EQ(s.Common.LockByte1, 0x5A);
    // Counted in steps of 10 ms, so 20 means 200 ms.
    EXPECT_EQ(s.Common.PowerOnTime, 20);
    EXPECT_NE(s.Common.AutoDetect, 0);
    EXPECT_EQ(s.Common.InStableTime, 20);
    EXPECT_EQ(s.Common.OffStableTime, 30);
}

TEST(CliOptions, NoLockReachesTheSettingsRequest) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIO3"));
    // C2 is asked for explicitly because the chip's default interface sets the low bits, and the
    // field could then not be zero.
    ASSERT_EQ(RunCli({"--port", sim.Port(), "--chip", kChip, "--file", Sample(), "--interface",
                      "c2", "--no-lock", "download"})
                  .Exit,
              0);
    sim::SettingsRecord s;
    ASSERT_TRUE(LoggedSettings(sim.Log, &s));
    EXPECT_EQ(s.Common.InterfaceFlags, 0x00);  // C2, no lock after verify
}

TEST(CliOptions, DefaultsAreTheWindowsStartUpState) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIO2"));
    ASSERT_EQ(RunCli({"--port", sim.Port(), "--chip", kChip, "--file", Sample(), "download"}).Exit,
              0);
    sim::SettingsRecord s;
    ASSERT_TRUE(LoggedSettings(sim.Log, &s));
    EXPECT_EQ(s.SNEnabled, 0);
    EXPECT_EQ(s.QuantityControl, 0);
    EXPECT_EQ(s.Common.InterfaceFlags, 0x13);      // the family's JTAG/SWD, lock after verify
    EXPECT_EQ(s.Common.TargetFlags & 0x01, 0x00);  // 3.3 V
    // 100 ms, in steps of 10 ms.
    EXPECT_EQ(s.Common.PowerOnTime, 10);
    EXPECT_EQ(s.Common.AutoDetect, 0);
}

TEST(CliOptions, NoLockEndsAutoAfterTheVerify) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIO3"));
    const CliRun run =
        RunCli({"--port", sim.Port(), "--chip", kChip, "--file", Sample(), "--no-lock", "auto"});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    // The verify line must be present, otherwise a run that stopped early would also satisfy the
    // missing lock line below.
    EXPECT_TRUE(run.Has("> Channel 1: Do Data Verify Success!"));
    EXPECT_FALSE(run.Has("Write Security Lock Byte"));
}

TEST(CliOptions, OptionsTheChipFixesAreRefused) {
    // The SiM3 family has a fixed interface and no lock cells.
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--interface", "c2"}, {"--lock-byte", "0"}}) {
        // No port is named and no simulator started, as the refusal needs no programmer. A lock
        // byte of 0 is refused too: giving the option is enough, whatever its value.
        std::vector<std::string> args{"--chip", "SiM3U167-B-Gx", "--file", Sample()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("download");
        const CliRun run = RunCli(args);
        // Exit 2 marks refused options, apart from the 3 that refused ports end with.
        EXPECT_EQ(run.Exit, 2) << extra[0];
        EXPECT_NE(run.Err.find("the chip fixes this option"), std::string::npos) << run.Err;
    }
}

}  // namespace
}  // namespace kelvor::testing::cli
