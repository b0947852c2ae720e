// Jobs through the real window: a job saved from a window set up by hand opens in a fresh
// window with the same chip, image and options, for every family class; a changed object
// file is named and asked about; a job whose object file cannot be loaded leaves no image.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "job/widgets/ChipSettingGroup.h"
#include "job/widgets/ProgramSettingGroup.h"
#include "operations/AppContext.h"
#include "operations/JobApply.h"
#include "operations/widgets/TSilabProgrammer.h"
#include "production/JobFile.h"
#include "support/Fakes.h"
#include "support/SimProcess.h"

namespace kelvor::ops {
namespace {

// Two hex digits of the low byte; higher bits are dropped, so 0x100 gives 00. The third char holds
// the terminator.
std::string Pair(unsigned v) {
    char t[3];
    std::snprintf(t, sizeof t, "%02X", v & 0xFFu);
    return t;
}

// Intel-HEX-style data records of 16 bytes (the NBF sections use the same records).
std::string Records(unsigned seed, unsigned count) {
    std::string text;
    for (unsigned at = 0; at < count; at += 16) {
        // Starts from the byte count and both address bytes; the record type is zero. For seed 3
        // at address 0 the total is 16 + 2328 = 0x928, so the record ends in D8.
        unsigned sum = 16 + (at >> 8) + (at & 0xFF);
        std::string line = ":10" + Pair(at >> 8) + Pair(at) + "00";
        for (unsigned i = 0; i < 16; ++i) {
            const unsigned b = (seed * 31 + at + i * 7) & 0xFF;
            line += Pair(b);
            sum += b;
        }
        text += line + Pair(0x100 - (sum & 0xFF)) + "\r\n";
    }
    return text;
}

void WriteText(const QString& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // caller stamps it. Binary mode keeps the line ends as written.
    std::ofstream(path.toStdString(), std::ios::binary) << text;
}

std::optional<job::ObjectFileStamp> StampOf(const QString& path) {
    job::ObjectFileStamp stamp;
    if (!production::StampObjectFile(path, &stamp)) return std::nullopt;
    return stamp;
}

// Gives one fixed reply and keeps each question. The tests judge by the length of asked as well as
// by the result, since Applied alone does not tell whether a yes was needed.
class Answer : public ChangedFileQuestion {
  public:
    explicit Answer(bool use) : use_(use) {}
    bool UseChangedFile(const std::string& text) override {
        asked.push_back(text);
        return use_;
    }
    std::vector<std::string> asked;

  private:
    bool use_;
};

struct WindowFixture {
    testing::SimProcess noSim;
    testing::FakeDialogs boxes;
    // Declared last, so it is destroyed before the boxes its context points to.
    TSilabProgrammer w;
    WindowFixture() {
        w.Context().Boxes = &boxes;
        w.show();
        QCoreApplication::processEvents();
    }
};

struct FamilyCase {
    const char* chip;
    const char* fileName;
    bool nbf;
};

class JobThroughWindow : public ::testing::TestWithParam<FamilyCase> {};

// Follows one job from window to file to window. The first window loads the image and is edited,
// the record captured from it is written, and a second window applies what is read back. The
// second half gets only the files on disk and the record kept for comparison.
TEST_P(JobThroughWindow, OpensAsItWasSaved) {
    const FamilyCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString object = dir.filePath(QString::fromLatin1(c.fileName));
    WriteText(object, c.nbf ? "Files=1\r\n[File 1]\r\n" + Records(3, 256) + ":00000001FF\r\n"
                            : Records(5, 512) + ":00000001FF\r\n");
    const QString jobPath = dir.filePath("line.kjob");

    job::JobRecord saved;
    {
        WindowFixture a;
        auto& ctx = a.w.Context();
        job::JobRecord first;
        first.Chip = c.chip;
        first.Object.Path = object.toStdString();
        first.Options = ctx.Options->ReadOptions();
        // A hand-made job without sums: opening it is choosing the chip and loading the file.
        Answer yes(true);
        const auto onDisk = StampOf(object);
        ASSERT_TRUE(onDisk);
        first.Object.Size = onDisk->Size;
        first.Object.Modified = onDisk->Modified;
        ASSERT_EQ(ApplyJob(ctx, first, onDisk, yes), JobApplyResult::Applied);
        ASSERT_TRUE(ctx.Job.ImageLoaded) << a.w.LogText().toStdString();
        // The operator changes some options by hand.
        a.w.GroupBoxCfg->GainEdit->setText("0x03");
        a.w.GroupBoxCfg->SpinEditPow->setText("300");
        a.w.GroupBox1->EnSecuChkBox->setChecked(false);
        // Captured after the edits, so the record holds the typed options as well as the sums of
        // the loaded image.
        saved = CaptureJob(ctx, onDisk, {4242, 7, {}, {}, {}});
        production::JobFileProblem problem;
        ASSERT_TRUE(production::WriteJobFile(jobPath, saved, &problem)) << problem.Detail;
    }

    WindowFixture b;
    auto& ctx = b.w.Context();
    job::JobRecord read;
    production::JobFileProblem problem;
    ASSERT_TRUE(production::ReadJobFile(jobPath, &read, &problem))
        << production::DescribeProblem(jobPath.toStdString(), problem);
    // Compared before the job is applied, so a loss in the file is told apart from a fault in
    // applying.
    EXPECT_EQ(read, saved);
    // Would refuse if asked, so Applied with an empty list shows that an unchanged file raises no
    // question.
    Answer never(false);
    EXPECT_EQ(ApplyJob(ctx, read, StampOf(object), never), JobApplyResult::Applied);
    EXPECT_TRUE(never.asked.empty());
    EXPECT_EQ(b.w.GroupBox1->MCUNameEdit->text().toStdString(), c.chip);
    EXPECT_TRUE(ctx.Job.ChipSelected);
    EXPECT_TRUE(ctx.Job.ImageLoaded);
    // These come from this window's own load and must match those the first window got.
    EXPECT_EQ(ctx.Job.ImageCrc, saved.Object.Crc);
    EXPECT_EQ(ctx.Job.ImageAcc, saved.Object.Acc);
    EXPECT_EQ(ctx.Options->ReadOptions(), saved.Options);
    EXPECT_TRUE(b.boxes.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Families, JobThroughWindow,
                         ::testing::Values(FamilyCase{"C8051F340-GQ", "image.hex", false},
                                           FamilyCase{"Si1000xx", "image.hex", false},
                                           FamilyCase{"CPT112S-A02-GM", "image.hex", false},
                                           FamilyCase{"Si4010xx", "image.nbf", true},
                                           FamilyCase{"SiM3U167-B-Gx", "image.hex", false}),
                         [](const auto& param) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the dash in C8051F340-GQ becomes an underscore. The cast
                             // is needed because isalnum() is undefined for a negative char.
                             std::string name = param.param.chip;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

struct Saved {
    QTemporaryDir dir;
    QString object;
    job::JobRecord job;
    Saved() {
        object = dir.filePath("image.hex");
        WriteText(object, Records(9, 256) + ":00000001FF\r\n");
        WindowFixture a;
        Answer yes(true);
        job.Chip = "C8051F340-GQ";
        job.Object = *StampOf(object);
        job.Options = a.w.Context().Options->ReadOptions();
        (void)ApplyJob(a.w.Context(), job, StampOf(object), yes);
        // Replaces the hand-made record by one that also holds the sums of the loaded image, which
        // the test for changed bytes needs.
        job = CaptureJob(a.w.Context(), StampOf(object), {});
    }
};

TEST(JobChangedFile, DeclinedBeforeLoadingChangesNothing) {
    Saved s;
    WriteText(s.object, Records(10, 256) + ":00000001FF\r\n");  // same size, new bytes and time
    job::ObjectFileStamp now = *StampOf(s.object);
    now.Modified = "2030-01-01T00:00:00Z";  // the file system may keep the old second
    WindowFixture b;
    auto& ctx = b.w.Context();
    Answer no(false);
    // The differing time raises the question before the chip is chosen, so a no leaves the window
    // as it was.
    EXPECT_EQ(ApplyJob(ctx, s.job, now, no), JobApplyResult::Declined);
    ASSERT_EQ(no.asked.size(), 1u);
    EXPECT_FALSE(ctx.Job.ChipSelected);
    EXPECT_FALSE(ctx.Job.ImageLoaded);
    EXPECT_NE(b.w.GroupBox1->MCUNameEdit->text().toStdString(), s.job.Chip);
}

TEST(JobChangedFile, NewSumsAreNamedAndAskedAbout) {
    Saved s;
    WriteText(s.object, Records(11, 256) + ":00000001FF\r\n");
    job::JobRecord job = s.job;
    // The whole stamp is replaced first and the old sums put back after; the other way round they
    // would be overwritten. The mismatch can then show only once the file has been loaded.
    job.Object = *StampOf(s.object);  // size and time agree, the bytes do not
    job.Object.Crc = s.job.Object.Crc;
    job.Object.Acc = s.job.Object.Acc;
    for (bool use : {false, true}) {
        SCOPED_TRACE(use);
        WindowFixture b;
        auto& ctx = b.w.Context();
        Answer answer(use);
        EXPECT_EQ(ApplyJob(ctx, job, StampOf(s.object), answer),
                  use ? JobApplyResult::Applied : JobApplyResult::Declined);
        EXPECT_EQ(answer.asked.size(), 1u);
        // A no at this point comes after the load, so the loaded image must be given up again.
        EXPECT_EQ(ctx.Job.ImageLoaded, use);
    }
}

TEST(JobMissingFile, LeavesNoUsableImage) {
    Saved s;
    ASSERT_TRUE(QFile::remove(s.object));
    WindowFixture b;
    Answer never(false);
    // The failure comes from the load itself: a refused question would give Declined instead.
    EXPECT_EQ(ApplyJob(b.w.Context(), s.job, std::nullopt, never), JobApplyResult::LoadFailed);
    EXPECT_FALSE(b.w.Context().Job.ImageLoaded);
}

}  // namespace
}  // namespace kelvor::ops
