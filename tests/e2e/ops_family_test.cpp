// Every operation of the engine, for every family class, against the simulated programmer
// over a pseudo-terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "job/LockBytes.h"
#include "operations/Commands.h"
#include "ops_support.h"
#include "simulator/TargetChip.h"

namespace kelvor::testing::e2e {
namespace {

struct FamilyCase {
    const char* name;
    const char* caption;
    size_t binarySize;               // 0: the sample HEX file or an NBF file
    std::vector<uint16_t> nbfSizes;  // Si4010 only
};

const FamilyCase kFamilies[] = {
    {"Si10xx", "Si1010xx", 16384, {}},
    {"C8051FOneLockByte", "C8051F340-GQ", 0, {}},
    {"C8051FTwoLockBytes", "C8051F300-GM", 8192, {}},
    {"SiM3", "SiM3C134-B-Gx", 32768, {}},
    {"Cpt", "CPT112S-A02-GM", 8192, {}},
    {"Si4010", "Si4010xx", 0, {3000, 1500}},
};

class OpsFamilyTest : public ::testing::TestWithParam<FamilyCase> {
  protected:
    void Prepare(OpsRig& rig) {
        const FamilyCase& c = GetParam();
        rig.ChooseChip(c.caption);
        std::string path;
        if (!c.nbfSizes.empty()) {
            path = WriteNbf(dir, "job.nbf", c.nbfSizes);
        } else if (c.binarySize == 0) {
            path = std::string(KELVOR_SOURCE_DIR) + "/samples/demo_c8051f340.hex";
        } else {
            path = WriteBinary(dir, "job.bin", c.binarySize);
        }
        rig.LoadFile(path);
        ASSERT_TRUE(rig.ctx.Job.ImageLoaded);
        rig.log.lines.clear();
    }
    bool IsCpt() const { return std::string(GetParam().caption).rfind("CPT", 0) == 0; }
    bool IsSi4010() const { return !GetParam().nbfSizes.empty(); }

    static void ExpectClean(const Lines& lines) {
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find("Chip 1 :"), std::string::npos) << line;
            EXPECT_EQ(line.find("Time Out"), std::string::npos) << line;
        }
    }
    static void ExpectFullBlue(const OpsRig& rig) {
        EXPECT_EQ(rig.gauge.Progress(), rig.gauge.Maximum());
        EXPECT_EQ(rig.gauge.Colour(), link::GaugeColour::Blue);
    }

    QTemporaryDir dir;
};

TEST_P(OpsFamilyTest, EveryOperationOnABlankChip) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({}));
    OpsRig rig;
    ASSERT_TRUE(rig.Connect(sim.Terminal()));
    Prepare(rig);
    const auto& job = rig.ctx.Job;
    rig.options.state.EnSecuChkBox = false;

    // Download: the settings block, then the image block by block.
    Lines lines = rig.Run(ops::DownloadCommand);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "> Channel1 : Download Data......");
    EXPECT_EQ(lines.back(), "> Channel 1: Download Success!");
    ExpectClean(lines);
    ExpectFullBlue(rig);
    const size_t blocks = IsCpt() ? 1u : (job.FlashSizeKB + 3u) / 4u;
    const Lines received = sim.LoggedRequests();
    const auto count = [&received](const char* start) {
        return static_cast<size_t>(
            std::count_if(received.begin(), received.end(),
                          [start](const std::string& r) { return r.rfind(start, 0) == 0; }));
    };
    EXPECT_EQ(count("53 "), 1u);
    EXPECT_EQ(count("55 "), blocks);

    // Blank check.
    if (IsCpt()) {
        ops::BlankCheckCommand(rig.ctx);
        ASSERT_EQ(rig.boxes.infos.size(), 1u);
        EXPECT_EQ(rig.boxes.infos[0], "Command not Supported!");
        ops::EraseCommand(rig.ctx);
        EXPECT_EQ(rig.boxes.infos.size(), 2u);
    } else {
        lines = rig.Run(ops::BlankCheckCommand);
        EXPECT_EQ(lines,
                  (Lines{"> Channel1 : Do Chip Blank Checking......", "> Current Chip is Blank!"}));
        ExpectFullBlue(rig);
    }
    // The Si4010's erase is its blank check, which a burnt chip fails: it comes first here.
    if (IsSi4010()) {
        lines = rig.Run(ops::EraseCommand);
        EXPECT_EQ(lines, (Lines{"> Channel1 : Do Chip Erase......",
                                "> Channel 1: Chip has been erased!"}));
    }

    // Program.
    lines = rig.Run(ops::ProgramCommand);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "> Channel1 : Do Chip Data Verify......");
    EXPECT_EQ(lines.back(), "> Channel 1: Programming Success!");
    ExpectClean(lines);
    ExpectFullBlue(rig);

    // Verify, without the lock byte.
    lines = rig.Run(ops::VerifyCommand);
    EXPECT_EQ(lines,
              (Lines{"> Channel1 : Do Data Verify......", "> Channel 1: Do Data Verify Success!"}));
    EXPECT_TRUE(rig.boxes.verifyQuestions.empty());
    ExpectFullBlue(rig);

    // Read: the image becomes what the chip holds, which is what was programmed.
    const job::ImageBuffer programmed = rig.ctx.Image;
    std::fill(rig.ctx.Image.begin(), rig.ctx.Image.end(), uint8_t{0x5A});
    lines = rig.Run(ops::ReadChipMemoryCommand);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "> Read Chip Main Flash......");
    ExpectClean(lines);
    ExpectFullBlue(rig);
    uint32_t first = job.FlashStart;
    uint32_t last = job.FlashEnd;
    if (IsCpt()) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), "> Channel 1: Read Chip Success!"),
                  lines.end());
        first = 0x1C00;
        last = 0x1DFF;
    } else {
        EXPECT_NE(std::find(lines.begin(), lines.end(), "> Read Chip Main Flash Memory Success!"),
                  lines.end());
        EXPECT_TRUE(job.ImageLoaded);
        EXPECT_EQ(job.FileEnd, job.FlashEnd);
    }
    for (uint32_t a = first; a <= last; ++a) {
        ASSERT_EQ(rig.ctx.Image[a], programmed[a]) << "image address " << a;
    }

    // Erase, then the chip is blank again.
    if (!IsCpt() && !IsSi4010()) {
        lines = rig.Run(ops::EraseCommand);
        EXPECT_EQ(lines, (Lines{"> Channel1 : Do Chip Erase......",
                                "> Channel 1: Chip has been erased!"}));
        ExpectFullBlue(rig);
        lines = rig.Run(ops::BlankCheckCommand);
        EXPECT_EQ(lines.back(), "> Current Chip is Blank!");
    }
    EXPECT_TRUE(rig.boxes.errors.empty());
    EXPECT_EQ(rig.hangups, 0);
}

TEST_P(OpsFamilyTest, AutoOnAChipThatIsNotBlank) {
    SimProcess sim;
    // The Si4010's one-time memory cannot be erased: its Auto run is a blank check only.
    ASSERT_TRUE(sim.Start(IsSi4010() ? QStringList{} : QStringList{"--chip", "not-blank"}));
    OpsRig rig;
    ASSERT_TRUE(rig.Connect(sim.Terminal()));
    Prepare(rig);
    // Lock values that lock the chip, so that the second run meets a locked chip.
    rig.options.state.RdLock[0] = "0";
    rig.options.state.ChkBoxLockSiM3x = true;

    for (uint32_t run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const Lines lines = rig.Run(ops::AutoCommand);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "> Channel1 : Start Auto-Programming......");
        ExpectClean(lines);
        ExpectFullBlue(rig);
        if (IsSi4010()) {
            EXPECT_EQ(lines.back(), "> Current Chip is Blank!");
            EXPECT_EQ(rig.ctx.ProgrammedCount, 0u);
            break;
        }
        if (IsCpt()) {
            EXPECT_EQ(lines, (Lines{"> Channel1 : Start Auto-Programming......",
                                    "> Channel 1: Programming Success!",
                                    "> Channel 1: Start Data Verify......",
                                    "> Channel 1: Do Data Verify Success!"}));
            // A good Auto run counts its part, with or without a lock step.
            EXPECT_EQ(rig.ctx.ProgrammedCount, run);
            continue;
        }
        // The first run finds the old content, the second the locked chip of the first.
        const Lines head = run == 1 ? Lines{"> Current Chip is not Blank!", "> Do Chip Erase......"}
                                    : Lines{"> Chip Locked, Do Chip Erasing..."};
        Lines expected{"> Channel1 : Start Auto-Programming......"};
        expected.insert(expected.end(), head.begin(), head.end());
        const Lines tail{
            "> Channel 1: Chip has been erased!",   "> Channel 1: Start Chip Programming...",
            "> Channel 1: Programming Success!",    "> Channel 1: Start Data Verify......",
            "> Channel 1: Do Data Verify Success!", "> Write Security Lock Byte.....",
            "> Write Security Lock Byte Success!"};
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(rig.ctx.ProgrammedCount, run);
        EXPECT_EQ(rig.shell.counterPanel, "Counter: " + std::to_string(run));
    }
}

INSTANTIATE_TEST_SUITE_P(Families, OpsFamilyTest, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<FamilyCase>& p) {
                             return std::string(p.param.name);
                         });

// A read of a chip that was never programmed here: the image is the simulated chip's flash
// (apart from the lock byte and the reserved area after it, which the report takes out).
TEST(OpsReadTest, ReadOfAFullChipEqualsItsFlash) {
    struct Case {
        const char* caption;
        sim::FamilyClass family;
    };
    const Case cases[] = {{"C8051F340-GQ", sim::FamilyClass::Flash8051},
                          {"SiM3C134-B-Gx", sim::FamilyClass::SiM3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        SimProcess sim;
        ASSERT_TRUE(sim.Start({"--chip", "not-blank"}));
        OpsRig rig;
        ASSERT_TRUE(rig.Connect(sim.Terminal()));
        rig.ChooseChip(c.caption);
        const Lines lines = rig.Run(ops::ReadChipMemoryCommand);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "> Read Chip Main Flash Memory Success!"),
                  lines.end());

        const sim::TargetChip chip(c.family, sim::ChipState::NotBlank);
        const uint32_t size = rig.ctx.Job.FlashEnd + 1;
        std::vector<uint8_t> flash(size);
        chip.Read(0, flash.data(), size);
        const job::LockPosition lock = job::LockPositionFor(rig.ctx.Job);
        const bool hasLockArea = c.family == sim::FamilyClass::Flash8051;
        for (uint32_t a = 0; a < size; ++a) {
            const bool takenOut =
                hasLockArea && (a == lock.Address || (a >= lock.Row + 16 && a < lock.Row + 1040));
            ASSERT_EQ(rig.ctx.Image[a], takenOut ? 0xFF : flash[a]) << "address " << a;
        }
        EXPECT_TRUE(rig.ctx.Job.ImageLoaded);
        ASSERT_FALSE(rig.imageUi.fills.empty());
        EXPECT_EQ(rig.imageUi.fills.back().last, rig.ctx.Job.FlashEnd);
    }
}

}  // namespace
}  // namespace kelvor::testing::e2e
