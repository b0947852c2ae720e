// What the command line records about each part: the programmer of that channel, a record for
// every part that was started (an interrupted one too), and a number only where the chip holds
// it.

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include <QSysInfo>

#include <set>

#include "cli/cli_support.h"
#include "job/ImageJob.h"
#include "job/JobSettings.h"
#include "production/JobFile.h"

namespace kelvor::testing::cli {
namespace {

TEST(CliRecords, EachRecordNamesItsOwnChannelsProgrammer) {
    QTemporaryDir dir;
    const std::string logs = dir.filePath(QStringLiteral("logs")).toStdString();
    Sims sims;
    ASSERT_TRUE(sims.Start(3, "CLIR"));
    // The station's name is a setting of its own: kept in a settings folder of this test.
    QProcessEnvironment env = CliEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    const CliRun run =
        RunCli(Join(sims.PortArgs(), {"--chip", kChip, "--file", Sample(), "--log-dir", logs,
                                      "--station", "bench-7", "blank"}),
               env);
    ASSERT_EQ(run.Exit, 0) << run.Out << run.Err;
    const auto records = LogRecords(QString::fromStdString(logs));
    ASSERT_EQ(records.size(), 3u);
    for (const auto& r : records) {
        const size_t channel = std::stoul(r[kChannel]);
        ASSERT_GE(channel, 1u);
        ASSERT_LE(channel, 3u);
        EXPECT_EQ(r[kPort], sims.All[channel - 1]->Port());
        EXPECT_EQ(r[kIdentity], "Kelvor840GPX V4.0");  // what it answered, not a caption
        EXPECT_EQ(r[kStation], "bench-7");
        EXPECT_EQ(r[kSeries], "");  // no job, no series
    }
}

// Ctrl+C, SIGTERM or a closed terminal in the middle of a run: every part that was started
// ends with its record, saying so, and counts for nothing.
class CliInterruptedParts : public ::testing::TestWithParam<int> {};

TEST_P(CliInterruptedParts, EveryStartedPartGetsItsRecord) {
    const int signalNumber = GetParam();
    QTemporaryDir dir;
    const std::string logs = dir.filePath(QStringLiteral("logs")).toStdString();
    Sims sims;
    // Paced, so that the run lasts long enough to be cut short.
    ASSERT_TRUE(sims.Start(2, "CLIX", {"--baud", "38400"}));
    QProcess p;
    p.setProcessEnvironment(CliEnvironment());
    p.start(CliPath(), Q(Join(sims.PortArgs(), {"--json", "--chip", kChip, "--file", Sample(),
                                                "--log-dir", logs, "auto"})));
    ASSERT_TRUE(p.waitForStarted(kPatienceMs));
    std::string out;
    while (out.find("Start Chip Programming") == std::string::npos) {
        ASSERT_TRUE(p.waitForReadyRead(kPatienceMs)) << out;
        out += p.readAllStandardOutput().toStdString();
    }
    ::kill(static_cast<pid_t>(p.processId()), signalNumber);
    ASSERT_TRUE(p.waitForFinished(kPatienceMs));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 130);
    const std::string name = signalNumber == SIGINT    ? "SIGINT"
                             : signalNumber == SIGTERM ? "SIGTERM"
                                                       : "SIGHUP";
    const auto records = LogRecords(QString::fromStdString(logs));
    ASSERT_EQ(records.size(), 2u);
    for (const auto& r : records) {
        EXPECT_EQ(r[kCommand], "auto");
        EXPECT_EQ(r[kCode], "256");
        EXPECT_NE(r[kResult].find("Interrupted (" + name + ")"), std::string::npos) << r[kResult];
        EXPECT_EQ(r[kCounted], "0");
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, CliInterruptedParts, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& row) {
                             return row.param == SIGINT    ? std::string("Sigint")
                                    : row.param == SIGTERM ? std::string("Sigterm")
                                                           : std::string("Sighup");
                         });

// The four bytes of an on-line number must lie inside what the program command writes into
// the chip (on the C8051F340: below the lock byte at 0xFBFF, the reserved page above it);
// otherwise nothing is sent and no number is claimed.
struct PlaceCase {
    const char* Address;
    int Exit;
};

class CliSerialPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(CliSerialPlace, ANumberTheChipWouldNotHoldIsRefusedBeforeAnythingIsSent) {
    const PlaceCase& c = GetParam();
    QTemporaryDir dir;
    const std::string logs = dir.filePath(QStringLiteral("logs")).toStdString();
    const std::string job = dir.filePath(QStringLiteral("line.kjob")).toStdString();
    ASSERT_EQ(RunCli({"--chip", kChip, "--file", Sample(), "--sn-online", "--sn-start", "500",
                      "--sn-address", c.Address, "save-job", job})
                  .Exit,
              0);
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIP"));
    const CliRun erase = RunCli({"--port", sim.Port(), "--job", job, "--log-dir", logs, "erase"});
    ASSERT_EQ(erase.Exit, 0) << erase.Out;
    const size_t sent = LoggedFrames(sim.Log).size();
    const CliRun run =
        RunCli({"--json", "--port", sim.Port(), "--job", job, "--log-dir", logs, "program"});
    EXPECT_EQ(run.Exit, c.Exit) << run.Out << run.Err;
    const auto records = LogRecords(QString::fromStdString(logs));
    production::JobFile after;
    production::JobFileProblem problem;
    ASSERT_TRUE(production::ReadJobFile(QString::fromStdString(job), &after, &problem));
    if (c.Exit != 0) {
        EXPECT_NE(run.Err.find("0x0000FBFB"), std::string::npos) << run.Err;  // what would work
        EXPECT_EQ(LoggedFrames(sim.Log).size(), sent) << "a request went out";
        EXPECT_EQ(records.size(), 1u);  // the erase alone
        EXPECT_EQ(after.Serial.NextSerial, 500u);
        return;
    }
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1][kSerial], "500");
    EXPECT_EQ(after.Serial.NextSerial, 501u);
    // The chip holds it: a verify of the number the part holds passes.
    const CliRun verify = RunCli(
        {"--port", sim.Port(), "--job", job, "--log-dir", logs, "--serial", "500", "verify"});
    EXPECT_EQ(verify.Exit, 0) << verify.Out;
    const CliRun wrong = RunCli(
        {"--port", sim.Port(), "--job", job, "--log-dir", logs, "--serial", "501", "verify"});
    EXPECT_EQ(wrong.Exit, 1) << wrong.Out;
}

INSTANTIATE_TEST_SUITE_P(Addresses, CliSerialPlace,
                         ::testing::Values(PlaceCase{"0x0000FFF0", 2}, PlaceCase{"0xFC00", 2},
                                           PlaceCase{"0xFBFC", 2}, PlaceCase{"0x20000", 2},
                                           PlaceCase{"0xFFFFFFFE", 2}, PlaceCase{"0xFBFB", 0},
                                           PlaceCase{"0x0000", 0}),
                         [](const auto& row) { return std::string(row.param.Address); });

// With the S/N function off no programmer is given numbers to count, whatever their number.
TEST(CliRecords, WithoutTheSerialFunctionNoProgrammerGetsAShare) {
    Sims sims;
    ASSERT_TRUE(sims.Start(2, "CLIO"));
    const CliRun run = RunCli(
        Join(sims.PortArgs(), {"--chip", kChip, "--file", Sample(), "--no-log", "download"}));
    ASSERT_EQ(run.Exit, 0) << run.Out << run.Err;
    for (const auto& sim : sims.All) {
        sim::SettingsRecord s;
        ASSERT_TRUE(LoggedSettings(sim->Log, &s));
        EXPECT_EQ(s.SNValue, 0u);
        EXPECT_EQ(s.SNAddress, 0xFFFFFFFFu);
    }
}

// With on-line numbers each programmer gets an image of its own (its number in it): the
// checksums its common blocks carry are those of the image it is sent.
TEST(CliRecords, EachProgrammersChecksumsAreThoseOfTheImageItIsSent) {
    QTemporaryDir dir;
    const std::string job = dir.filePath(QStringLiteral("line.kjob")).toStdString();
    ASSERT_EQ(RunCli({"--chip", kChip, "--file", Sample(), "--sn-online", "--sn-start",
                      "0x12345678", "--sn-address", "0x0100", "save-job", job})
                  .Exit,
              0);
    Sims sims;
    ASSERT_TRUE(sims.Start(3, "CLIC"));
    const CliRun run = RunCli(Join(sims.PortArgs(), {"--job", job, "--no-log", "program"}));
    ASSERT_EQ(run.Exit, 0) << run.Out << run.Err;
    constexpr size_t kData = 8 + 64;
    std::set<uint16_t> crcs;
    for (const auto& sim : sims.All) {
        auto image = std::make_unique<job::ImageBuffer>();
        image->fill(0xFF);
        std::set<std::pair<uint16_t, uint16_t>> carried;
        for (const std::string& line : LoggedFrames(sim->Log)) {
            const std::vector<uint8_t> b = FrameBytes(line);
            if (b.size() != kData + 4096 + 2 || b[0] != 0x95) continue;
            const size_t at = (size_t{b[1]} | size_t{b[2]} << 8) * 1024;
            std::copy(b.begin() + kData, b.begin() + kData + 4096, image->begin() + at);
            carried.insert({static_cast<uint16_t>(b[8 + 52] | b[8 + 53] << 8),
                            static_cast<uint16_t>(b[8 + 54] | b[8 + 55] << 8)});
        }
        ASSERT_EQ(carried.size(), 1u) << "the blocks of one part disagree";
        job::JobSettings sums;
        job::ComputeImageChecksums(sums, *image, 0, 0xFFFF);
        EXPECT_EQ(carried.begin()->first, sums.ImageCrc);
        EXPECT_EQ(carried.begin()->second, sums.ImageAcc);
        crcs.insert(sums.ImageCrc);
    }
    EXPECT_EQ(crcs.size(), 3u);  // three numbers, three images
}

// A series is never reset or shared unnoticed: save-job does not write over a job without
// --force, and a job saved from another one needs its own first number.
TEST(CliRecords, SaveJobNeitherResetsNorSharesASeries) {
    QTemporaryDir dir;
    const std::string a = dir.filePath(QStringLiteral("a.kjob")).toStdString();
    const std::string b = dir.filePath(QStringLiteral("b.kjob")).toStdString();
    const std::vector<std::string> base = {"--chip", kChip,         "--file",
                                           Sample(), "--sn-online", "--sn-address",
                                           "0x0100", "--sn-start",  "10"};
    ASSERT_EQ(RunCli(Join(base, {"save-job", a})).Exit, 0);
    production::JobFile first;
    production::JobFileProblem problem;
    ASSERT_TRUE(production::ReadJobFile(QString::fromStdString(a), &first, &problem));
    ASSERT_TRUE(production::IsSeriesId(first.Serial.SeriesId));
    const CliRun again = RunCli(Join(base, {"save-job", a}));
    EXPECT_EQ(again.Exit, 2);
    EXPECT_NE(again.Err.find("--force"), std::string::npos) << again.Err;
    const CliRun copy = RunCli({"--job", a, "save-job", b});
    EXPECT_EQ(copy.Exit, 2);
    EXPECT_NE(copy.Err.find("--sn-start"), std::string::npos) << copy.Err;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(b)));
    ASSERT_EQ(RunCli({"--job", a, "--sn-start", "5000", "save-job", b}).Exit, 0);
    production::JobFile second;
    ASSERT_TRUE(production::ReadJobFile(QString::fromStdString(b), &second, &problem));
    EXPECT_NE(second.Serial.SeriesId, first.Serial.SeriesId);
    EXPECT_EQ(second.Serial.NextSerial, 5000u);
    // A gain of -1 would make a job no program could open again.
    const CliRun unreadable = RunCli(Join(base, {"--sn-gain", "-1", "--force", "save-job", a}));
    EXPECT_EQ(unreadable.Exit, 2);
    EXPECT_NE(unreadable.Err.find("options.serial.gain"), std::string::npos) << unreadable.Err;
    production::JobFile kept;
    ASSERT_TRUE(production::ReadJobFile(QString::fromStdString(a), &kept, &problem));
    EXPECT_EQ(kept.Serial.SeriesId, first.Serial.SeriesId);
    ASSERT_EQ(RunCli(Join(base, {"--force", "save-job", a})).Exit, 0);
    production::JobFile forced;
    ASSERT_TRUE(production::ReadJobFile(QString::fromStdString(a), &forced, &problem));
    EXPECT_NE(forced.Serial.SeriesId, first.Serial.SeriesId);  // a series that starts again
}

// Programmers that count their own numbers after a download never get a range another
// download handed out: with quantity control each download takes a block of its own; without
// it one station alone may count the series.
TEST(CliRecords, DownloadsOfProgrammerSideNumbersNeverOverlap) {
    QTemporaryDir dir;
    const std::string job = dir.filePath(QStringLiteral("line.kjob")).toStdString();
    ASSERT_EQ(RunCli({"--chip", kChip, "--file", Sample(), "--sn-start", "100", "--sn-gain", "1",
                      "save-job", job})
                  .Exit,
              0);
    const auto station = [&](const char* name) {
        QProcessEnvironment env = CliEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"),
                   dir.filePath(QStringLiteral("config-") + QLatin1String(name)));
        return env;
    };
    // Bounded: two stations, two programmers each, 5 parts a programmer.
    std::vector<uint32_t> starts;
    for (const char* name : {"east", "west"}) {
        Sims sims;
        ASSERT_TRUE(sims.Start(2, std::string("CLID") + name));
        const CliRun run = RunCli(
            Join(sims.PortArgs(),
                 {"--job", job, "--quantity", "5", "--no-log", "--station", name, "download"}),
            station(name));
        ASSERT_EQ(run.Exit, 0) << run.Out << run.Err;
        for (const auto& sim : sims.All) {
            sim::SettingsRecord s;
            ASSERT_TRUE(LoggedSettings(sim->Log, &s));
            EXPECT_EQ(s.SNGain, 2);  // interleaved
            starts.push_back(s.SNValue);
        }
    }
    EXPECT_EQ(starts, (std::vector<uint32_t>{100, 101, 110, 111}));
    production::JobFile after;
    production::JobFileProblem problem;
    ASSERT_TRUE(production::ReadJobFile(QString::fromStdString(job), &after, &problem));
    EXPECT_EQ(after.Serial.NextSerial, 120u);
    // Unbounded: the first station counts the series; another is refused, told which.
    LoggedSim first;
    ASSERT_TRUE(first.Start("CLIDU1"));
    const CliRun east =
        RunCli({"--port", first.Port(), "--job", job, "--no-log", "--station", "east", "download"},
               station("east"));
    ASSERT_EQ(east.Exit, 0) << east.Out << east.Err;
    LoggedSim second;
    ASSERT_TRUE(second.Start("CLIDU2"));
    const CliRun west =
        RunCli({"--port", second.Port(), "--job", job, "--no-log", "--station", "west", "download"},
               station("west"));
    EXPECT_NE(west.Exit, 0);
    EXPECT_NE((west.Out + west.Err).find("station east"), std::string::npos)
        << west.Out << west.Err;
    sim::SettingsRecord none;
    EXPECT_FALSE(LoggedSettings(second.Log, &none))
        << "the refused download reached the programmer";
    // The same station may download again.
    EXPECT_EQ(
        RunCli({"--port", first.Port(), "--job", job, "--no-log", "--station", "east", "download"},
               station("east"))
            .Exit,
        0);
}

// A programmer counting its own numbers moves on with the parts it made, not with the job's
// reservations: after a failed part the next record names the number the programmer writes
// next, in a later run as well as in the one that downloaded.
TEST(CliRecords, ProgrammerSideRecordsFollowTheProgrammersOwnCount) {
    QTemporaryDir dir;
    const std::string job = dir.filePath(QStringLiteral("line.kjob")).toStdString();
    ASSERT_EQ(RunCli({"--chip", kChip, "--file", Sample(), "--sn-start", "700", "--sn-gain", "5",
                      "save-job", job})
                  .Exit,
              0);
    const std::string logs = dir.filePath(QStringLiteral("logs")).toStdString();
    LoggedSim sim;
    // The second part's lock step fails.
    ASSERT_TRUE(sim.Start("CLIPC", {"--status", "16@lock:2"}));
    const std::vector<std::string> base = {"--port", sim.Port(), "--job", job, "--log-dir", logs};
    ASSERT_EQ(RunCli(Join(base, {"download"})).Exit, 0);
    const int exits[] = {0, 1, 0, 0};
    for (const int expected : exits) EXPECT_EQ(RunCli(Join(base, {"auto"})).Exit, expected);
    std::vector<std::string> serials;
    std::vector<std::string> counted;
    for (const auto& r : LogRecords(QString::fromStdString(logs))) {
        if (r[kCommand] != "auto") continue;
        serials.push_back(r[kSerial]);
        counted.push_back(r[kCounted]);
    }
    EXPECT_EQ(serials, (std::vector<std::string>{"700", "705", "705", "710"}));
    EXPECT_EQ(counted, (std::vector<std::string>{"1", "0", "1", "1"}));
    production::JobFile after;
    production::JobFileProblem problem;
    ASSERT_TRUE(production::ReadJobFile(QString::fromStdString(job), &after, &problem));
    ASSERT_EQ(after.Serial.Counting.size(), 1u);
    EXPECT_EQ(after.Serial.Counting.begin()->second.Next, 715u);
    EXPECT_EQ(after.Serial.PartsProgrammed, 3u);
    // The job's own next number stays ahead of every number a programmer may have written.
    EXPECT_GE(after.Serial.NextSerial, 715u);
}

}  // namespace
}  // namespace kelvor::testing::cli
