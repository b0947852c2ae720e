// The production recorder on real runs against the simulated programmer: one log record per
// finished operation with its result code and line, the part counted only on success, and
// the job's serial state on disk before the success is shown.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include "e2e/ops_support.h"
#include "job/JobOptions.h"
#include "operations/Commands.h"
#include "production/JobFile.h"
#include "production/ProductionRecorder.h"

namespace kelvor::testing::e2e {
namespace {

std::vector<std::vector<std::string>> Records(const production::ProductionLog& log) {
    std::vector<std::vector<std::string>> out;
    QFile f(log.FileFor(QDate::currentDate()));
    if (!f.open(QIODevice::ReadOnly)) return out;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {  // after the header
        std::string line = lines[i].toStdString();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::vector<std::string> fields;
        EXPECT_TRUE(production::SplitCsvLine(line, &fields));
        out.push_back(fields);
    }
    return out;
}

// A recorder on the window logic, connected to a simulated programmer, with the chip
// chosen and a 4 KB image loaded.
struct RecordedRig {
    QTemporaryDir dir;
    SimProcess sim;
    OpsRig rig;
    production::ProductionRecorder recorder{rig.ctx, dir.filePath("logs")};

    [[nodiscard]] bool Start(const QStringList& simArgs = {}) {
        if (!sim.Start(simArgs)) return false;
        rig.ctx.Observer = &recorder;
        if (!rig.Connect(sim.Terminal())) return false;
        rig.ChooseChip("C8051F340-GQ");
        rig.LoadFile(WriteBinary(dir, "image.bin", 4096));
        return true;
    }
};

enum Column { kCommand = 6, kSerial = 10, kCode = 11, kLine = 12, kJob = 14, kCounted = 15 };

struct ResultCase {
    const char* name;
    std::vector<const char*> simArgs;
    void (*command)(ops::AppContext&);
    const char* commandName;
    const char* code;
    const char* lineContains;
    const char* counted;
};

class RecordPerResult : public ::testing::TestWithParam<ResultCase> {};

TEST_P(RecordPerResult, OneRecordWithItsCodeAndLine) {
    const ResultCase& c = GetParam();
    QStringList args;
    for (const char* a : c.simArgs) args << QString::fromLatin1(a);
    RecordedRig fixture;
    auto& [dir, sim, rig, recorder] = fixture;
    ASSERT_TRUE(fixture.Start(args));
    const Lines lines = rig.Run(c.command);
    ASSERT_FALSE(lines.empty());

    const auto records = Records(recorder.Log());
    ASSERT_EQ(records.size(), 1u);
    const auto& r = records[0];
    EXPECT_EQ(r[kCommand], c.commandName);
    EXPECT_EQ(r[kCode], c.code);
    EXPECT_NE(r[kLine].find(c.lineContains), std::string::npos) << r[kLine];
    EXPECT_EQ(r[kLine], lines.back());
    EXPECT_EQ(r[kCounted], c.counted);
    EXPECT_EQ(r[3], sim.Terminal());
    EXPECT_EQ(r[5], "C8051F340-GQ");
    EXPECT_EQ(r[7], "image.bin");
}

INSTANTIATE_TEST_SUITE_P(
    Results, RecordPerResult,
    ::testing::Values(
        ResultCase{"AutoSuccess",
                   {},
                   ops::AutoCommand,
                   "auto",
                   "0",
                   "Write Security Lock Byte Success",
                   "1"},
        ResultCase{"BlankNotBlank",
                   {"--chip", "not-blank"},
                   ops::BlankCheckCommand,
                   "blank",
                   "21",
                   "",
                   "0"},
        ResultCase{
            "EraseRefused", {"--status", "5@erase"}, ops::EraseCommand, "erase", "5", "", "0"},
        ResultCase{"ProgramNoResponse",
                   {"--status", "2@program"},
                   ops::ProgramCommand,
                   "program",
                   "2",
                   "",
                   "0"},
        ResultCase{
            "VerifyMismatch", {"--weak-cell", "0x10"}, ops::VerifyCommand, "verify", "49", "", "0"},
        ResultCase{
            "AutoLockRefused", {"--status", "16@lock"}, ops::AutoCommand, "auto", "16", "", "0"}),
    [](const auto& param) { return std::string(param.param.name); });

// Each record names the command that ran and ends with the line that ended it, written after
// that line: a download after an Auto run is a download, with its own result; a verify the
// programmer answered with a status alone says so.
TEST(RecordOfTheRun, TheCommandAndTheLineThatEndedIt) {
    RecordedRig fixture;
    auto& [dir, sim, rig, recorder] = fixture;
    ASSERT_TRUE(fixture.Start({"--verify-by-status"}));
    (void)rig.Run(ops::AutoCommand);
    const Lines download = rig.Run(ops::DownloadCommand);
    (void)rig.Run(ops::EraseCommand);
    (void)rig.Run(ops::ProgramCommand);
    const Lines verify = rig.Run(ops::VerifyCommand);
    auto records = Records(recorder.Log());
    ASSERT_EQ(records.size(), 5u);
    records.erase(records.begin() + 2, records.begin() + 4);
    EXPECT_EQ(records[1][kCommand], "download");
    EXPECT_EQ(records[1][kLine], download.back());
    EXPECT_NE(records[1][kLine].find("Download Success"), std::string::npos) << records[1][kLine];
    EXPECT_EQ(records[1][kCounted], "0");
    EXPECT_EQ(records[2][kCommand], "verify");
    EXPECT_EQ(records[2][kLine], verify.back());
    EXPECT_NE(records[2][kLine].find("No data received"), std::string::npos) << records[2][kLine];
    EXPECT_EQ(records[2][kCode], "1");
}

TEST(SerialState, OnlineSerialIsOnDiskBeforeTheRunAndTheNextRunGetsTheNextNumber) {
    // Program writes the on-line number; Auto's parts are counted.
    RecordedRig fixture;
    auto& [dir, sim, rig, recorder] = fixture;
    ASSERT_TRUE(fixture.Start());
    rig.options.state.CheckBoxSN = true;
    rig.options.state.ChkBoxPCSN = true;
    rig.options.state.SNEdit = "0x00000100";
    rig.options.state.GainEdit = "0x02";
    rig.options.state.AddrEdit = "0x00000FF0";

    const QString jobPath = dir.filePath("line.kjob");
    job::JobRecord job;
    job.Chip = "C8051F340-GQ";
    job.Options = rig.options.state;
    job.Object.Path = dir.filePath("image.bin").toStdString();
    job.Serial.NextSerial = 0x100;
    production::JobFileProblem problem;
    ASSERT_TRUE(production::WriteJobFile(jobPath, job, &problem));
    recorder.UseJob(jobPath, job);
    std::vector<uint32_t> shown;
    size_t requestsAtStart = 0;
    recorder.NextSerialChanged = [&](uint32_t next) {
        shown.push_back(next);
        // What the window does: the edit shows the next number.
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", next);
        rig.options.state.SNEdit = text;
        // The job file already says so when the first request goes out.
        job::JobRecord onDisk;
        production::JobFileProblem p;
        ASSERT_TRUE(production::ReadJobFile(jobPath, &onDisk, &p));
        EXPECT_EQ(onDisk.Serial.NextSerial, next);
        EXPECT_EQ(sim.LoggedRequests().size(), requestsAtStart);
    };

    // The on-line number is written by Program.
    for (int run = 0; run < 3; ++run) {
        const size_t requestsBefore = sim.LoggedRequests().size();
        requestsAtStart = sim.LoggedRequests().size();
        const Lines lines = rig.Run(ops::ProgramCommand);
        (void)rig.Run(ops::EraseCommand);
        ASSERT_NE(lines.back().find("Success"), std::string::npos) << lines.back();
        EXPECT_GT(sim.LoggedRequests().size(), requestsBefore);
    }
    EXPECT_EQ(shown, (std::vector<uint32_t>{0x102, 0x104, 0x106}));
    const auto records = Records(recorder.Log());
    ASSERT_EQ(records.size(), 6u);  // program and erase, three times
    EXPECT_EQ(records[0][kSerial], std::to_string(0x100));
    EXPECT_EQ(records[1][kSerial], "");
    EXPECT_EQ(records[2][kSerial], std::to_string(0x102));
    EXPECT_EQ(records[4][kSerial], std::to_string(0x104));
    for (const auto& r : records) EXPECT_EQ(r[kJob], jobPath.toStdString());
    job::JobRecord onDisk;
    ASSERT_TRUE(production::ReadJobFile(jobPath, &onDisk, &problem))
        << production::DescribeProblem("", problem);
    EXPECT_EQ(onDisk.Serial.NextSerial, 0x106u);
}

TEST(SerialState, ProgrammerSideNumbersAreKeptAheadOfThePartsBeforeEachAuto) {
    RecordedRig fixture;
    auto& [dir, sim, rig, recorder] = fixture;
    ASSERT_TRUE(fixture.Start());
    rig.options.state.CheckBoxSN = true;
    rig.options.state.ChkBoxPCSN = false;  // the programmer counts
    rig.options.state.SNEdit = "0x00000200";
    rig.options.state.GainEdit = "0x03";
    job::CheckBoxSNClick(rig.ctx);  // what the operator's click on the box does

    const QString jobPath = dir.filePath("side.kjob");
    job::JobRecord job;
    job.Chip = "C8051F340-GQ";
    job.Object.Path = dir.filePath("image.bin").toStdString();
    job.Options = rig.options.state;
    job.Serial.NextSerial = 0x200;
    production::JobFileProblem problem;
    ASSERT_TRUE(production::WriteJobFile(jobPath, job, &problem));
    recorder.UseJob(jobPath, job);
    std::vector<uint32_t> onDiskAtStart;
    size_t requestsAtStart = 0;
    recorder.NextSerialChanged = [&](uint32_t next) {
        job::JobRecord now;
        production::JobFileProblem p;
        ASSERT_TRUE(production::ReadJobFile(jobPath, &now, &p));
        onDiskAtStart.push_back(now.Serial.NextSerial);
        EXPECT_EQ(now.Serial.NextSerial, next);
        // Nothing of this run is on the line yet.
        EXPECT_EQ(sim.LoggedRequests().size(), requestsAtStart);
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", next);
        rig.options.state.SNEdit = text;
    };
    (void)rig.Run(ops::DownloadCommand);  // the programmer starts counting at 0x200
    for (int run = 0; run < 2; ++run) {
        requestsAtStart = sim.LoggedRequests().size();
        const Lines lines = rig.Run(ops::AutoCommand);
        ASSERT_NE(lines.back().find("Success"), std::string::npos) << lines.back();
    }
    EXPECT_EQ(onDiskAtStart, (std::vector<uint32_t>{0x203, 0x206}));
    const auto records = Records(recorder.Log());
    ASSERT_EQ(records.size(), 3u);  // the download and two parts
    EXPECT_EQ(records[1][kSerial], std::to_string(0x200));
    EXPECT_EQ(records[2][kSerial], std::to_string(0x203));
    job::JobRecord onDisk;
    ASSERT_TRUE(production::ReadJobFile(jobPath, &onDisk, &problem));
    EXPECT_EQ(onDisk.Serial.NextSerial, 0x206u);
    EXPECT_EQ(onDisk.Serial.PartsProgrammed, 2u);
}

// Numbers written by the computer (Program) and numbers the programmer is told to count (its
// download takes them from the job): either way a job whose state cannot be kept stops the
// command before any request.
struct UnkeptSerialCase {
    const char* name;
    bool computerWritesSerial;
    void (*command)(ops::AppContext&);
};

class UnkeptSerial : public ::testing::TestWithParam<UnkeptSerialCase> {};

TEST_P(UnkeptSerial, AJobFileThatCannotBeWrittenStopsTheRunBeforeAnyRequest) {
    const UnkeptSerialCase& c = GetParam();
    RecordedRig fixture;
    auto& [dir, sim, rig, recorder] = fixture;
    ASSERT_TRUE(fixture.Start());
    std::vector<std::string> problems;
    recorder.Problem = [&](const std::string& line) { problems.push_back(line); };
    rig.options.state.CheckBoxSN = true;
    rig.options.state.ChkBoxPCSN = c.computerWritesSerial;
    rig.options.state.SNEdit = "0x00000200";
    rig.options.state.GainEdit = "0x03";
    rig.options.state.AddrEdit = "0x0FF0";
    job::CheckBoxSNClick(rig.ctx);
    job::JobRecord job;
    job.Chip = "C8051F340-GQ";
    job.Options = rig.options.state;
    job.Serial.NextSerial = 0x200;
    // A job whose folder is gone: its state cannot be kept.
    recorder.UseJob(dir.filePath("gone/line.kjob"), job);
    const size_t before = sim.LoggedRequests().size();
    const size_t lines = rig.log.lines.size();
    c.command(rig.ctx);
    rig.Settle(200);
    EXPECT_FALSE(rig.Ch().Busy);
    EXPECT_EQ(sim.LoggedRequests().size(), before);
    EXPECT_EQ(rig.log.lines.size(), lines);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("line.kjob"), std::string::npos);
    EXPECT_EQ(recorder.Serial().NextSerial, 0x200u);
}

INSTANTIATE_TEST_SUITE_P(
    SerialState, UnkeptSerial,
    ::testing::Values(UnkeptSerialCase{"OnlineProgram", true, ops::ProgramCommand},
                      UnkeptSerialCase{"ProgrammerSideDownload", false, ops::DownloadCommand}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kelvor::testing::e2e
