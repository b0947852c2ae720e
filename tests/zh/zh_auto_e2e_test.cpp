// The Chinese edition against the simulated programmer over a real pseudo-terminal. The
// programmer compares the chip itself (--verify-by-status): the verify start and the first
// read after a program run are answered with a status, and Read chip memory still gets data.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <string>
#include <vector>

#include "e2e/ops_support.h"
#include "job/LockBytes.h"
#include "job/widgets/ChipSettingGroup.h"
#include "job/widgets/TChipSelectForm.h"
#include "operations/Commands.h"
#include "operations/widgets/GaugeBar.h"
#include "operations/widgets/TSilabProgrammer.h"
#include "support/Fakes.h"
#include "support/SimProcess.h"
#include "support/WaitUntil.h"

namespace kelvor::testing {
namespace {

using Lines = std::vector<std::string>;

const std::string kSample = std::string(KELVOR_SOURCE_DIR) + "/samples/demo_c8051f340.hex";

// A whole Auto run in the window may take a while under the sanitizers.
constexpr int kPatienceMs = 30000;

// The Chinese window on a simulated programmer: found, chip chosen from the chip menu,
// the sample loaded through the Load button.
class ZhWindowRun {
  public:
    explicit ZhWindowRun(const std::vector<std::string>& simArgs) {
        started_ = sim_.Start("SIM1", simArgs);
        window_.Context().Boxes = &boxes_;
        window_.show();
    }

    [[nodiscard]] bool Ready() {
        if (!started_) return false;
        auto& ctx = window_.Context();
        if (!WaitUntil([&] { return ctx.FoundDeviceCount > 0; }, kPatienceMs)) return false;
        QTimer::singleShot(0, &window_, [this] {
            QAction* entry = window_.ChipSelectForm->EntryAction(QStringLiteral("C8051F340-GQ"));
            if (entry != nullptr) {
                entry->trigger();
            } else {
                window_.ChipSelectForm->reject();
            }
        });
        window_.GroupBox1->DevButton->click();
        if (!ctx.Job.ChipSelected) return false;
        boxes_.openPaths.push_back(kSample);
        window_.SpdBtnOpen->click();
        return ctx.Job.ImageLoaded && boxes_.infos.empty() && boxes_.warnings.empty();
    }

    // Clicks a command button and waits until channel 1 is idle; returns the new lines.
    Lines Run(QToolButton* button) {
        const int before = static_cast<int>(Log().size());
        button->click();
        EXPECT_TRUE(WaitUntil([this] { return !window_.Context().Channel(1).Busy; }, kPatienceMs))
            << "the operation did not end";
        const Lines all = Log();
        return Lines(all.begin() + before, all.end());
    }

    [[nodiscard]] Lines Log() const {
        Lines out;
        for (const QString& line : window_.LogText().split(QLatin1Char('\n'))) {
            if (!line.isEmpty()) out.push_back(line.toStdString());
        }
        return out;
    }

    ops::TSilabProgrammer& Window() { return window_; }
    link::GaugeModel& Gauge() { return window_.Gauges[0]->Model(); }
    FakeDialogs& Boxes() { return boxes_; }

  private:
    SimProcess sim_;  // before the window: it points the port discovery at its folder
    bool started_ = false;
    FakeDialogs boxes_;
    ops::TSilabProgrammer window_;
};

const Lines kAutoOnBlankChip = {
    "> 编程器1 : 自动编程开始......",
    "> Current Chip is Blank!",
    "> Channel 1: Start Chip Programming...",
    "> Channel 1: Programming Success!",
    "> Channel 1: Start Data Verify......",
    "> Channel 1: Do Data Verify Success!",
    "> Channel 1: Write Security Lock Byte.....",
    "> Write Security Lock Byte Success!",
};

TEST(ZhAutoRun, WindowRunsAutoTwiceToTheLockByte) {
    ZhWindowRun run({"--verify-by-status"});
    ASSERT_TRUE(run.Ready());
    const Lines start = run.Log();
    ASSERT_GE(start.size(), 2u);
    EXPECT_EQ(start[0], "> 查找设备............");
    EXPECT_EQ(start[1], "> Found Device 1: Kelvor840GPX V4.0!");
    // The load report in the edition's words.
    EXPECT_NE(std::find(start.begin(), start.end(), ">目标Flash首地址 = 0x0000."), start.end());
    EXPECT_NE(std::find(start.begin(), start.end(), ">目标Flash尾地址 = 0xFFFF."), start.end());

    auto& w = run.Window();
    EXPECT_EQ(run.Run(w.AutoSpdBtn), kAutoOnBlankChip);
    EXPECT_EQ(w.Context().ProgrammedCount, 1u);
    EXPECT_EQ(w.StatusPanels[5]->text().toStdString(), "Counter: 1");
    EXPECT_EQ(run.Gauge().Colour(), link::GaugeColour::Blue);
    EXPECT_EQ(run.Gauge().Progress(), run.Gauge().Maximum());
    const QString folder = QStringLiteral(KELVOR_SOURCE_DIR "/screenshots-out");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(w.grab().save(folder + QStringLiteral("/main-window-zh-auto.png")));

    // The same chip again: not blank now, so it is erased first.
    const Lines second = run.Run(w.AutoSpdBtn);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.front(), "> 编程器1 : 自动编程开始......");
    EXPECT_EQ(second.back(), "> Write Security Lock Byte Success!");
    for (const std::string& line : second) EXPECT_EQ(line.find("Chip 1 :"), std::string::npos);
    EXPECT_EQ(w.Context().ProgrammedCount, 2u);
    EXPECT_EQ(w.StatusPanels[5]->text().toStdString(), "Counter: 2");
    EXPECT_TRUE(run.Boxes().verifyQuestions.empty()) << "nothing is compared on the PC";
}

// The Verify command alone, judged by the programmer's answer to the verify start.
TEST(ZhAutoRun, VerifyCommandIsJudgedByTheProgrammer) {
    struct Case {
        const char* what;
        std::vector<std::string> simArgs;
        bool programFirst;
        Lines lines;
        bool red;
        bool boxes = false;  // difference boxes: only data compared on the PC shows them
    };
    const Case cases[] = {
        {"chip matches",
         {"--verify-by-status"},
         true,
         {"> 编程器1 : 数据校验......", "> Channel 1: Do Data Verify Success!",
          "> Channel 1: Write Security Lock Byte.....", "> Write Security Lock Byte Success!"},
         false},
        {"weak cell",
         {"--verify-by-status", "--weak-cell", "0x1234"},
         true,
         {"> 编程器1 : 数据校验......", "> Chip 1 : 数据校验错误！"},
         true},
        {"nothing programmed",
         {"--verify-by-status"},
         false,
         {"> 编程器1 : 数据校验......", "> Chip 1 : 数据校验错误！"},
         true},
        // A status of 0 where 6 means a match is no success.
        {"status 0",
         {"--verify-by-status", "--status", "0@verify"},
         false,
         {"> 编程器1 : 数据校验......", "> Chip 1 : 数据校验错误！"},
         true},
        {"reply checksum wrong",
         {"--verify-by-status", "--bad-checksum", "1"},
         false,
         {"> 编程器1 : 数据校验......", "> Chip 1 : 数据包校验错误！"},
         true},
        {"chip silent",
         {"--verify-by-status", "--status", "2@verify"},
         false,
         {"> 编程器1 : 数据校验......", "> Chip 1 : 芯片没有响应！"},
         true},
        // A programmer that answers with data: the data is compared here, block by block; no
        // byte of it is a verdict.
        {"data reply, blank chip",
         {},
         false,
         {"> 编程器1 : 数据校验......", "> Chip 1 : 数据校验错误！"},
         true,
         true},
        {"data reply, programmed chip",
         {},
         true,
         {"> 编程器1 : 数据校验......", "> Channel 1: Do Data Verify Success!",
          "> Channel 1: Write Security Lock Byte.....", "> Write Security Lock Byte Success!"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZhWindowRun run(c.simArgs);
        ASSERT_TRUE(run.Ready());
        auto& w = run.Window();
        if (c.programFirst) {
            const Lines programmed = run.Run(w.SpdBtnProg);
            ASSERT_FALSE(programmed.empty());
            ASSERT_EQ(programmed.back(), "> Channel 1: Programming Success!");
        }
        EXPECT_EQ(run.Run(w.SpdBtnVerify), c.lines);
        EXPECT_EQ(run.Gauge().Colour(), c.red ? link::GaugeColour::Red : link::GaugeColour::Blue);
        EXPECT_EQ(run.Gauge().Progress(), run.Gauge().Maximum());
        // The program counts its part; the verify after it counts nothing.
        EXPECT_EQ(w.Context().ProgrammedCount, c.programFirst ? 1u : 0u);
        EXPECT_EQ(!run.Boxes().verifyQuestions.empty(), c.boxes);
    }
}

// Auto for each family class on the logic with the real serial component: the verify of the
// 8051 and SiM3 classes is the programmer's answer, the CPT family still compares its data.
TEST(ZhAutoRun, AutoForEveryFamilyClass) {
    struct Case {
        const char* caption;
        size_t binarySize;  // 0: the sample file
        bool locks;         // ends with the security lock byte
    };
    const Case cases[] = {
        {"Si1010xx", 16384, true},       {"Si1061xx", 32768, true},
        {"C8051F340-GQ", 0, true},       {"C8051F300-GM", 8192, true},
        {"C8051F130", 131072, true},     {"SiM3C134-B-Gx", 32768, true},
        {"CPT112S-A02-GM", 8192, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // A fresh runtime folder: a window run before left the variable at its removed one.
        SimProcess runtime;
        e2e::SimProcess sim;
        ASSERT_TRUE(sim.Start({QStringLiteral("--verify-by-status")}));
        e2e::OpsRig rig;
        ASSERT_TRUE(rig.Connect(sim.Terminal()));
        rig.ChooseChip(c.caption);
        QTemporaryDir dir;
        rig.LoadFile(c.binarySize == 0 ? kSample : e2e::WriteBinary(dir, "job.bin", c.binarySize));
        ASSERT_TRUE(rig.ctx.Job.ImageLoaded);
        // Lock values that leave the chip readable, whatever the file held at the lock byte.
        rig.options.state.RdLock.fill("1");
        rig.options.state.ChkBoxLockSiM3x = false;

        const Lines lines = rig.Run(ops::AutoCommand);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "> 编程器1 : 自动编程开始......");
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find("Chip 1 :"), std::string::npos) << line;
            EXPECT_EQ(line.find("超时"), std::string::npos) << line;
        }
        EXPECT_NE(std::find(lines.begin(), lines.end(), "> Channel 1: Do Data Verify Success!"),
                  lines.end());
        EXPECT_EQ(lines.back(), c.locks ? "> Write Security Lock Byte Success!"
                                        : "> Channel 1: Do Data Verify Success!");
        // A good Auto run counts its part, with or without the lock byte.
        EXPECT_EQ(rig.ctx.ProgrammedCount, 1u);
        EXPECT_EQ(rig.gauge.Colour(), link::GaugeColour::Blue);
        EXPECT_TRUE(rig.boxes.verifyQuestions.empty());

        // Read chip memory still gets the chip's data.
        const job::ImageBuffer before = rig.ctx.Image;
        rig.ctx.Image.fill(0x5A);
        const Lines read = rig.Run(ops::ReadChipMemoryCommand);
        ASSERT_FALSE(read.empty());
        EXPECT_EQ(read.front(), "> 读取芯片Main Flash......");
        ASSERT_EQ(rig.gauge.Colour(), link::GaugeColour::Blue) << read.back();
        // Up to the lock row (the lock values went to the chip apart from the image).
        const bool cpt = !c.locks;
        const bool siM3 = rig.ctx.Job.FamilyCode >= 248;
        const uint32_t first = cpt ? 0x1C00u : rig.ctx.Job.FlashStart;
        const uint32_t last = cpt    ? 0x1DFFu
                              : siM3 ? rig.ctx.Job.FlashEnd
                                     : job::LockPositionFor(rig.ctx.Job).Row - 1u;
        for (uint32_t a = first; a <= last; ++a) {
            ASSERT_EQ(rig.ctx.Image[a], before[a]) << "image address " << a;
        }
    }
}

}  // namespace
}  // namespace kelvor::testing
