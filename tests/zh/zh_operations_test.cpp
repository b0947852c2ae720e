// The operations of the Chinese edition on recording fakes: the result-line table and its
// default lines, the time-out lines, the channel commands without the found check, and the
// verify judged by the programmer's answer.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "link/Requests.h"
#include "operations/ChannelStatus.h"
#include "operations/Commands.h"
#include "operations/OperationTimer.h"
#include "operations/ReplyHandlers.h"
#include "operations/engine_support.h"

namespace kelvor::testing {
namespace {

using engine::Bytes;
using engine::EngineWorld;
using Lines = std::vector<std::string>;

// The codes with a line of their own, and their texts after "> Chip N : ".
const std::map<int, std::string> kOwnLines = {
    {0, "操作成功！"},
    {6, "操作成功！"},
    {2, "芯片没有响应！"},
    {7, "芯片没有响应！"},
    {4, "芯片未擦除！"},
    {19, "芯片已被读保护"},
    {35, "数据包校验错误！"},
    {37, "不认识的命令！"},
    {42, "数据包错误！"},
    {44, "Flash Memory错误！"},
    {49, "数据校验错误！"},
    {52, "芯片校验和不正确！"},
    {54, "芯片类型不正确！"},
    {56, "芯片厂家型号不正确！"},
    {64, "命令执行超时"},
    {69, "命令执行错误"},
    {71, "写序列号数据错误"},
    {79, "写保护数据位错误！"},
    {81, "Flash的大小与芯片不匹配"},
    {85, "地址空间超出芯片范围！"},
    {96, "初始化编程接口错误！"},
    {224, "串口同通讯错误！"},
    {230, "串口接收超时！"},
};

std::string ExpectedResultLine(int channel, int code) {
    const std::string head = "> Chip " + std::to_string(channel) + " : ";
    const auto own = kOwnLines.find(code);
    if (own != kOwnLines.end()) return head + own->second;
    // Channel 2 writes the code without the leading 0.
    return head + "操作失败！错误代码: " + (channel == 2 ? "" : "0") + std::to_string(code);
}

TEST(ZhResultLines, EveryCodeOnEveryChannel) {
    for (int channel = 1; channel <= 4; ++channel) {
        for (int code = 0; code <= 255; ++code) {
            EngineWorld w;
            ops::ReportResult(w.ctx, w.Ch(static_cast<link::ChannelIndex>(channel)),
                              static_cast<uint8_t>(code));
            ASSERT_EQ(w.log.lines.size(), 1u);
            EXPECT_EQ(w.log.lines[0], ExpectedResultLine(channel, code))
                << "channel " << channel << " code " << code;
            EXPECT_EQ(w.shell.beeps, code == 0 || code == 6 ? 1 : 0) << code;
        }
    }
}

TEST(ZhResultLines, CodesThatLostTheirLineFallToTheDefault) {
    struct Case {
        int channel;
        uint8_t code;
        const char* line;
    };
    const Case cases[] = {
        {1, 16, "> Chip 1 : 操作失败！错误代码: 016"},
        {3, 26, "> Chip 3 : 操作失败！错误代码: 026"},
        {2, 26, "> Chip 2 : 操作失败！错误代码: 26"},
        {4, 45, "> Chip 4 : 操作失败！错误代码: 045"},
        {2, 1, "> Chip 2 : 操作失败！错误代码: 1"},
        {1, 255, "> Chip 1 : 操作失败！错误代码: 0255"},
    };
    for (const Case& c : cases) {
        char line[192];
        const size_t n = ops::FormatResultLine(static_cast<link::ChannelIndex>(c.channel), c.code,
                                               line, sizeof line);
        EXPECT_EQ(std::string(line, n), c.line);
    }
    // A short buffer still ends in a terminated, shortened line.
    char tiny[12];
    const size_t n = ops::FormatResultLine(2, 26, tiny, sizeof tiny);
    EXPECT_EQ(n, sizeof tiny - 1);
    EXPECT_EQ(std::string(tiny), std::string("> Chip 2 : "));
}

TEST(ZhTimeouts, LinesOfEachChannelAndState) {
    struct Case {
        link::ChannelIndex channel;
        bool busy;
        uint8_t operation;
        const char* line;  // nullptr: no line
        bool red;
    };
    const Case cases[] = {
        {1, false, ops::kOpDownload, "> 设备连接超时！", false},
        {1, true, ops::kOpBlankCheck, "> 操作超时！", true},
        {1, true, ops::kOpDownload, "> 操作超时！", true},
        {2, true, ops::kOpDownload, ">编程器2 ：操作超时！", true},
        {2, true, ops::kOpProgram, ">芯片2 ：操作超时！", true},
        {3, true, ops::kOpDownload, ">编程器3 ：操作超时！", true},
        {4, true, ops::kOpVerify, ">芯片4 ：操作超时！", true},
        {2, false, ops::kOpDownload, nullptr, false},
    };
    for (const Case& c : cases) {
        EngineWorld w;
        link::ChannelSession& ch = w.Ch(c.channel);
        ch.Busy = c.busy;
        ch.Operation = c.operation;
        ch.TimeoutTicks = 2;
        w.Gauge(c.channel).SetMaximum(100);
        w.Gauge(c.channel).SetProgress(7);
        ops::OperationTimerTick(w.ctx);
        EXPECT_TRUE(w.log.lines.empty()) << "one tick early";
        ops::OperationTimerTick(w.ctx);
        if (c.line == nullptr) {
            EXPECT_TRUE(w.log.lines.empty());
        } else {
            EXPECT_EQ(w.log.lines, Lines{c.line});
        }
        EXPECT_FALSE(ch.Busy);
        if (c.red) {
            EXPECT_EQ(w.Gauge(c.channel).Colour(), link::GaugeColour::Red);
            EXPECT_EQ(w.Gauge(c.channel).Progress(), 100);
        } else {
            EXPECT_EQ(w.Gauge(c.channel).Progress(), 7) << "an idle gauge is left alone";
        }
    }
}

// --- Channel commands ----------------------------------------------------------------

using Command = void (*)(ops::AppContext&);

struct CommandCase {
    const char* name;
    Command command;
    bool checksCpt;    // Blank check and Erase refuse the CPT family
    bool checksImage;  // all but Blank check and Erase need an image
    const char* startLine;
};

const CommandCase kCommands[] = {
    {"Download", ops::DownloadCommand, false, true, "> 编程器1 : 下载数据......"},
    {"BlankCheck", ops::BlankCheckCommand, true, false, "> 编程器1 : 芯片查空......"},
    {"Erase", ops::EraseCommand, true, false, "> 编程器1 : 芯片擦除......"},
    {"Program", ops::ProgramCommand, false, true, "> 编程器1 : 开始数据编程......"},
    {"Verify", ops::VerifyCommand, false, true, "> 编程器1 : 数据校验......"},
    {"Auto", ops::AutoCommand, false, true, "> 编程器1 : 自动编程开始......"},
};

TEST(ZhCommands, NoProgrammerFoundStartsNothingAndShowsNothing) {
    for (const CommandCase& c : kCommands) {
        EngineWorld w;
        w.ReadyJob(0, 16);
        w.Ch(1).Connected = true;  // connected, yet not counted as found
        c.command(w.ctx);
        EXPECT_TRUE(w.boxes.infos.empty()) << c.name;
        EXPECT_TRUE(w.log.lines.empty()) << c.name;
        EXPECT_TRUE(w.Port(1).writes.empty()) << c.name;
        EXPECT_FALSE(w.Ch(1).Busy) << c.name;
        EXPECT_GT(w.options.reads, 0) << c.name << ": the options are still collected";
    }
}

TEST(ZhCommands, RefusalsComeInTheirOrderWithoutTheFoundCheck) {
    struct State {
        const char* what;
        uint8_t family;
        bool chip;
        bool image;
    };
    const State states[] = {
        {"no chip", 0, false, false},
        {"no image", 0, true, false},
        {"CPT without image", 224, true, false},
        {"CPT, ready", 224, true, true},
    };
    for (const State& s : states) {
        for (const CommandCase& c : kCommands) {
            EngineWorld w;
            w.ReadyJob(s.family, 16);
            w.ctx.Job.ChipSelected = s.chip;
            w.ctx.Job.ImageLoaded = s.image;
            c.command(w.ctx);
            std::vector<std::string> expected;
            if (c.checksCpt && s.family == 224) {
                expected = {"Command not Supported!"};
            } else if (!s.chip) {
                expected = {"请选择并确认芯片型号！"};
            } else if (c.checksImage && !s.image) {
                expected = {"请加载目标文件！"};
            }
            EXPECT_EQ(w.boxes.infos, expected) << s.what << ", " << c.name;
            EXPECT_TRUE(w.log.lines.empty()) << s.what << ", " << c.name;
            EXPECT_TRUE(w.Port(1).writes.empty()) << s.what << ", " << c.name;
        }
    }
}

TEST(ZhCommands, FoundProgrammerStartsWithTheChineseLine) {
    for (const CommandCase& c : kCommands) {
        EngineWorld w;
        w.ReadyJob(0, 16);
        w.Connect(1);
        c.command(w.ctx);
        EXPECT_TRUE(w.boxes.infos.empty()) << c.name;
        ASSERT_FALSE(w.log.lines.empty()) << c.name;
        EXPECT_EQ(w.log.lines[0], c.startLine);
        EXPECT_TRUE(w.Ch(1).Busy) << c.name;
        EXPECT_EQ(w.Port(1).writes.size(), 1u) << c.name;
    }
}

TEST(ZhCommands, ReadChipMemoryKeepsItsChannelCheck) {
    struct Case {
        const char* what;
        bool chip;
        bool connected;
        std::vector<std::string> boxes;
        Lines lines;
    };
    const Case cases[] = {
        {"no chip", false, false, {"请选择并确认芯片型号！"}, {}},
        {"not connected", true, false, {"请连接好设备！"}, {}},
        {"connected", true, true, {}, {"> 读取芯片Main Flash......"}},
    };
    for (const Case& c : cases) {
        EngineWorld w;
        w.ReadyJob(0, 16);
        w.ctx.Job.ChipSelected = c.chip;
        w.Ch(1).Connected = c.connected;  // FoundDeviceCount stays 0: Read does not ask it
        ops::ReadChipMemoryCommand(w.ctx);
        EXPECT_EQ(w.boxes.infos, c.boxes) << c.what;
        EXPECT_EQ(w.log.lines, c.lines) << c.what;
        EXPECT_EQ(w.Port(1).writes.size(), c.lines.empty() ? 0u : 1u) << c.what;
    }
}

// Program with no programmer found still writes the on-line serial number.
TEST(ZhCommands, ProgramWithoutProgrammerStillWritesTheSerialNumber) {
    EngineWorld w;
    w.ReadyJob(0, 16);
    w.ctx.Image.fill(0xFF);
    w.options.state.CheckBoxSN = true;
    w.options.state.ChkBoxPCSN = true;
    w.options.state.SNEdit = "0x12345678";
    w.options.state.AddrEdit = "0x0100";
    ops::ProgramCommand(w.ctx);
    EXPECT_EQ(w.ctx.Image[0x100], 0x78);
    EXPECT_EQ(w.ctx.Image[0x101], 0x56);
    EXPECT_EQ(w.ctx.Image[0x102], 0x34);
    EXPECT_EQ(w.ctx.Image[0x103], 0x12);
    char expected[64];
    std::snprintf(expected, sizeof expected, ">主 Flash CheckSum  = 0x%08X",
                  static_cast<unsigned>(w.ctx.Job.ImageAcc));
    EXPECT_EQ(w.log.lines, Lines{expected});
    EXPECT_TRUE(w.boxes.infos.empty());
    EXPECT_TRUE(w.Port(1).writes.empty());
}

// --- Verify by the programmer's answer ----------------------------------------------

struct VerifyCase {
    const char* what;
    Bytes reply;
    bool lockAfterVerify;
    Lines lines;  // after the start line
    bool red;
    bool lockRequest;  // the last request is the lock byte write
};

std::vector<VerifyCase> VerifyCases(int channel) {
    const std::string ch = std::to_string(channel);
    const std::string prefix = "> Channel " + ch + ": ";
    const std::string chip = "> Chip " + ch + " : ";
    return {
        {"status 6",
         engine::StatusReply(6),
         true,
         {prefix + "Do Data Verify Success!", prefix + "Write Security Lock Byte....."},
         false,
         true},
        {"status 6, no lock",
         engine::StatusReply(6),
         false,
         {prefix + "Do Data Verify Success!"},
         false,
         false},
        // Byte 8 of 0 would be the success line on a red gauge: it is a failed verify.
        {"status 0", engine::StatusReply(0), true, {chip + "数据校验错误！"}, true, false},
        {"status 49", engine::StatusReply(49), true, {chip + "数据校验错误！"}, true, false},
        {"status 2", engine::StatusReply(2), true, {chip + "芯片没有响应！"}, true, false},
        {"status 26",
         engine::StatusReply(26),
         true,
         {ExpectedResultLine(channel, 26)},
         true,
         false},
        {"checksum wrong",
         engine::ReplyPacket({6}, true),
         true,
         {chip + "数据包校验错误！"},
         true,
         false},
        // Nothing at offset 8 to judge.
        {"empty payload", engine::ReplyPacket({}), true, {chip + "数据包错误！"}, true, false},
    };
}

TEST(ZhVerify, TheProgrammersAnswerDecides) {
    for (int channel : {1, 2}) {
        for (const VerifyCase& c : VerifyCases(channel)) {
            SCOPED_TRACE(std::string(c.what) + ", channel " + std::to_string(channel));
            EngineWorld w;
            w.ReadyJob(0, 16);
            w.Connect(static_cast<link::ChannelIndex>(channel));
            w.options.state.EnSecuChkBox = c.lockAfterVerify;
            const auto index = static_cast<link::ChannelIndex>(channel);
            ops::VerifyCommand(w.ctx);
            const size_t started = w.log.lines.size();
            ASSERT_EQ(w.Port(index).writes.size(), 1u);
            w.Deliver(index, c.reply);

            const Lines after(w.log.lines.begin() + static_cast<std::ptrdiff_t>(started),
                              w.log.lines.end());
            EXPECT_EQ(after, c.lines);
            EXPECT_TRUE(w.boxes.verifyQuestions.empty()) << "nothing is compared";
            EXPECT_EQ(w.Ch(index).Busy, c.lockRequest);
            if (!c.lockRequest) {
                EXPECT_EQ(w.Gauge(index).Colour(),
                          c.red ? link::GaugeColour::Red : link::GaugeColour::Blue);
                EXPECT_EQ(w.Gauge(index).Progress(), w.Gauge(index).Maximum());
                EXPECT_EQ(w.Port(index).writes.size(), 1u) << "no block is read";
                continue;
            }
            // The lock byte write: CmdControl 0x35 with the common block, on a gauge of 100.
            EXPECT_EQ(w.Ch(index).Operation, ops::kOpWriteLock);
            EXPECT_EQ(w.Gauge(index).Maximum(), 100);
            ASSERT_EQ(w.Port(index).writes.size(), 2u);
            const Bytes lock = w.LastRequest(index);
            ASSERT_EQ(lock.size(), link::kControlRequestSize);
            const Bytes head(lock.begin(), lock.begin() + 8);
            EXPECT_EQ(head, (Bytes{0x93, 0x35, 0x00, 0x13, 0x00, 0x00, 64, 0}));
            EXPECT_EQ(engine::Le16(&lock[lock.size() - 2]),
                      engine::ReferenceChecksum(lock.data(), 0, lock.size() - 3));
        }
    }
}

// A programmer that answers the verify with data gets its data compared here, block by
// block, as in the other edition: no byte of the data is a verdict. A first data byte of 6
// neither passes the chip nor lets the lock byte be written or the chip be counted.
TEST(ZhVerify, DataAnswersAreComparedNeverReadAsAVerdict) {
    struct Case {
        const char* what;
        bool autoRun;        // reached by the Auto chain after programming, else by Verify
        uint8_t firstByte;   // of the chip's data
        uint32_t differsAt;  // image index where the chip differs; 0 when it matches
        Lines lines;         // after the last program reply or the start line
        bool locked;
    };
    const Case cases[] = {
        {"verify, 6 first, differs later", false, 6, 0x2345, {"> Chip 1 : 数据校验错误！"}, false},
        {"verify, 0 first, matches",
         false,
         0,
         0,
         {"> Channel 1: Do Data Verify Success!", "> Channel 1: Write Security Lock Byte.....",
          "> Write Security Lock Byte Success!"},
         true},
        {"verify, 0xC3 first, matches",
         false,
         0xC3,
         0,
         {"> Channel 1: Do Data Verify Success!", "> Channel 1: Write Security Lock Byte.....",
          "> Write Security Lock Byte Success!"},
         true},
        {"auto, 6 first, differs in block 0",
         true,
         6,
         0x0100,
         {"> Channel 1: Programming Success!", "> Channel 1: Start Data Verify......",
          "> Chip 1 : 数据校验错误！"},
         false},
        {"auto, 6 first, matches",
         true,
         6,
         0,
         {"> Channel 1: Programming Success!", "> Channel 1: Start Data Verify......",
          "> Channel 1: Do Data Verify Success!", "> Channel 1: Write Security Lock Byte.....",
          "> Write Security Lock Byte Success!"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineWorld w;
        w.ReadyJob(0, 16);
        w.Connect(1);
        w.options.state.EnSecuChkBox = true;
        w.boxes.verifyAnswer = seam::VerifyAnswer::Abort;
        for (size_t i = 0; i < 16384; ++i) w.ctx.Image[i] = static_cast<uint8_t>(i * 7u + 3u);
        w.ctx.Image[0] = c.firstByte;
        job::ImageBuffer chip = w.ctx.Image;
        if (c.differsAt != 0) chip[c.differsAt] ^= 0x5A;

        size_t before = 0;
        if (c.autoRun) {
            ops::AutoCommand(w.ctx);
            w.Deliver(1, engine::StatusReply(0));  // blank
            for (int block = 0; block < 3; ++block) w.Deliver(1, engine::StatusReply(0));
            before = w.log.lines.size();
            w.Deliver(1, engine::StatusReply(0));  // the last program block
        } else {
            ops::VerifyCommand(w.ctx);
            before = w.log.lines.size();
        }
        // Answer every read (the verify start included) with the chip's block, then the lock.
        for (int guard = 0; guard < 8 && w.Ch(1).Busy; ++guard) {
            const Bytes request = w.LastRequest(1);
            ASSERT_GE(request.size(), 3u);
            if (request[0] == link::kCmdControl && engine::Le16(&request[1]) == 0x35) {
                w.Deliver(1, engine::StatusReply(0));
                continue;
            }
            const uint32_t block =
                request[0] == link::kCmdReadBlock ? engine::Le16(&request[1]) : 0;
            w.Deliver(1, engine::ImageReply(chip, block * 1024u, 4096));
        }
        EXPECT_FALSE(w.Ch(1).Busy);
        EXPECT_EQ(
            Lines(w.log.lines.begin() + static_cast<std::ptrdiff_t>(before), w.log.lines.end()),
            c.lines);
        EXPECT_EQ(w.boxes.verifyQuestions.size(), c.differsAt != 0 ? 1u : 0u);
        const Bytes last = w.LastRequest(1);
        EXPECT_EQ(last[0] == link::kCmdControl && engine::Le16(&last[1]) == 0x35, c.locked);
        EXPECT_EQ(w.ctx.ProgrammedCount, c.autoRun && c.locked ? 1u : 0u);
        EXPECT_EQ(w.Gauge(1).Colour(), c.locked ? link::GaugeColour::Blue : link::GaugeColour::Red);
        if (c.locked) {
            // The verify start, then the reads of 4, 8 and 12 KB: every block was compared.
            size_t reads = 0;
            for (const Bytes& r : w.Requests(1)) reads += r.at(0) == link::kCmdReadBlock ? 1 : 0;
            EXPECT_EQ(reads, c.autoRun ? 4u : 3u);
        }
    }
}

// Once blocks have been compared, a status answer cannot pass the blocks not yet read.
TEST(ZhVerify, StatusAnswerAfterComparedDataPassesNothing) {
    EngineWorld w;
    w.ReadyJob(0, 16);
    w.Connect(1);
    w.options.state.EnSecuChkBox = true;
    ops::VerifyCommand(w.ctx);
    w.Deliver(1, engine::ImageReply(w.ctx.Image, 0, 4096));  // block 0 matches
    ASSERT_TRUE(w.Ch(1).Busy);
    w.Deliver(1, engine::StatusReply(6));
    EXPECT_EQ(w.log.lines.back(), "> Chip 1 : No data received, the programmer answered status 6!");
    EXPECT_FALSE(w.Ch(1).Busy);
    EXPECT_EQ(w.Gauge(1).Colour(), link::GaugeColour::Red);
    EXPECT_EQ(w.Port(1).writes.size(), 2u) << "no lock byte";
}

// After programming, Auto sends the read request for block 0 and judges its answer alike.
TEST(ZhVerify, AutoChainJudgesTheFirstReadAlike) {
    struct Case {
        const char* what;
        Bytes reply;
        Lines lines;
    };
    const Case cases[] = {
        {"match",
         engine::StatusReply(6),
         {"> Channel 1: Do Data Verify Success!", "> Channel 1: Write Security Lock Byte....."}},
        {"mismatch", engine::StatusReply(49), {"> Chip 1 : 数据校验错误！"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineWorld w;
        w.ReadyJob(0, 4);
        w.Connect(1);
        ops::AutoCommand(w.ctx);
        w.Deliver(1, engine::StatusReply(0));  // blank
        w.Deliver(1, engine::StatusReply(0));  // the one program block
        ASSERT_EQ(w.ctx.Channel(1).Operation, ops::kOpVerify);
        const Bytes read = w.LastRequest(1);
        ASSERT_GE(read.size(), 3u);
        EXPECT_EQ(read[0], link::kCmdReadBlock);
        EXPECT_EQ(engine::Le16(&read[1]), 0u);
        const size_t before = w.log.lines.size();
        w.Deliver(1, c.reply);
        EXPECT_EQ(
            Lines(w.log.lines.begin() + static_cast<std::ptrdiff_t>(before), w.log.lines.end()),
            c.lines);
        if (w.Ch(1).Busy) w.Deliver(1, engine::StatusReply(0));  // the lock byte written
        EXPECT_FALSE(w.Ch(1).Busy);
        EXPECT_EQ(w.ctx.ProgrammedCount, c.lines.size() == 2 ? 1u : 0u);
    }
}

// The CPT family still compares its 512 bytes on the PC.
TEST(ZhVerify, CptStillComparesItsData) {
    EngineWorld w;
    w.ReadyJob(224, 8);
    w.Connect(1);
    for (size_t i = 0; i < 512; ++i) w.ctx.Image[0x1C00 + i] = static_cast<uint8_t>(i * 3u);
    ops::VerifyCommand(w.ctx);
    Bytes data(w.ctx.Image.begin() + 0x1C00, w.ctx.Image.begin() + 0x1C00 + 512);
    data[17] ^= 0xFF;
    w.boxes.verifyAnswer = seam::VerifyAnswer::Abort;
    w.Deliver(1, engine::ReplyPacket(data));
    EXPECT_EQ(w.boxes.verifyQuestions.size(), 1u);
    ASSERT_FALSE(w.log.lines.empty());
    EXPECT_EQ(w.log.lines.back(), "> Chip 1 : 数据校验错误！");
}

}  // namespace
}  // namespace kelvor::testing
