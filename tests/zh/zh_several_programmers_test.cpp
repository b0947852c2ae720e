// The Chinese edition with several programmers: the same binding of channels and the same
// serial-number share, with its own texts.

#include <string>

#include <gtest/gtest.h>

#include "job/JobOptions.h"
#include "operations/Commands.h"
#include "operations/engine_support.h"
#include "window/several_support.h"

namespace kelvor::ops {
namespace {

using testing::SimFarm;
using testing::WaitFor;

// Both simulated programmers start before the window, which has to find the pair before a chip and
// file are loaded. One click on Auto then drives both, and CountingDialogs records message boxes
// so that the test can require none.
TEST(ZhSeveralProgrammers, TwoAreFoundAndRunAutoWithTheirOwnTexts) {
    SimFarm farm;
    ASSERT_TRUE(farm.Start(1));
    ASSERT_TRUE(farm.Start(2));
    TSilabProgrammer w;
    testing::CountingDialogs dialogs(testing::SamplePath());
    w.show();
    w.Context().Boxes = &dialogs;
    AppContext& ctx = w.Context();
    ASSERT_TRUE(WaitFor([&] { return ctx.FoundDeviceCount == 2; }));
    EXPECT_EQ(w.InfoPanel->text(), QStringLiteral("2 台编程器: Kelvor840GPX V4.0"));
    EXPECT_EQ(w.ComboBoxCOM->itemText(0), QStringLiteral("SIM1"));
    ASSERT_TRUE(testing::ChooseChipAndLoad(w, testing::kSampleChip));
    w.AutoSpdBtn->click();
    ASSERT_TRUE(WaitFor([&] { return !testing::AnyBusy(ctx); }, 60000));
    // One chip for each of the two programmers, from a single click.
    EXPECT_EQ(ctx.ProgrammedCount, 2u);
    EXPECT_TRUE(dialogs.texts.empty());
    // Whole lines are looked up rather than positions, so the order in which the two programmers
    // write to the log does not matter.
    const QStringList lines = w.LogText().split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("> Found Device 2: Kelvor840GPX V4.0!")));
    EXPECT_TRUE(lines.contains(QStringLiteral("> 编程器1 : 自动编程开始......")));
    EXPECT_TRUE(lines.contains(QStringLiteral("> 编程器2 : 自动编程开始......")));
}

TEST(ZhSeveralProgrammers, TheSerialShareSpeaksChinese) {
    testing::engine::EngineWorld world;
    world.ReadyJob(0x10, 16);
    world.Connect(1);
    world.Connect(2);
    world.options.state.CheckBoxSN = true;
    world.options.state.SNEdit = "10";
    world.options.state.GainEdit = "40000";
    job::CheckBoxSNClick(world.ctx);
    DownloadCommand(world.ctx);
    // Must hold before infos[0] is read. 40000 x 2 = 80000 exceeds 65535, so the command answers
    // with a box.
    ASSERT_EQ(world.boxes.infos.size(), 1u);
    EXPECT_EQ(
        world.boxes.infos[0],
        "序列号增量 40000 乘以 2 台编程器为 80000, 超过 65535。请减小序列号增量或减少编程器。");
    world.options.state.GainEdit = "2";
    DownloadCommand(world.ctx);
    ASSERT_FALSE(world.log.lines.empty());
    // With start 10 and gain 2, programmer 1 takes 10, 14, 18 and programmer 2 takes 12, 16, 20,
    // so no number is given twice.
    EXPECT_EQ(world.log.lines[0],
              "> 2 台编程器分配序列号: 第 k 台从 10 + (k-1) x 2 开始, 每次增加 4");
}

}  // namespace
}  // namespace kelvor::ops
