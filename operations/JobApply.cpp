/*
 * Puts a saved job back into the application and captures the present state as a job. ApplyJob
 * sets the chip, loads the object file and then shows the options, returning at the first step
 * that fails without undoing the steps before it. Loading runs the ordinary open routine while
 * ctx.Boxes is swapped for a wrapper that answers the file dialog. CaptureJob reads chip, image
 * path, sums and options from the same context into a record.
 */
#include "operations/JobApply.h"

#include <cstdio>

#include "editions/JobFileTexts.h"
#include "job/ChipCatalog.h"
#include "job/ChipSetup.h"
#include "job/ImageJob.h"
#include "job/JobOptions.h"
#include "operations/AppContext.h"
#include "seam/Dialogs.h"
#include "seam/InfoLog.h"

namespace kelvor::ops {

namespace {

// snprintf returns the length the whole text needs, not what it stored, so the result is capped: a
// need of 1500 yields 1023 characters, since the last byte holds the terminator. An error or an
// empty text yields an empty string. format must take exactly one string argument.
std::string Format(const char* format, const std::string& file) {
    char line[1024];
    const int n = std::snprintf(line, sizeof line, format, file.c_str());
    if (n <= 0) return {};
    return std::string(
        line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
}

void Log(AppContext& ctx, const std::string& line) {
    if (ctx.Log != nullptr) ctx.Log->AppendLine(line);
}

// Load asks for its file through the open dialog; a job answers that dialog with its own
// path and passes every other box on to the real ones.
class JobFileDialogs : public seam::Dialogs {
  public:
    // real is borrowed and may be null, so each forwarding method checks it first.
    JobFileDialogs(seam::Dialogs* real, std::string path) : real_(real), path_(std::move(path)) {}
    void Information(std::string_view text) override {
        if (real_) real_->Information(text);
    }
    void Warning(std::string_view text) override {
        if (real_) real_->Warning(text);
    }
    void Error(std::string_view text) override {
        if (real_) real_->Error(text);
    }
    seam::VerifyAnswer VerifyDifference(std::string_view text) override {
        // With no real box to ask, the answer is Abort, which needs no operator to go on.
        return real_ ? real_->VerifyDifference(text) : seam::VerifyAnswer::Abort;
    }
    // Returns true as if the operator had picked the file; the filter arguments play no part.
    bool OpenFileName(std::string_view, int, std::string* path) override {
        *path = path_;
        return true;
    }
    bool SaveFileName(std::string_view filter, int selected, std::string* path) override {
        return real_ && real_->SaveFileName(filter, selected, path);
    }

  private:
    seam::Dialogs* real_;
    std::string path_;
};

std::string FileName(const std::string& path) {
    return job::FileNameOf(path);
}

}  // namespace

JobApplyResult ApplyJob(AppContext& ctx, const job::JobRecord& record,
                        const std::optional<job::ObjectFileStamp>& onDisk,
                        ChangedFileQuestion& question) {
    const auto& t = editions::jobFileTexts();
    const job::ChipEntry* entry = job::FindChipEntry(record.Chip);
    // This check and the next come before any change to ctx, so both returns leave the present job
    // as it was.
    if (entry == nullptr) return JobApplyResult::UnknownChip;
    if (ctx.Options == nullptr) return JobApplyResult::NoOptionView;

    const std::string name = FileName(record.Object.Path);
    bool accepted = false;
    // Without a stamp there is nothing to compare, so the question is skipped and the load decides
    // whether the file can be used.
    if (onDisk && job::FileOnDiskChanged(record.Object, *onDisk)) {
        Log(ctx, Format(t.ChangedOnDisk, name));
        if (!question.UseChangedFile(t.ChangedQuestion)) {
            Log(ctx, Format(t.ChangedDeclined, name));
            return JobApplyResult::Declined;
        }
        accepted = true;
    }

    // The chip, as the chip window would choose it.
    const auto entries = job::ChipEntries();
    ctx.Job.Si4010Mark = 0;
    // The index is a pointer difference, so entry must lie in the table that ChipEntries returns:
    // the third entry gives 2.
    job::ChipEntryClick(ctx, static_cast<size_t>(entry - entries.data()));
    ctx.Job.ChipVariantFlags = job::ChipVariantFlagsOf(ctx.Job.FamilyCode);

    LoadObjectFileFrom(ctx, record.Object.Path);
    if (!ctx.Job.ImageLoaded) return JobApplyResult::LoadFailed;

    // The options come after the chip, whose set-up resets some of them, and after the
    // load, which shows the image's lock byte in the cells: the job keeps the cells as the
    // operator left them.
    if (!ctx.Options->ShowOptions(record.Options)) return JobApplyResult::NoOptionView;
    job::CheckBoxSNClick(ctx);
    job::CheckBoxCtrlClick(ctx);
    job::ChkBoxAutoClick(ctx);

    // The sums can be compared only once the image is loaded. An operator who accepted the changed
    // file above is not asked a second time.
    if (!accepted && job::ImageSumsChanged(record.Object, ctx.Job.ImageCrc, ctx.Job.ImageAcc)) {
        Log(ctx, Format(t.ChangedSums, name));
        if (!question.UseChangedFile(t.ChangedQuestion)) {
            // Only the loaded mark is taken back here; the chip and the options stay as the job
            // set them.
            ctx.Job.ImageLoaded = false;
            Log(ctx, Format(t.ChangedDeclined, name));
            return JobApplyResult::Declined;
        }
    }
    return JobApplyResult::Applied;
}

void LoadObjectFileFrom(AppContext& ctx, const std::string& path) {
    seam::Dialogs* real = ctx.Boxes;
    JobFileDialogs answering(real, path);
    // answering is a local object, so the real boxes must be put back before this function returns
    // or ctx.Boxes would dangle.
    ctx.Boxes = &answering;
    job::OpenObjectFile(ctx);
    ctx.Boxes = real;
}

job::JobRecord CaptureJob(const AppContext& ctx, const std::optional<job::ObjectFileStamp>& onDisk,
                          const job::SerialState& serial) {
    job::JobRecord record;
    record.Chip = ctx.Job.ChipName;
    // The stamp is copied whole first; path and sums are then overwritten from the loaded image,
    // so this assignment must stay ahead of them.
    if (onDisk) record.Object = *onDisk;
    record.Object.Path = ctx.Job.ImagePath;
    record.Object.Crc = ctx.Job.ImageCrc;
    record.Object.Acc = ctx.Job.ImageAcc;
    if (ctx.Options != nullptr) record.Options = ctx.Options->ReadOptions();
    record.Serial = serial;
    return record;
}

}  // namespace kelvor::ops
