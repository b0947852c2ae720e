// The main window with two and four simulated programmers: Find Device binds them to
// channels 1..N, the commands run them side by side, one's fault leaves the others alone,
// each gets its own serial numbers, and the port list follows programmers coming and going.

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>

#include "job/widgets/ProgramSettingGroup.h"
#include "link/GaugeModel.h"
#include "link/Requests.h"
#include "link/SettingsBlock.h"
#include "link/SettingsScramble.h"
#include "operations/widgets/GaugeBar.h"
#include "platform/QtSerialPort.h"
#include "window/several_support.h"

namespace kelvor::ops {
namespace {

using testing::AutoSucceeded;
using testing::Lines;
using testing::Rig;
using testing::SimFarm;
using testing::WaitFor;

// Reads four bytes, lowest first, as one number. Each byte is widened before the shift so that the
// top one can't run into a sign bit. There is no range check: the caller makes sure that at + 3
// lies inside the vector.
uint32_t Get32(const std::vector<uint8_t>& p, size_t at) {
    return uint32_t{p[at]} | uint32_t{p[at + 1]} << 8 | uint32_t{p[at + 2]} << 16 |
           uint32_t{p[at + 3]} << 24;
}

TEST(SeveralProgrammers, FourAreFoundOnChannelsOneToFourAndRunAutoAtOnce) {
    SimFarm farm;
    // The simulated programmers run before the window is made, so they are there when its port
    // list is filled.
    for (int k = 1; k <= 4; ++k) ASSERT_TRUE(farm.Start(k));
    Rig rig(4);
    ASSERT_TRUE(rig.Show());
    AppContext& ctx = rig.w.Context();
    // Channels and simulated programmers count from 1, the combo box entries and the gauges from
    // 0, hence the k - 1 throughout these tests.
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        const auto& ch = ctx.Channel(static_cast<link::ChannelIndex>(k));
        EXPECT_TRUE(ch.Connected);
        EXPECT_EQ(ch.PortName, farm.Path(k));
        EXPECT_EQ(rig.w.ComboBoxCOM->itemText(k - 1), QStringLiteral("SIM%1").arg(k));
        EXPECT_EQ(rig.w.ComboBoxCOM->itemData(k - 1).toString().toStdString(), farm.Path(k));
    }
    EXPECT_EQ(rig.w.InfoPanel->text(), QStringLiteral("4 programmers: Kelvor840GPX V4.0"));
    const QStringList found = Lines(rig.w);
    ASSERT_EQ(found.size(), 5);
    EXPECT_EQ(found[0], QStringLiteral("> Find Device............"));
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(found[k], QStringLiteral("> Found Device %1: Kelvor840GPX V4.0!").arg(k));
    }

    ASSERT_TRUE(rig.Ready());
    rig.w.AutoSpdBtn->click();
    // Every channel is under way before any has finished.
    for (int k = 1; k <= 4; ++k) {
        // The click returns while the runs are still going, so this is the moment to see all four
        // busy together. Channels served one after another would fail here.
        EXPECT_TRUE(ctx.Channel(static_cast<link::ChannelIndex>(k)).Busy) << k;
    }
    ASSERT_TRUE(WaitFor([&] { return !testing::AnyBusy(ctx); }, 60000));
    EXPECT_EQ(ctx.ProgrammedCount, 4u);
    EXPECT_TRUE(rig.dialogs.texts.empty());
    const QStringList lines = Lines(rig.w);
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(
            lines.contains(QStringLiteral("> Channel%1 : Start Auto-Programming......").arg(k)));
        EXPECT_TRUE(AutoSucceeded(lines, k));
        const link::GaugeModel& gauge = rig.w.Gauges[static_cast<size_t>(k - 1)]->Model();
        EXPECT_EQ(gauge.Colour(), link::GaugeColour::Blue);
        EXPECT_EQ(gauge.Progress(), gauge.Maximum());
        // Each programmer received the whole image: the same program blocks as the first.
        const auto blocks = [&farm](int i) {
            // Collects the program block requests one simulated programmer received; the first
            // byte of a request is its command code.
            std::vector<std::vector<uint8_t>> out;
            for (const auto& r : farm.Requests(i)) {
                if (!r.empty() && r[0] == link::kCmdProgramBlock) out.push_back(r);
            }
            return out;
        };
        // Checked separately, since two empty lists would also have equal sizes.
        EXPECT_FALSE(blocks(k).empty());
        EXPECT_EQ(blocks(k).size(), blocks(1).size());
    }
}

// One run: how many programmers, which of them fails (counted from 1), the arguments that make its
// simulator fail, and whether it drops its connection instead of reporting an error.
struct FaultCase {
    const char* name;
    int programmers;
    int failing;
    std::vector<std::string> fault;
    bool hangup;
};

class SeveralProgrammersFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SeveralProgrammersFault, OneFailingMidRunLeavesTheOthersToSucceed) {
    const FaultCase& c = GetParam();
    SimFarm farm;
    for (int k = 1; k <= c.programmers; ++k) {
        // Only the failing programmer gets the fault arguments; the others start with none.
        ASSERT_TRUE(farm.Start(k, k == c.failing ? c.fault : std::vector<std::string>{}));
    }
    Rig rig(c.programmers);
    ASSERT_TRUE(rig.Show());
    ASSERT_TRUE(rig.Ready());
    AppContext& ctx = rig.w.Context();
    ASSERT_TRUE(rig.RunToEnd(rig.w.AutoSpdBtn));
    // Just the successful chips are counted, so four programmers with one fault give 3.
    EXPECT_EQ(ctx.ProgrammedCount, static_cast<uint32_t>(c.programmers - 1));
    const QStringList lines = Lines(rig.w);
    for (int k = 1; k <= c.programmers; ++k) {
        SCOPED_TRACE(k);
        const auto index = static_cast<link::ChannelIndex>(k);
        const link::GaugeModel& gauge = rig.w.Gauges[static_cast<size_t>(k - 1)]->Model();
        const bool success = AutoSucceeded(lines, k);
        if (k == c.failing) {
            EXPECT_FALSE(success);
            // A programmer that hangs up is recognised by its channel being disconnected, one that
            // reports an error by its red gauge.
            if (c.hangup) {
                EXPECT_FALSE(ctx.Channel(index).Connected);
            } else {
                EXPECT_EQ(gauge.Colour(), link::GaugeColour::Red);
            }
        } else {
            EXPECT_TRUE(success);
            EXPECT_TRUE(ctx.Channel(index).Connected);
            EXPECT_EQ(gauge.Colour(), link::GaugeColour::Blue);
        }
    }
    if (c.hangup) {
        // The hang-up took its own port off the list, and only that one.
        ASSERT_TRUE(
            WaitFor([&] { return rig.w.EntryCount() == static_cast<size_t>(c.programmers - 1); }));
        for (size_t i = 0; i < rig.w.EntryCount(); ++i) {
            EXPECT_NE(rig.w.Entry(i), farm.Path(c.failing));
        }
    }
}

// The last argument names each case in the test output. Such names may hold only letters, digits
// and underscores and must differ from each other.
INSTANTIATE_TEST_SUITE_P(
    Faults, SeveralProgrammersFault,
    ::testing::Values(FaultCase{"two_second_fails", 2, 2, {"--status", "19@program:3"}, false},
                      FaultCase{"four_first_fails", 4, 1, {"--status", "19@program:5"}, false},
                      FaultCase{"four_third_hangs_up", 4, 3, {"--hangup", "12"}, true}),
    [](const auto& tp) { return std::string(tp.param.name); });

// Sets up serial numbers starting at 1000 with a step of 3, stored at address 0x100; the tests
// below calculate with these three values.
void TickSerialBoxes(TSilabProgrammer& w, bool online) {
    job::ProgramSettingGroup* g = w.GroupBoxCfg;
    // Uses click and not setChecked, because only a click runs the handler that enables the
    // fields. The test before it keeps an already ticked box from being unticked. This box comes
    // first, as the on-line box is disabled until it is ticked.
    if (!g->CheckBoxSN->isChecked()) g->CheckBoxSN->click();
    if (online && !g->ChkBoxPCSN->isChecked()) g->ChkBoxPCSN->click();
    g->SNEdit->setText(QStringLiteral("1000"));
    g->GainEdit->setText(QStringLiteral("3"));
    g->AddrEdit->setText(QStringLiteral("0x00000100"));
}

TEST(SeveralProgrammersSerial, EachProgrammerWritesItsOwnOnlineNumberAndVerifiesIt) {
    SimFarm farm;
    for (int k = 1; k <= 4; ++k) ASSERT_TRUE(farm.Start(k));
    Rig rig(4);
    ASSERT_TRUE(rig.Show());
    ASSERT_TRUE(rig.Ready());
    TickSerialBoxes(rig.w, true);
    ASSERT_TRUE(rig.RunToEnd(rig.w.SpdBtnProg));
    // The verify reads each chip back and compares it with what its own channel programmed.
    ASSERT_TRUE(rig.RunToEnd(rig.w.SpdBtnVerify));
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(rig.dialogs.texts.empty()) << rig.dialogs.texts.front();
    const QStringList lines = Lines(rig.w);
    EXPECT_EQ(lines.filter(QStringLiteral("Do Data Verify Success!")).size(), 4);
    std::set<uint32_t> numbers;
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(rig.w.Gauges[static_cast<size_t>(k - 1)]->Model().Colour(),
                  link::GaugeColour::Blue);
        // Its first program block, byte for byte as the programmer decoded it.
        const auto requests = farm.Requests(k);
        // Points into the local list of requests, which therefore has to live as long as this
        // pointer is used.
        const std::vector<uint8_t>* first = nullptr;
        for (const auto& r : requests) {
            if (!r.empty() && r[0] == link::kCmdProgramBlock) {
                first = &r;
                break;
            }
        }
        ASSERT_NE(first, nullptr);
        // Ensures the block is long enough before the serial number is read from the middle of it.
        ASSERT_EQ(first->size(), link::kFlashBlockRequestSize);
        // The number lies at address 0x100 of the image, and the image bytes start 72 bytes into
        // the request, so it is read from offset 72 + 256 = 328.
        const uint32_t serial = Get32(*first, 72 + 0x100);
        // Each channel is one step further on: 1000, 1003, 1006 and 1009.
        EXPECT_EQ(serial, 1000u + 3u * static_cast<uint32_t>(k - 1));
        numbers.insert(serial);
    }
    EXPECT_EQ(numbers.size(), 4u);
}

TEST(SeveralProgrammersSerial, DownloadInterleavesTheProgrammersOwnNumbers) {
    SimFarm farm;
    for (int k = 1; k <= 4; ++k) ASSERT_TRUE(farm.Start(k));
    Rig rig(4);
    ASSERT_TRUE(rig.Show());
    ASSERT_TRUE(rig.Ready());
    TickSerialBoxes(rig.w, false);
    ASSERT_TRUE(rig.RunToEnd(rig.w.SpdBtnDownLoad));
    // The log mentions the sharing once for the whole download, not once for each channel.
    EXPECT_EQ(Lines(rig.w).filter(QStringLiteral("programmers share the S/N")).size(), 1);
    std::set<uint32_t> made;
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        std::vector<uint8_t> settings;
        for (const auto& r : farm.Requests(k)) {
            // Keeps the last settings request if there were several. If there was none the vector
            // stays empty and the size check below stops the test.
            if (!r.empty() && r[0] == link::kCmdSettings) settings = r;
        }
        ASSERT_EQ(settings.size(), link::kSettingsRequestSize);
        // The payload was masked by XOR, so applying the same masks again restores it. Bytes are
        // taken in pairs, the even one with mask A and the odd one with mask B.
        for (size_t i = 0; i < link::kSettingsPayloadSize / 2; ++i) {
            settings[link::kSettingsTagOffset + 2 * i] ^= link::SettingsMaskA(0);
            settings[link::kSettingsTagOffset + 2 * i + 1] ^= link::SettingsMaskB();
        }
        const size_t sn = link::kSettingsSerialOffset;
        const uint32_t gain = settings[sn + 2] | uint32_t{settings[sn + 3]} << 8;
        const uint32_t start = Get32(settings, sn + 8);
        // Each programmer numbers its chips alone later, so it steps by 3 times 4 programmers.
        // Channel 1 makes 1000, 1012, 1024 and channel 2 makes 1003, 1015, 1027, which never meet.
        EXPECT_EQ(gain, 12u);
        EXPECT_EQ(start, 1000u + 3u * static_cast<uint32_t>(k - 1));
        for (uint32_t part = 0; part < 100; ++part) {
            // insert reports false for a number already in the set, so any overlap among the 400
            // numbers fails here.
            EXPECT_TRUE(made.insert(start + part * gain).second);
        }
    }
}

TEST(SeveralProgrammersLiveList, AProgrammerPluggedInLaterIsListedAndFound) {
    SimFarm farm;
    ASSERT_TRUE(farm.Start(1));
    Rig rig(1);
    ASSERT_TRUE(rig.Show());
    AppContext& ctx = rig.w.Context();
    ASSERT_EQ(rig.w.EntryCount(), 1u);

    // Started after Find Device: the list shows it within a second or so, and channel 1
    // keeps its port open and connected.
    ASSERT_TRUE(farm.Start(2));
    ASSERT_TRUE(WaitFor([&] { return rig.w.EntryCount() == 2; }, 2500));
    EXPECT_EQ(rig.w.Entry(1), farm.Path(2));
    EXPECT_TRUE(ctx.Channel(1).Connected);
    EXPECT_TRUE(rig.w.Comms[0]->IsOpen());
    EXPECT_EQ(ctx.Channel(1).PortName, farm.Path(1));
    // Being listed is not being bound: the new programmer gets its channel only from the next Find
    // Device.
    EXPECT_FALSE(ctx.Channel(2).Connected);

    rig.w.BitBtnFindDev->click();
    // Find Device goes on after the click has returned, so its result has to be waited for.
    ASSERT_TRUE(WaitFor([&] { return ctx.FoundDeviceCount == 2; }));
    EXPECT_EQ(ctx.Channel(2).PortName, farm.Path(2));

    // Unplugged again: its channel hangs up and the list forgets it; channel 1 stays.
    farm.Stop(2);
    ASSERT_TRUE(WaitFor([&] { return rig.w.EntryCount() == 1; }, 2500));
    EXPECT_EQ(rig.w.Entry(0), farm.Path(1));
    // Removing one programmer must not make the refresh close or rebind the port that is still in
    // use.
    EXPECT_TRUE(ctx.Channel(1).Connected);
    EXPECT_FALSE(ctx.Channel(2).Connected);
}

// The colour a line of the log control is shown in ("" for the control's own).
std::string LineColour(const QPlainTextEdit& memo, const QString& line) {
    // Takes the first line whose text matches completely, so a line logged twice is judged by its
    // first appearance.
    for (QTextBlock b = memo.document()->begin(); b.isValid(); b = b.next()) {
        if (b.text() != line) continue;
        // The format of the first piece of text stands for the whole line. Only a colour set
        // explicitly on it counts, which keeps plain lines apart from coloured ones whatever the
        // control's palette is.
        const QTextCharFormat f = b.begin().fragment().charFormat();
        return f.hasProperty(QTextFormat::ForegroundBrush)
                   ? f.foreground().color().name().toStdString()
                   : std::string();
    }
    // Differs from the empty string, so a missing line can't pass for one shown in the control's
    // own colour.
    return "(no such line)";
}

// After a run of four with one failing, the failure stands out: its lines in the error
// colour, every line with its channel, each gauge with its outcome, and the box names the
// programmer it is about.
TEST(SeveralProgrammers, AFailureStandsOutAmongFour) {
    SimFarm farm;
    for (int k = 1; k <= 4; ++k) {
        // Programmer 3 gets a weak cell at 0x100, the address its gauge must show later on.
        ASSERT_TRUE(farm.Start(k, k == 3 ? std::vector<std::string>{"--weak-cell", "0x100"}
                                         : std::vector<std::string>{}));
    }
    Rig rig(4);
    ASSERT_TRUE(rig.Show());
    ASSERT_TRUE(rig.Ready());
    ASSERT_TRUE(rig.RunToEnd(rig.w.AutoSpdBtn));
    ASSERT_EQ(rig.dialogs.texts.size(), 1u);
    // rfind with position 0 looks only at the very start, so this asks whether the text begins
    // with the channel and its port.
    EXPECT_EQ(rig.dialogs.texts[0].rfind("Channel 3 (" + farm.Path(3) + "):\n", 0), 0u)
        << rig.dialogs.texts[0];
    const QStringList lines = Lines(rig.w);
    // Channel 1's steps name their channel as the others' do.
    EXPECT_TRUE(lines.contains(QStringLiteral("> Channel 1: Current Chip is Blank!")));
    EXPECT_FALSE(lines.contains(QStringLiteral("> Current Chip is Blank!")));
    const QPlainTextEdit& memo = *rig.w.InfoMemo;
    EXPECT_EQ(LineColour(memo, QStringLiteral("> Chip 3 : Data verify error!")), "#d01010");
    EXPECT_EQ(LineColour(memo, QStringLiteral("> Channel 1: Write Security Lock Byte Success!")),
              "#008000");
    EXPECT_EQ(LineColour(memo, QStringLiteral("> Channel 2: Current Chip is Blank!")), "");
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        GaugeBar& gauge = *rig.w.Gauges[static_cast<size_t>(k - 1)];
        if (k == 3) {
            EXPECT_EQ(gauge.text(), QStringLiteral("Verify error at 0x0100"));
            EXPECT_EQ(gauge.Model().Colour(), link::GaugeColour::Red);
        } else {
            EXPECT_EQ(gauge.text(), QStringLiteral("OK"));
        }
    }
    // The next run clears the outcomes while it goes.
    rig.w.SpdBtnBlankChk->click();
    // Read right after the click, while the run is still going: the gauge shows a percentage again
    // in place of the "OK" from the last run.
    EXPECT_TRUE(rig.w.Gauges[0]->text().endsWith(QLatin1Char('%')))
        << rig.w.Gauges[0]->text().toStdString();
    // Lets the blank check finish, so that the window and the simulators are not torn down in the
    // middle of a run.
    ASSERT_TRUE(WaitFor([&] { return !testing::AnyBusy(rig.w.Context()); }, 60000));
}

}  // namespace
}  // namespace kelvor::ops
