// Job files: a round trip per family class, object paths beside and away from the job, and
// every kind of bad file refused with the field it concerns, leaving the caller's job as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "job/ChipCatalog.h"
#include "job/ChipSetup.h"
#include "production/JobFile.h"
#include "production/SyncedSave.h"

namespace kelvor::production {
namespace {

// A job whose options all differ from the window's defaults.
JobFile SampleJob(const std::string& chip, const QString& objectPath) {
    JobFile job;
    job.Chip = chip;
    job.Object.Path = objectPath.toStdString();
    job.Object.Size = 65536;
    job.Object.Modified = "2026-12-30T10:11:12Z";
    job.Object.Crc = 0xBEEF;
    job.Object.Acc = 0x1234;
    job::OptionState& o = job.Options;
    o.InterfaceIndex = job::kInterfaceJtagSwd;
    o.VoltageIndex = job::kVoltage50;
    o.EnSecuChkBox = false;
    o.ChkBoxLockSiM3x = true;
    o.RdLock = {"0", "1", "1", "0", "1", "1", "1", "0"};
    o.WtErsLock = {"1", "0", "0", "1", "1", "1", "1", "1"};
    o.CheckBoxSN = true;
    o.SNEdit = "0x00001000";
    o.GainEdit = "0x02";
    o.AddrEdit = "0x0000FFF0";
    o.ChkBoxSnOrd = true;
    o.ChkBoxPCSN = true;
    o.ChkBoxSNDP = true;
    o.CheckBoxCtrl = true;
    o.SpinEditNum = "500";
    o.SpinEditPow = "250";
    o.ChkBoxAuto = true;
    o.SpinEditIn = "800";
    o.SpinEditOut = "1200";
    o.CheckBox1 = false;
    o.CheckBoxPIO = true;
    job.Serial.NextSerial = 4097;
    job.Serial.PartsProgrammed = 12;
    return job;
}

// One catalog caption of each family class.
std::vector<std::string> OneChipPerClass() {
    std::vector<std::string> captions;
    std::vector<job::FamilySetupClass> seen;
    for (const job::ChipEntry& e : job::ChipEntries()) {
        const job::FamilySetupClass c = job::FamilySetupClassOf(e.FamilyCode);
        if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
        seen.push_back(c);
        captions.emplace_back(e.Caption);
    }
    return captions;
}

TEST(JobFileRoundTrip, EveryFamilyClassKeepsEveryField) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<std::string> chips = OneChipPerClass();
    ASSERT_EQ(chips.size(), 5u);
    for (const std::string& chip : chips) {
        SCOPED_TRACE(chip);
        const JobFile job = SampleJob(chip, dir.filePath("image.hex"));
        const QString path = dir.filePath("line.kjob");
        JobFileProblem problem;
        ASSERT_TRUE(WriteJobFile(path, job, &problem)) << problem.Detail;
        JobFile back;
        ASSERT_TRUE(ReadJobFile(path, &back, &problem)) << DescribeProblem("x", problem);
        EXPECT_EQ(back, job);
    }
}

TEST(JobFileRoundTrip, DefaultOptionsSurviveToo) {
    JobFile job;
    job.Chip = "C8051F340-GQ";
    job.Object.Path = "/srv/images/a.hex";
    JobFile back;
    JobFileProblem problem;
    ASSERT_TRUE(ParseJobFile(SerializeJobFile(job, "/srv/jobs"), "/srv/jobs", &back, &problem))
        << DescribeProblem("x", problem);
    EXPECT_EQ(back, job);
}

TEST(JobFilePaths, RelativeOnlyWhenBesideTheJob) {
    struct Case {
        const char* object;
        const char* stored;
    } cases[] = {
        {"/srv/jobs/a.hex", "a.hex"},
        {"/srv/jobs/images/a.hex", "images/a.hex"},
        {"/srv/other/a.hex", "/srv/other/a.hex"},
        {"/srv/jobsx/a.hex", "/srv/jobsx/a.hex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        JobFile job = SampleJob("C8051F340-GQ", QString::fromUtf8(c.object));
        const QByteArray bytes = SerializeJobFile(job, "/srv/jobs");
        const QJsonObject root = QJsonDocument::fromJson(bytes).object();
        EXPECT_EQ(root["objectFile"].toObject()["path"].toString().toStdString(), c.stored);
        JobFile back;
        JobFileProblem problem;
        ASSERT_TRUE(ParseJobFile(bytes, "/srv/jobs", &back, &problem));
        EXPECT_EQ(back.Object.Path, c.object);
    }
}

QJsonObject Sub(const QJsonObject& o, const char* key) {
    return o[key].toObject();
}

template <class F>
void EditIn(QJsonObject& root, std::initializer_list<const char*> path, F f) {
    std::vector<const char*> keys(path);
    std::vector<QJsonObject> chain{root};
    for (const char* k : keys) chain.push_back(Sub(chain.back(), k));
    f(chain.back());
    for (size_t i = keys.size(); i > 0; --i) chain[i - 1][keys[i - 1]] = chain[i];
    root = chain.front();
}

struct BadCase {
    const char* name;
    JobFileError code;
    const char* field;
    std::function<void(QJsonObject&)> edit;
};

TEST(JobFileRefusal, EachKindOfBadFileNamesItsField) {
    const std::vector<BadCase> cases = {
        {"wrong format", JobFileError::WrongFormat, "format",
         [](QJsonObject& r) { r["format"] = "something-else"; }},
        {"no format", JobFileError::MissingField, "format",
         [](QJsonObject& r) { r.remove("format"); }},
        {"newer version", JobFileError::NewerVersion, "version",
         [](QJsonObject& r) { r["version"] = 2; }},
        {"version zero", JobFileError::BadValue, "version",
         [](QJsonObject& r) { r["version"] = 0; }},
        {"version text", JobFileError::MissingField, "version",
         [](QJsonObject& r) { r["version"] = "1"; }},
        {"unknown chip", JobFileError::UnknownChip, "chip",
         [](QJsonObject& r) { r["chip"] = "C8051F999"; }},
        {"no chip", JobFileError::MissingField, "chip", [](QJsonObject& r) { r.remove("chip"); }},
        {"no object file", JobFileError::MissingField, "objectFile",
         [](QJsonObject& r) { r.remove("objectFile"); }},
        {"empty path", JobFileError::BadValue, "objectFile.path",
         [](QJsonObject& r) { EditIn(r, {"objectFile"}, [](QJsonObject& o) { o["path"] = ""; }); }},
        {"crc too large", JobFileError::BadValue, "objectFile.crc",
         [](QJsonObject& r) {
             EditIn(r, {"objectFile"}, [](QJsonObject& o) { o["crc"] = 70000; });
         }},
        {"negative size", JobFileError::BadValue, "objectFile.size",
         [](QJsonObject& r) { EditIn(r, {"objectFile"}, [](QJsonObject& o) { o["size"] = -1; }); }},
        {"fractional acc", JobFileError::BadValue, "objectFile.acc",
         [](QJsonObject& r) { EditIn(r, {"objectFile"}, [](QJsonObject& o) { o["acc"] = 1.5; }); }},
        {"interface word", JobFileError::BadValue, "options.interface",
         [](QJsonObject& r) {
             EditIn(r, {"options"}, [](QJsonObject& o) { o["interface"] = "usb"; });
         }},
        {"voltage word", JobFileError::BadValue, "options.voltage",
         [](QJsonObject& r) {
             EditIn(r, {"options"}, [](QJsonObject& o) { o["voltage"] = "5"; });
         }},
        {"lock bool type", JobFileError::MissingField, "options.lockAfterVerify",
         [](QJsonObject& r) {
             EditIn(r, {"options"}, [](QJsonObject& o) { o["lockAfterVerify"] = 1; });
         }},
        {"seven lock cells", JobFileError::BadValue, "options.readLock",
         [](QJsonObject& r) {
             EditIn(r, {"options"}, [](QJsonObject& o) { o["readLock"] = "1111111"; });
         }},
        {"lock cell not a bit", JobFileError::BadValue, "options.writeEraseLock",
         [](QJsonObject& r) {
             EditIn(r, {"options"}, [](QJsonObject& o) { o["writeEraseLock"] = "1111112x"; });
         }},
        {"serial start not an integer", JobFileError::BadValue, "options.serial.start",
         [](QJsonObject& r) {
             EditIn(r, {"options", "serial"}, [](QJsonObject& o) { o["start"] = "12ab"; });
         }},
        {"serial start beyond 32 bits", JobFileError::BadValue, "options.serial.start",
         [](QJsonObject& r) {
             EditIn(r, {"options", "serial"}, [](QJsonObject& o) { o["start"] = "0x1FFFFFFF0"; });
         }},
        {"gain beyond 16 bits", JobFileError::BadValue, "options.serial.gain",
         [](QJsonObject& r) {
             EditIn(r, {"options", "serial"}, [](QJsonObject& o) { o["gain"] = "$10000"; });
         }},
        // Each text one character past what its edit holds, and a gain of -1 (which would
        // read as 0xFFFFFFFF).
        {"gain of five characters", JobFileError::BadValue, "options.serial.gain",
         [](QJsonObject& r) {
             EditIn(r, {"options", "serial"}, [](QJsonObject& o) { o["gain"] = "00001"; });
         }},
        {"gain -1", JobFileError::BadValue, "options.serial.gain",
         [](QJsonObject& r) {
             EditIn(r, {"options", "serial"}, [](QJsonObject& o) { o["gain"] = "-1"; });
         }},
        {"serial start of eleven characters", JobFileError::BadValue, "options.serial.start",
         [](QJsonObject& r) {
             EditIn(r, {"options", "serial"}, [](QJsonObject& o) { o["start"] = "00000000001"; });
         }},
        {"address of eleven characters", JobFileError::BadValue, "options.serial.address",
         [](QJsonObject& r) {
             EditIn(r, {"options", "serial"}, [](QJsonObject& o) { o["address"] = "0x00000FFF0"; });
         }},
        {"quantity of nine characters", JobFileError::BadValue, "options.quantity.limit",
         [](QJsonObject& r) {
             EditIn(r, {"options", "quantity"}, [](QJsonObject& o) { o["limit"] = "000000001"; });
         }},
        {"series id not of its letters", JobFileError::BadValue, "serialization.series",
         [](QJsonObject& r) {
             EditIn(r, {"serialization"}, [](QJsonObject& o) { o["series"] = "a b"; });
         }},
        {"series id too long", JobFileError::BadValue, "serialization.series",
         [](QJsonObject& r) {
             EditIn(r, {"serialization"}, [](QJsonObject& o) { o["series"] = QString(65, 'a'); });
         }},
        {"no serial address", JobFileError::MissingField, "options.serial.address",
         [](QJsonObject& r) {
             EditIn(r, {"options", "serial"}, [](QJsonObject& o) { o.remove("address"); });
         }},
        {"quantity above its limit", JobFileError::BadValue, "options.quantity.limit",
         [](QJsonObject& r) {
             EditIn(r, {"options", "quantity"}, [](QJsonObject& o) { o["limit"] = "99999999999"; });
         }},
        {"power-on below its limit", JobFileError::BadValue, "options.powerOnMs",
         [](QJsonObject& r) {
             EditIn(r, {"options"}, [](QJsonObject& o) { o["powerOnMs"] = "5"; });
         }},
        {"detect-out above its limit", JobFileError::BadValue, "options.autoDetect.outMs",
         [](QJsonObject& r) {
             EditIn(r, {"options", "autoDetect"}, [](QJsonObject& o) { o["outMs"] = "2010"; });
         }},
        {"no serialization", JobFileError::MissingField, "serialization",
         [](QJsonObject& r) { r.remove("serialization"); }},
        {"next serial negative", JobFileError::BadValue, "serialization.nextSerial",
         [](QJsonObject& r) {
             EditIn(r, {"serialization"}, [](QJsonObject& o) { o["nextSerial"] = -1; });
         }},
        {"next serial beyond 32 bits", JobFileError::BadValue, "serialization.nextSerial",
         [](QJsonObject& r) {
             EditIn(r, {"serialization"}, [](QJsonObject& o) { o["nextSerial"] = 4294967296.0; });
         }},
    };
    const QByteArray good = SerializeJobFile(SampleJob("C8051F340-GQ", "/srv/a.hex"), "/srv");
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject root = QJsonDocument::fromJson(good).object();
        c.edit(root);
        JobFile kept = SampleJob("SiM3U167-B-GM", "/kept.hex");
        const JobFile before = kept;
        JobFileProblem problem;
        EXPECT_FALSE(ParseJobFile(QJsonDocument(root).toJson(), "/srv", &kept, &problem));
        EXPECT_EQ(problem.Code, c.code);
        EXPECT_EQ(problem.Field, c.field);
        EXPECT_EQ(kept, before);
        const std::string line = DescribeProblem("/srv/line.kjob", problem);
        EXPECT_NE(line.find("/srv/line.kjob"), std::string::npos) << line;
        EXPECT_NE(line.find(c.field), std::string::npos) << line;
    }
}

TEST(JobFileRefusal, NotJsonAtAll) {
    for (const char* text : {"", "not json", "[1,2,3]", "{\"format\": ", "\"a string\""}) {
        SCOPED_TRACE(text);
        JobFile kept;
        JobFileProblem problem;
        EXPECT_FALSE(ParseJobFile(QByteArray(text), "/", &kept, &problem));
        EXPECT_EQ(problem.Code, JobFileError::NotJson);
        EXPECT_EQ(kept, JobFile{});
    }
}

TEST(JobFileReading, RefusesWhatIsNotARegularFileWithoutWaiting) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath("fifo.kjob");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path :
         {fifo, dir.path(), dir.filePath("missing.kjob"), QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(path.toStdString());
        JobFile kept;
        JobFileProblem problem;
        EXPECT_FALSE(ReadJobFile(path, &kept, &problem));
        EXPECT_EQ(problem.Code, JobFileError::Unreadable);
        EXPECT_FALSE(problem.Detail.empty());
    }
}

TEST(JobFileWriting, AFailedWriteKeepsTheOldFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("job.kjob");
    JobFileProblem problem;
    const JobFile first = SampleJob("C8051F340-GQ", dir.filePath("a.hex"));
    ASSERT_TRUE(WriteJobFile(path, first, &problem));
    // A folder where the temporary file would go cannot be written: make the target's folder
    // unusable by writing to a path below a regular file.
    JobFile second = first;
    second.Serial.NextSerial = 99;
    EXPECT_FALSE(WriteJobFile(path + "/below", second, &problem));
    EXPECT_EQ(problem.Code, JobFileError::WriteFailed);
    JobFile back;
    ASSERT_TRUE(ReadJobFile(path, &back, &problem));
    EXPECT_EQ(back, first);
    // No temporary file is left behind either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A job no program could open again is never written: the old file stays.
TEST(JobFileWriting, AJobItsReaderWouldRefuseIsNotWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath("line.kjob");
    JobFile good = SampleJob("C8051F340-GQ", dir.filePath("a.hex"));
    JobFileProblem problem;
    ASSERT_TRUE(WriteJobFile(path, good, &problem));
    const QByteArray before = [&] {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }();
    JobFile bad = good;
    bad.Options.GainEdit = "-1";
    EXPECT_FALSE(WriteJobFile(path, bad, &problem));
    EXPECT_EQ(problem.Field, "options.serial.gain");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST(ObjectFileStamps, SizeAndTimeOnDiskOrTheSumsCount) {
    const ObjectFileStamp a{"/a.hex", 100, "2026-12-30T10:00:00Z", 1, 2};
    ObjectFileStamp moved = a;
    moved.Path = "/elsewhere/a.hex";  // moved with the job: the same file
    EXPECT_FALSE(job::FileOnDiskChanged(a, moved));
    ObjectFileStamp bigger = a;
    bigger.Size = 101;
    EXPECT_TRUE(job::FileOnDiskChanged(a, bigger));
    ObjectFileStamp touched = a;
    touched.Modified = "2026-12-30T10:00:01Z";
    EXPECT_TRUE(job::FileOnDiskChanged(a, touched));
    EXPECT_FALSE(job::ImageSumsChanged(a, 1, 2));
    EXPECT_TRUE(job::ImageSumsChanged(a, 3, 2));
    EXPECT_TRUE(job::ImageSumsChanged(a, 1, 4));
}

}  // namespace
}  // namespace kelvor::production
