// Job files through the command line: save-job writes the job its options describe, --job
// drives the programmer with the job's settings, options given as well override it, bad job
// files and changed object files are refused before anything is sent, and every finished
// operation leaves one production log record.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QSysInfo>

#include "cli/cli_support.h"
#include "e2e/ops_support.h"
#include "production/JobFile.h"

namespace kelvor::testing::cli {
namespace {

// save-job with the sample (or file) and the given options; the job's path.
std::string SaveJob(const QTemporaryDir& dir, const std::vector<std::string>& options,
                    const std::string& file = Sample(), const char* name = "line.kjob") {
    // The caller's options stand between the object file and the command, so the line reads
    // --chip, --file, options, save-job, path. The checks do not stop the test, so a failed save
    // still returns the path and later reads of it fail as well.
    const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
    const CliRun run =
        RunCli(Join(Join({"--chip", kChip, "--file", file}, options), {"save-job", path}));
    EXPECT_EQ(run.Exit, 0) << run.Out << run.Err;
    EXPECT_TRUE(run.Has("> Job saved: " + path)) << run.Out;
    return path;
}

// Content that is not a JSON object comes back as an empty object, not as an error.
QJsonObject ReadJson(const std::string& path) {
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(f.readAll()).object();
}

// The assertions leave this function alone; a test that calls it goes on after a failure.
void WriteBytes(const std::string& path, const QByteArray& bytes) {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

void WriteJson(const std::string& path, const QJsonObject& o) {
    WriteBytes(path, QJsonDocument(o).toJson());
}

// Sets (or with an undefined value removes) a dotted field of a JSON object.
void SetField(QJsonObject& o, const QString& dotted, const QJsonValue& value) {
    // Splits at the first dot and recurses on the rest: "options.serial.start" goes into
    // "options", then "serial", and there sets "start".
    const qsizetype dot = dotted.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        // Undefined is what removes a key. A JSON null, which is what a default-made QJsonValue()
        // holds, is inserted like other values.
        if (value.isUndefined()) {
            o.remove(dotted);
        } else {
            o.insert(dotted, value);
        }
        return;
    }
    // toObject() returns a copy, so the changed inner object has to be put back below or the
    // change is lost. A missing inner object starts out empty and is thereby created.
    QJsonObject inner = o.value(dotted.left(dot)).toObject();
    SetField(inner, dotted.mid(dot + 1), value);
    o.insert(dotted.left(dot), inner);
}

TEST(CliJob, SaveJobKeepsNoLock) {
    QTemporaryDir dir;
    const std::string path = SaveJob(dir, {"--no-lock"});
    production::JobFile job;
    production::JobFileProblem problem;
    // Read back with the production reader, so the test covers what a later --job run will see and
    // not just the JSON text.
    ASSERT_TRUE(production::ReadJobFile(QString::fromStdString(path), &job, &problem))
        << production::DescribeProblem(path, problem);
    EXPECT_FALSE(job.Options.EnSecuChkBox);
}

TEST(CliJob, SaveJobWritesWhatTheOptionsDescribe) {
    QTemporaryDir dir;
    const std::string path = SaveJob(dir, kJobOptions);
    production::JobFile job;
    production::JobFileProblem problem;
    ASSERT_TRUE(production::ReadJobFile(QString::fromStdString(path), &job, &problem))
        << production::DescribeProblem(path, problem);
    EXPECT_EQ(job.Chip, kChip);
    EXPECT_EQ(job.Object.Path, Sample());
    // The stamp is taken again from the sample itself and must equal the size and time the job
    // recorded; these are what a later run compares to notice a changed file.
    production::ObjectFileStamp now;
    ASSERT_TRUE(production::StampObjectFile(QString::fromStdString(Sample()), &now));
    EXPECT_EQ(job.Object.Size, now.Size);
    EXPECT_EQ(job.Object.Modified, now.Modified);
    EXPECT_NE(job.Object.Crc, 0);
    const job::OptionState& o = job.Options;
    EXPECT_EQ(o.InterfaceIndex, job::kInterfaceC2);
    EXPECT_EQ(o.VoltageIndex, job::kVoltage50);
    EXPECT_TRUE(o.EnSecuChkBox);  // a lock byte is given, so the lock stays on
    EXPECT_TRUE(o.CheckBoxSN);
    // The options keep the text as it was typed, "$1234" with its sign, while the series further
    // down holds the number read from it, 0x1234.
    EXPECT_EQ(o.SNEdit, "$1234");
    EXPECT_EQ(o.GainEdit, "2");
    EXPECT_EQ(o.AddrEdit, "0xFFF0");
    EXPECT_TRUE(o.ChkBoxSnOrd);
    EXPECT_FALSE(o.ChkBoxPCSN);
    EXPECT_TRUE(o.CheckBoxCtrl);
    EXPECT_EQ(o.SpinEditNum, "100");
    EXPECT_EQ(o.SpinEditPow, "200");
    EXPECT_TRUE(o.ChkBoxAuto);
    EXPECT_EQ(o.SpinEditIn, "600");
    EXPECT_EQ(o.SpinEditOut, "900");
    EXPECT_EQ(job.Serial.NextSerial, 0x1234u);  // the typed start
    // A job just saved has counted no part yet.
    EXPECT_EQ(job.Serial.PartsProgrammed, 0u);
}

TEST(CliJob, TheJobSendsTheSameSettingsAsItsOptions) {
    QTemporaryDir dir;
    const std::string path = SaveJob(dir, kJobOptions);
    // Each simulator announces itself in a runtime folder of its own, set when it is made.
    LoggedSim direct;
    ASSERT_TRUE(direct.Start("CLIJ1"));
    // The first run gives all settings as options, the second gives the job alone. Both use
    // download, so each log holds one set of settings to compare.
    ASSERT_EQ(RunCli(Join({"--port", direct.Port(), "--chip", kChip, "--file", Sample()},
                          Join(kJobOptions, {"download"})))
                  .Exit,
              0);
    LoggedSim fromJob;
    ASSERT_TRUE(fromJob.Start("CLIJ2"));
    const CliRun run = RunCli({"--port", fromJob.Port(), "--job", path, "download"});
    ASSERT_EQ(run.Exit, 0) << run.Out << run.Err;
    sim::SettingsRecord a;
    sim::SettingsRecord b;
    std::string frameA;
    std::string frameB;
    // Yields both the decoded settings and the raw frame; the frames are compared whole and the
    // decoded fields show that the values are the intended ones, not merely equal.
    ASSERT_TRUE(LoggedSettings(direct.Log, &a, &frameA));
    ASSERT_TRUE(LoggedSettings(fromJob.Log, &b, &frameB));
    // Byte for byte: the job holds every setting the options gave.
    EXPECT_EQ(frameA, frameB);
    EXPECT_EQ(b.SNValue, 0x1234u);
    EXPECT_EQ(b.SNGain, 2);
    // The programmer's unit is 10 ms: the option's 200 ms is sent as 20.
    EXPECT_EQ(b.Common.PowerOnTime, 20);
    EXPECT_EQ(b.QuantityLimit, 100);
    // Bit 0 selects 5 V and bit 2 the byte order, so both must be set: 0x01 + 0x04 = 0x05.
    EXPECT_EQ(b.Common.TargetFlags & 0x05, 0x05);  // 5 V, big-endian serial number
}

// A job round trip for every family class: the run from the saved job sends the programmer
// exactly the frames the run from the same options does.
struct FamilyCase {
    const char* Chip;
    // Chooses the image: an NBF file with two lengths when true, a plain binary of 3000 bytes when
    // false.
    bool Nbf;
};

class CliJobFamily : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(CliJobFamily, TheJobRunSendsTheSameFramesAsTheOptionsRun) {
    const FamilyCase& c = GetParam();
    QTemporaryDir dir;
    const std::string file = c.Nbf ? e2e::WriteNbf(dir, "image.nbf", {3000, 700})
                                   : e2e::WriteBinary(dir, "image.bin", 3000);
    // Given when saving and in the run from options, but not in the run from the job, which can
    // get them from the job file alone.
    const std::vector<std::string> options = {"--power-on-ms", "250", "--quantity", "9"};
    const std::string job = dir.filePath(QStringLiteral("line.kjob")).toStdString();
    const CliRun saved =
        RunCli(Join(Join({"--chip", c.Chip, "--file", file}, options), {"save-job", job}));
    ASSERT_EQ(saved.Exit, 0) << saved.Err;
    std::vector<std::string> frames[2];
    // Turn 0 runs from the options and turn 1 from the job. Each turn has a simulator of its own,
    // so the second run meets a blank chip just as the first did and is not refused for old
    // content.
    for (int fromJob = 0; fromJob < 2; ++fromJob) {
        LoggedSim sim;
        ASSERT_TRUE(sim.Start("CLIJF"));
        const std::vector<std::string> args =
            fromJob ? std::vector<std::string>{"--port", sim.Port(), "--job", job, "program"}
                    : Join(Join({"--port", sim.Port(), "--chip", c.Chip, "--file", file}, options),
                           {"program"});
        const CliRun run = RunCli(args);
        ASSERT_EQ(run.Exit, 0) << run.Out << run.Err;
        frames[fromJob] = LoggedFrames(sim.Log);
    }
    // Two empty logs would be equal too, so the comparison below needs this lower bound.
    EXPECT_GE(frames[0].size(), 2u);  // the identify request and at least one block
    EXPECT_EQ(frames[0], frames[1]);
}

INSTANTIATE_TEST_SUITE_P(Families, CliJobFamily,
                         ::testing::Values(FamilyCase{"C8051F340-GQ", false},
                                           FamilyCase{"Si1000xx", false},
                                           FamilyCase{"CPT112S-A02-GM", false},
                                           FamilyCase{"Si4010xx", true},
                                           FamilyCase{"SiM3U167-B-Gx", false}),
                         [](const auto& row) {
                             // GoogleTest accepts letters, digits and underscores in a test name,
                             // so "C8051F340-GQ" becomes "C8051F340_GQ".
                             std::string name = row.param.Chip;
                             // The cast below is needed because isalnum is undefined for a
                             // negative char.
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(CliJob, OptionsGivenAsWellOverrideTheJobAndLeaveItsOptionsAlone) {
    QTemporaryDir dir;
    const std::string path = SaveJob(dir, kJobOptions);
    // Taken before the run, because the run writes the job file again to move its series on.
    const QByteArray before = [&] {
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }();
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIJ3"));
    // Three of the job's settings are overridden; the remaining ones must still reach the
    // programmer from the file.
    const CliRun run = RunCli({"--port", sim.Port(), "--job", path, "--voltage", "3.3",
                               "--sn-start", "0x5000", "--quantity", "7", "download"});
    ASSERT_EQ(run.Exit, 0) << run.Out << run.Err;
    sim::SettingsRecord s;
    ASSERT_TRUE(LoggedSettings(sim.Log, &s));
    // Bit 0 clear is 3.3 V; the job on its own would have set it.
    EXPECT_EQ(s.Common.TargetFlags & 0x01, 0x00);  // 3.3 V from the command line
    EXPECT_EQ(s.SNValue, 0x5000u);
    EXPECT_EQ(s.QuantityLimit, 7);
    // What the command line did not name comes from the job.
    EXPECT_EQ(s.SNGain, 2);
    EXPECT_EQ(s.SNAddress, 0xFFF0u);
    EXPECT_EQ(s.Common.PowerOnTime, 20);
    EXPECT_EQ(s.Common.InStableTime, 20);
    EXPECT_EQ(s.Common.LockByte1, 0x5A);
    // The job keeps its own options; only its series moved on past the block the programmer
    // counts (7 parts of gain 2 from the start given).
    production::JobFile was;
    production::JobFile now;
    production::JobFileProblem problem;
    // The old state is parsed from the bytes kept above, the new one is read from the file on
    // disk.
    ASSERT_TRUE(production::ParseJobFile(before, dir.path(), &was, &problem));
    ASSERT_TRUE(production::ReadJobFile(QString::fromStdString(path), &now, &problem));
    // 7 parts times gain 2 is 14, so the next number is 0x500E. The whole block is set aside at
    // download, because the programmer numbers these parts without the computer.
    EXPECT_EQ(now.Serial.NextSerial, 0x5000u + 7u * 2u);
    // The start text belongs to the series and may have moved with it, so it is made equal before
    // the options are compared as a whole.
    now.Options.SNEdit = was.Options.SNEdit;
    EXPECT_EQ(now.Options, was.Options);
    EXPECT_EQ(now.Chip, was.Chip);
    EXPECT_EQ(now.Object, was.Object);
    // A download programs no part, so the count stays although the next number moved.
    EXPECT_EQ(now.Serial.PartsProgrammed, was.Serial.PartsProgrammed);
}

TEST(CliJob, AnotherObjectFileOrChipOverridesTheJobs) {
    QTemporaryDir dir;
    // A job whose own file is gone: --file names the one to use instead.
    const std::string copy = dir.filePath(QStringLiteral("copy.hex")).toStdString();
    ASSERT_TRUE(QFile::copy(QString::fromStdString(Sample()), QString::fromStdString(copy)));
    // The order matters: save-job needs the copy to exist, and it is removed afterwards so that
    // the job points to nothing.
    const std::string path = SaveJob(dir, {"--power-on-ms", "300"}, copy);
    ASSERT_TRUE(QFile::remove(QString::fromStdString(copy)));
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIJ4"));
    // Without --file the missing object file is a refusal, and the empty log below shows that it
    // came before the first request.
    EXPECT_EQ(RunCli({"--port", sim.Port(), "--job", path, "download"}).Exit, 2);
    EXPECT_TRUE(LoggedFrames(sim.Log).empty());
    const CliRun run =
        RunCli({"--port", sim.Port(), "--job", path, "--file", Sample(), "download"});
    ASSERT_EQ(run.Exit, 0) << run.Out << run.Err;
    // The job's stamp describes its own file, so a file named on the command line is not compared
    // with it.
    EXPECT_FALSE(run.Has("changed since the job was saved")) << run.Out;
    sim::SettingsRecord s;
    ASSERT_TRUE(LoggedSettings(sim.Log, &s));
    // 300 ms in units of 10 ms is 30, a value that can have come from the job alone since the
    // command line gives no time.
    EXPECT_EQ(s.Common.PowerOnTime, 30);  // the job's options still apply
    // --chip is looked up in the catalog as without a job.
    const CliRun chip = RunCli({"--port", sim.Port(), "--job", path, "--file", Sample(), "--chip",
                                "C8051F999", "download"});
    // The unknown name is refused even though the job holds a valid chip to fall back on.
    EXPECT_EQ(chip.Exit, 2);
    EXPECT_NE(chip.Err.find("unknown chip \"C8051F999\""), std::string::npos) << chip.Err;
}

// A bad job file of every kind: exit 2, the message names the field, nothing sent.
struct BadJob {
    const char* Name;
    // Gets the path and the parsed content of a good job. It must leave the bad state on disk,
    // since the runs read the file and not the object passed in.
    std::function<void(const std::string& path, QJsonObject& job)> Spoil;
    const char* Message;  // a part of the message on standard error
};

class CliBadJob : public ::testing::TestWithParam<BadJob> {};

TEST_P(CliBadJob, RefusedWithExitTwoTheFieldNamedAndNothingSent) {
    QTemporaryDir dir;
    const std::string path = SaveJob(dir, {"--sn-start", "0x100", "--sn-online"});
    // Parsed while the file is still good, so that a row can change one field and keep the rest
    // valid.
    QJsonObject job = ReadJson(path);
    GetParam().Spoil(path, job);
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIJB"));
    // list programs nothing, yet it must refuse too: the job is checked whatever the command is.
    for (const char* command : {"auto", "program", "list"}) {
        const CliRun run = RunCli({"--port", sim.Port(), "--job", path, command});
        EXPECT_EQ(run.Exit, 2) << command << run.Out << run.Err;
        EXPECT_NE(run.Err.find(GetParam().Message), std::string::npos) << run.Err;
    }
    // One check after the loop covers all three commands, as they share this simulator's log.
    EXPECT_TRUE(LoggedFrames(sim.Log).empty());
    // save-job from a bad job writes nothing either.
    const std::string other = dir.filePath(QStringLiteral("other.kjob")).toStdString();
    // This time the bad job is the source of the options, and the refusal must come before the
    // output file is created.
    EXPECT_EQ(RunCli({"--job", path, "save-job", other}).Exit, 2);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(other)));
}

// Changes one field and writes the whole job back, so the rest of the file stays valid and the
// message can be about this field alone.
void Field(QJsonObject& job, const std::string& path, const char* field, const QJsonValue& v) {
    SetField(job, QString::fromLatin1(field), v);
    WriteJson(path, job);
}

// The first rows replace the whole content and most others change a single field. Each message is
// a fragment to be found in standard error; some stop after the field's name and so leave the
// wording of the reason open. The names become test names and have to be unique.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CliBadJob,
    ::testing::Values(
        BadJob{"NotJson",
               [](const std::string& p, QJsonObject&) { WriteBytes(p, "{ \"format\": "); },
               "is not a job file"},
        BadJob{"Empty", [](const std::string& p, QJsonObject&) { WriteBytes(p, ""); },
               "is not a job file"},
        BadJob{"JsonArray", [](const std::string& p, QJsonObject&) { WriteBytes(p, "[1, 2]"); },
               "is not a job file"},
        BadJob{"WrongFormat",
               [](const std::string& p, QJsonObject& j) { Field(j, p, "format", "other-job"); },
               "field \"format\" is not \"kelvor840gpx-job\""},
        BadJob{"NewerVersion",
               [](const std::string& p, QJsonObject& j) { Field(j, p, "version", 2); },
               "has version 2"},
        BadJob{"UnknownChip",
               [](const std::string& p, QJsonObject& j) { Field(j, p, "chip", "C8051F999"); },
               "field \"chip\": \"C8051F999\""},
        BadJob{"MissingChip",
               [](const std::string& p, QJsonObject& j) { Field(j, p, "chip", QJsonValue()); },
               "field \"chip\" is missing"},
        BadJob{"MissingOption",
               [](const std::string& p, QJsonObject& j) {
                   Field(j, p, "options.powerOnMs", QJsonValue());
               },
               "field \"options.powerOnMs\" is missing"},
        BadJob{"WrongKind",
               [](const std::string& p, QJsonObject& j) {
                   // A string in this field is refused rather than read as a yes.
                   Field(j, p, "options.lockAfterVerify", "yes");
               },
               "field \"options.lockAfterVerify\""},
        BadJob{
            "PowerOnOutOfRange",
            [](const std::string& p, QJsonObject& j) { Field(j, p, "options.powerOnMs", "5000"); },
            "field \"options.powerOnMs\" has a bad value"},
        BadJob{"SerialNotAnInteger",
               [](const std::string& p, QJsonObject& j) {
                   // Starts with digits but is not a whole number; it must be refused and not cut
                   // down to 12.
                   Field(j, p, "options.serial.start", "12z");
               },
               "field \"options.serial.start\" has a bad value"},
        BadJob{"BadVoltage",
               [](const std::string& p, QJsonObject& j) { Field(j, p, "options.voltage", "12"); },
               "field \"options.voltage\" has a bad value"},
        BadJob{
            "BadLockCells",
            [](const std::string& p, QJsonObject& j) { Field(j, p, "options.readLock", "1111"); },
            "field \"options.readLock\""},
        BadJob{"NextSerialOutOfRange",
               [](const std::string& p, QJsonObject& j) {
                   // 2 to the power of 32, one more than the largest unsigned 32-bit number,
                   // 4294967295. It must be refused and not wrap round to 0.
                   Field(j, p, "serialization.nextSerial", 4294967296.0);
               },
               "field \"serialization.nextSerial\""},
        BadJob{"MissingObjectSums",
               [](const std::string& p, QJsonObject& j) {
                   Field(j, p, "objectFile.crc", QJsonValue());
               },
               "field \"objectFile.crc\" is missing"},
        BadJob{"AFolderInsteadOfAFile",
               [](const std::string& p, QJsonObject&) {
                   // The file has to go first, because a folder cannot be made under a name that
                   // is taken.
                   QFile::remove(QString::fromStdString(p));
                   QDir().mkdir(QString::fromStdString(p));
               },
               "Cannot read job file"},
        BadJob{"ObjectFileMissing",
               [](const std::string& p, QJsonObject& j) {
                   // The job itself is well formed here; what fails is the file it points to, so
                   // the message names that path.
                   Field(j, p, "objectFile.path", "/nonexistent/image.hex");
               },
               "cannot use the object file /nonexistent/image.hex"}),
    [](const ::testing::TestParamInfo<BadJob>& row) { return std::string(row.param.Name); });

// The job's object file, a copy that the test may change.
struct ChangedFileFixture {
    QTemporaryDir dir;
    std::string object;
    std::string job;
    // The modification time the object file had when the job was saved; tests set the file later
    // than this or back to it.
    QDateTime saved;
    ChangedFileFixture() {
        object = dir.filePath(QStringLiteral("image.hex")).toStdString();
        EXPECT_TRUE(QFile::copy(QString::fromStdString(Sample()), QString::fromStdString(object)));
        // An hour in the past, so that a test can move the time forward by a minute and still not
        // reach the present.
        saved = QDateTime::currentDateTimeUtc().addSecs(-3600);
        // Must come before SaveJob, which records the file's time in the job. The other way round
        // each test would start with a changed file.
        SetTime(saved);
        job = SaveJob(dir, {}, object);
    }
    void SetTime(const QDateTime& t) const {
        QFile f(QString::fromStdString(object));
        // The file must be open for its time to be set. ReadWrite keeps the content, where opening
        // for writing alone would empty it.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
    }
};

TEST(CliJobChangedFile, ANewerFileIsRefusedUnlessAccepted) {
    ChangedFileFixture f;
    // Only the time moves, by 60 seconds; the content is still the same, and that alone must be
    // enough to refuse.
    f.SetTime(f.saved.addSecs(60));
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIJC1"));
    const CliRun refused = RunCli({"--port", sim.Port(), "--job", f.job, "auto"});
    EXPECT_EQ(refused.Exit, 2);
    EXPECT_NE(refused.Err.find("the object file image.hex changed since the job was saved"),
              std::string::npos)
        << refused.Err;
    EXPECT_NE(refused.Err.find("--accept-changed-file"), std::string::npos);
    EXPECT_TRUE(refused.Has("(its size or time differ)")) << refused.Out;
    // The refusal comes before the first request, so the chip is untouched and the accepted run
    // below starts from a blank one.
    EXPECT_TRUE(LoggedFrames(sim.Log).empty());

    const CliRun accepted =
        RunCli({"--port", sim.Port(), "--job", f.job, "--accept-changed-file", "auto"});
    EXPECT_EQ(accepted.Exit, 0) << accepted.Out << accepted.Err;
    EXPECT_TRUE(
        accepted.Has("> The object file image.hex is used as it is now "
                     "(--accept-changed-file)."))
        << accepted.Out;
    // The lock is auto's last step on the chip, so this line shows that the accepted job ran to
    // its end.
    EXPECT_TRUE(accepted.Has("Write Security Lock Byte Success!"));
}

TEST(CliJobChangedFile, NewContentOfTheSameSizeAndTimeIsRefusedByItsChecksums) {
    ChangedFileFixture f;
    // Two data bytes of the first record swapped: the record's own checksum still holds.
    std::string text;
    {
        std::ifstream in(f.object, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    // An Intel HEX record opens with a colon, two digits of length, four of address and two of
    // type, so its data starts 9 characters after the colon.
    const size_t data = text.find(':') + 9;
    // Swapping two equal bytes would change nothing, and the test would then run with an unchanged
    // file.
    ASSERT_NE(text.substr(data, 2), text.substr(data + 2, 2)) << "the sample's bytes differ";
    // Exchanges two digits with the next two, for example "AB12" becomes "12AB". The record's
    // checksum is a sum, so the order of its bytes does not affect it, and the file keeps its
    // length.
    std::swap_ranges(text.begin() + static_cast<std::ptrdiff_t>(data),
                     text.begin() + static_cast<std::ptrdiff_t>(data + 2),
                     text.begin() + static_cast<std::ptrdiff_t>(data + 2));
    // The stream is a temporary, closed at the end of this statement. The data is therefore on
    // disk before the time is set; a later flush would move the time again.
    std::ofstream(f.object, std::ios::binary | std::ios::trunc) << text;
    // Puts the recorded time back. Size and time now match the job, which leaves the checksums to
    // tell the difference.
    f.SetTime(f.saved);
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIJC2"));
    const CliRun refused = RunCli({"--port", sim.Port(), "--job", f.job, "program"});
    EXPECT_EQ(refused.Exit, 2) << refused.Out;
    EXPECT_TRUE(refused.Has("(its checksums differ)")) << refused.Out;
    EXPECT_TRUE(LoggedFrames(sim.Log).empty());
    // Accepting the file covers a difference in checksums as well as one in size or time.
    EXPECT_EQ(
        RunCli({"--port", sim.Port(), "--job", f.job, "--accept-changed-file", "program"}).Exit, 0);
}

// The counterpart of the two tests above: without it, a check that refused every job would pass
// them.
TEST(CliJobChangedFile, AnUnchangedFileIsNotAskedAbout) {
    ChangedFileFixture f;
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIJC3"));
    const CliRun run = RunCli({"--port", sim.Port(), "--job", f.job, "blank"});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_FALSE(run.Has("changed since the job was saved")) << run.Out;
}

// One log record per result code, as the command line ends each channel.
struct LogCase {
    const char* Name;
    // Options for the simulator that bring about the result, such as a status to answer at a given
    // step.
    std::vector<std::string> SimArgs;
    const char* Command;
    const char* Code;
    // The count as text, "1" or "0", since it is compared with the log's column as written.
    const char* Counted;
};

class CliLogRecord : public ::testing::TestWithParam<LogCase> {};

TEST_P(CliLogRecord, OneRecordWithTheResultShown) {
    const LogCase& c = GetParam();
    QTemporaryDir dir;
    // Saved without options, so there is no serial number and the serial column below must be
    // empty.
    const std::string job = SaveJob(dir, {});
    const QString logs = dir.filePath(QStringLiteral("logs"));
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIJL", c.SimArgs));
    const CliRun run = RunCli(
        {"--json", "--port", sim.Port(), "--job", job, "--log-dir", logs.toStdString(), c.Command});
    const auto results = run.EventsOf("result");
    ASSERT_EQ(results.size(), 1u) << run.Out;
    const auto records = LogRecords(logs);
    ASSERT_EQ(records.size(), 1u);
    const auto& r = records[0];
    // Checked before the columns are read by index, as a short record would be read past its end.
    ASSERT_EQ(r.size(), kColumns);
    EXPECT_EQ(r[kCommand], c.Command);
    EXPECT_EQ(r[kCode], c.Code);
    EXPECT_EQ(r[kCounted], c.Counted);
    // The log holds the same words as the result event, so an operator's screen and the record
    // cannot disagree.
    EXPECT_EQ(r[kResult], results[0].value(QStringLiteral("text")).toString().toStdString());
    EXPECT_EQ(r[kEdition], "en");
    EXPECT_EQ(r[kChannel], "1");
    EXPECT_EQ(r[kPort], sim.Port());
    EXPECT_EQ(r[kIdentity], "Kelvor840GPX V4.0");
    EXPECT_EQ(r[kChipColumn], kChip);
    EXPECT_EQ(r[kObjectFile], "demo_c8051f340.hex");
    EXPECT_EQ(r[kCrc].size(), 4u);
    EXPECT_EQ(r[kJobFile], job);
    EXPECT_EQ(r[kSerial], "");
    EXPECT_EQ(r[kStation], QSysInfo::machineHostName().toStdString());
    EXPECT_FALSE(r[kOperator].empty());
    EXPECT_EQ(r[kSeries].size(), 16u) << r[kSeries];
    // One rule for every count: the result, the record and the job agree.
    const auto done = run.EventsOf("done");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(std::to_string(done[0].value(QStringLiteral("programmed")).toInt()), c.Counted);
    // The job is read again after the run, because the run updates the count in the file.
    production::JobFile after;
    production::JobFileProblem problem;
    ASSERT_TRUE(production::ReadJobFile(QString::fromStdString(job), &after, &problem));
    EXPECT_EQ(std::to_string(after.Serial.PartsProgrammed), c.Counted);
    // The series id ties the record to the job: both must hold the same one.
    EXPECT_EQ(after.Serial.SeriesId, r[kSeries]);
    const QDateTime at = QDateTime::fromString(QString::fromStdString(r[kTime]), Qt::ISODateWithMs);
    EXPECT_TRUE(at.isValid()) << r[kTime];
    // A time written without a zone would parse as local time, and this check would then fail.
    EXPECT_NE(at.timeSpec(), Qt::LocalTime) << r[kTime];  // written with its zone
    // A wide margin of a minute either way, enough to show that the time is that of this run.
    EXPECT_LE(std::abs(at.secsTo(QDateTime::currentDateTime())), 60);
}

// Where a row gives the simulator a status, the same number must come back as the code: "5@erase"
// is logged as 5. The rows with a chip that is not blank get their code from what the command
// finds, 21 for blank and 4 for program. Only auto and program that succeed count a part.
INSTANTIATE_TEST_SUITE_P(
    Results, CliLogRecord,
    ::testing::Values(
        LogCase{"AutoSuccess", {}, "auto", "0", "1"},
        LogCase{"ProgramSuccess", {}, "program", "0", "1"},
        LogCase{"BlankNotBlank", {"--chip", "not-blank"}, "blank", "21", "0"},
        LogCase{"EraseRefused", {"--status", "5@erase"}, "erase", "5", "0"},
        LogCase{"ProgramNoResponse", {"--status", "2@program"}, "program", "2", "0"},
        LogCase{"ProgramOverOldContent", {"--chip", "not-blank"}, "program", "4", "0"},
        LogCase{"AutoLockRefused", {"--status", "16@lock"}, "auto", "16", "0"},
        LogCase{"DownloadChecksum", {"--status", "52@settings"}, "download", "52", "0"}),
    [](const ::testing::TestParamInfo<LogCase>& row) { return std::string(row.param.Name); });

TEST(CliLog, WithoutLogDirTheRecordsGoToTheLocalDataFolder) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIJL2"));
    // Other runs without --log-dir may have left records in this folder, so the test compares the
    // number before and after instead of expecting one.
    const size_t before = LogRecords(DefaultLogFolder()).size();
    ASSERT_EQ(RunCli({"--port", sim.Port(), "--chip", kChip, "--file", Sample(), "blank"}).Exit, 0);
    const auto records = LogRecords(DefaultLogFolder());
    ASSERT_EQ(records.size(), before + 1);
    // New records are added at the end, so the last one belongs to this run.
    EXPECT_EQ(records.back()[kCommand], "blank");
    EXPECT_EQ(records.back()[kJobFile], "");  // no job
}

// A line that must trace every part programs none it cannot trace: a log that cannot be
// written is refused before the first request, whatever stands in its way.
struct UnwritableLog {
    const char* Name;
    // Makes the obstacle in dir; returns the --log-dir to give.
    std::string (*Plant)(const QTemporaryDir& dir);
};

// The log has one file a day, named production-YYYY-MM-DD.csv after the local date. An obstacle
// must have exactly this name to stand in the way.
std::string TodaysFile(const std::string& folder) {
    return folder + "/production-" + QDate::currentDate().toString(Qt::ISODate).toStdString() +
           ".csv";
}

class CliUnwritableLog : public ::testing::TestWithParam<UnwritableLog> {};

TEST_P(CliUnwritableLog, NoPartIsProgrammedWithoutItsRecord) {
    QTemporaryDir dir;
    const std::string logs = GetParam().Plant(dir);
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIJL3"));
    // Shared by both runs, so the second one meets the same obstacle and differs by --no-log
    // alone.
    const std::vector<std::string> base = {"--port", sim.Port(), "--chip",    kChip,
                                           "--file", Sample(),   "--log-dir", logs};
    const CliRun run = RunCli(Join(base, {"program"}));
    EXPECT_EQ(run.Exit, 2) << run.Out << run.Err;
    EXPECT_NE(run.Err.find("cannot be written"), std::string::npos) << run.Err;
    EXPECT_TRUE(LoggedFrames(sim.Log).empty()) << "a request went out";
    // Bench use: no record at all, and the output says so.
    const CliRun bench = RunCli(Join(base, {"--no-log", "program"}));
    // Succeeds with the obstacle still in place, which shows that --no-log leaves the log folder
    // out of it.
    EXPECT_EQ(bench.Exit, 0) << bench.Out << bench.Err;
    EXPECT_TRUE(bench.Has("--no-log")) << bench.Out;
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, CliUnwritableLog,
    ::testing::Values(UnwritableLog{"FolderIsAFile",
                                    [](const QTemporaryDir& dir) {
                                        // The log folder would lie below a regular file, so it
                                        // cannot be created.
                                        const std::string blocker =
                                            dir.filePath("file").toStdString();
                                        std::ofstream(blocker) << "x";
                                        return blocker + "/logs";
                                    }},
                      UnwritableLog{"PlantedLink",
                                    [](const QTemporaryDir& dir) {
                                        const std::string logs = dir.filePath("logs").toStdString();
                                        QDir().mkpath(QString::fromStdString(logs));
                                        const std::string target =
                                            dir.filePath("elsewhere").toStdString();
                                        // The link's target exists and can be written, so an
                                        // ordinary open would follow the link and succeed. The
                                        // refusal has to come from noticing the link itself.
                                        std::ofstream(target) << "x";
                                        EXPECT_EQ(
                                            ::symlink(target.c_str(), TodaysFile(logs).c_str()), 0);
                                        return logs;
                                    }},
                      UnwritableLog{"Fifo",
                                    [](const QTemporaryDir& dir) {
                                        const std::string logs = dir.filePath("logs").toStdString();
                                        QDir().mkpath(QString::fromStdString(logs));
                                        // Opening a FIFO for writing normally blocks until someone
                                        // reads from it, so the program has to recognise it and
                                        // refuse; a run that just opened it would hang.
                                        EXPECT_EQ(::mkfifo(TodaysFile(logs).c_str(), 0644), 0);
                                        return logs;
                                    }}),
    [](const auto& row) { return std::string(row.param.Name); });

// The result event names the serial number a part received.
TEST(CliJob, OnlineSerialNumbersGoOnFromRunToRunAndAreReported) {
    QTemporaryDir dir;
    const std::string job = SaveJob(
        dir, {"--sn-start", "1000", "--sn-gain", "3", "--sn-address", "0x0FF0", "--sn-online"});
    const QString logs = dir.filePath(QStringLiteral("logs"));
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIJS1"));
    std::vector<int64_t> reported;
    // The simulator stays the same for all three rounds, so its chip is erased before each
    // program; otherwise the second round would fail on old content. The erase must not use up a
    // serial number.
    for (int run = 0; run < 3; ++run) {
        ASSERT_EQ(
            RunCli({"--port", sim.Port(), "--job", job, "--log-dir", logs.toStdString(), "erase"})
                .Exit,
            0);
        const CliRun program = RunCli({"--json", "--port", sim.Port(), "--job", job, "--log-dir",
                                       logs.toStdString(), "program"});
        ASSERT_EQ(program.Exit, 0) << program.Out;
        const auto results = program.EventsOf("result");
        ASSERT_EQ(results.size(), 1u);
        // A missing serial shows up as -1 in the comparison below.
        reported.push_back(results[0].value(QStringLiteral("serial")).toInteger(-1));
    }
    // Each part moves the series on by the gain of 3. No run is given a start, so every number
    // after the first comes from what the run before it left in the job file.
    EXPECT_EQ(reported, (std::vector<int64_t>{1000, 1003, 1006}));
    production::JobFile after;
    production::JobFileProblem problem;
    ASSERT_TRUE(production::ReadJobFile(QString::fromStdString(job), &after, &problem));
    // 1000 + 3 * 3 = 1009, the number the next part will get.
    EXPECT_EQ(after.Serial.NextSerial, 1009u);
    std::vector<std::string> logged;
    // The log also holds the records of the erase runs, which are passed over here.
    for (const auto& r : LogRecords(logs)) {
        if (r[kCommand] == "program") logged.push_back(r[kSerial]);
    }
    EXPECT_EQ(logged, (std::vector<std::string>{"1000", "1003", "1006"}));
}

// Programmer-side S/N: Download gives the programmer the start, and it numbers the parts it
// makes from there; the job goes on by the gain for every part counted, so a later run
// (or a later Download) starts after them.
TEST(CliJob, ProgrammerSideSerialNumbersGoOnByThePartsCounted) {
    QTemporaryDir dir;
    // Without --sn-online, the programmer does the numbering in this test.
    const std::string job = SaveJob(dir, {"--sn-start", "700", "--sn-gain", "5"});
    const QString logs = dir.filePath(QStringLiteral("logs"));
    // Every run uses the same job and log folder, so the series carries over between simulators
    // through the job file alone.
    const auto run = [&](const LoggedSim& sim, const char* command) {
        return RunCli({"--json", "--port", sim.Port(), "--job", job, "--log-dir",
                       logs.toStdString(), command});
    };
    std::vector<int64_t> reported;
    {
        // The block ends this simulator before the next one starts under the same name.
        LoggedSim sim;
        ASSERT_TRUE(sim.Start("CLIJS2"));
        ASSERT_EQ(run(sim, "download").Exit, 0);
        sim::SettingsRecord s;
        ASSERT_TRUE(LoggedSettings(sim.Log, &s));
        // The first download hands over the start as given. It counts no part, so the first auto
        // below still reports 700.
        EXPECT_EQ(s.SNValue, 700u);
    }
    for (int part = 0; part < 3; ++part) {
        // Auto counts a part once it is locked; a fresh simulator is the next blank part.
        LoggedSim sim;
        ASSERT_TRUE(sim.Start("CLIJS2"));
        const CliRun autoRun = run(sim, "auto");
        ASSERT_EQ(autoRun.Exit, 0) << autoRun.Out;
        const auto results = autoRun.EventsOf("result");
        ASSERT_EQ(results.size(), 1u);
        reported.push_back(results[0].value(QStringLiteral("serial")).toInteger(-1));
    }
    EXPECT_EQ(reported, (std::vector<int64_t>{700, 705, 710}));
    production::JobFile after;
    production::JobFileProblem problem;
    ASSERT_TRUE(production::ReadJobFile(QString::fromStdString(job), &after, &problem));
    // 700 + 3 * 5 = 715: three parts counted, each worth the gain of 5.
    EXPECT_EQ(after.Serial.NextSerial, 715u);
    EXPECT_EQ(after.Serial.PartsProgrammed, 3u);
    // The next Download hands the programmer the number after the last part.
    LoggedSim next;
    ASSERT_TRUE(next.Start("CLIJS3"));
    ASSERT_EQ(run(next, "download").Exit, 0);
    sim::SettingsRecord s;
    ASSERT_TRUE(LoggedSettings(next.Log, &s));
    // Read from the settings the programmer received, so this shows what it will really number
    // from, not just what the job file says.
    EXPECT_EQ(s.SNValue, 715u);
    size_t counted = 0;
    // The downloads leave records too, with a count of 0, so the counted ones are added up instead
    // of taking the number of records.
    for (const auto& r : LogRecords(logs)) counted += r[kCounted] == "1" ? 1 : 0;
    EXPECT_EQ(counted, 3u);
}

}  // namespace
}  // namespace kelvor::testing::cli
