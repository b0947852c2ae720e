#pragma once

#include <optional>
#include <string>

#include "job/JobRecord.h"

namespace kelvor::ops {

struct AppContext;

enum class JobApplyResult : uint8_t {
    Applied = 0,
    UnknownChip,   // the caption is not in the catalog (nothing changed)
    Declined,      // the object file changed and the operator would not use it
    LoadFailed,    // the object file could not be loaded (its own lines said why)
    NoOptionView,  // the options could not be shown (nothing of them changed)
};

// Whether to use an object file that changed since the job was saved. The window asks the
// operator; the command line answers from its options.
class ChangedFileQuestion {
  public:
    virtual ~ChangedFileQuestion() = default;
    // text says what changed; true to go on with the file as it is now.
    [[nodiscard]] virtual bool UseChangedFile(const std::string& text) = 0;
};

// Opens a job as an operator would by hand: the chip as from the chip menu, the object file
// through Load (every check and line of loading applies), then the options, with the same
// enabling rules as the clicks. onDisk is the object file as it is now (empty when it cannot
// be found). When the file changed since the job was saved, a line says so and question
// decides; declined before loading, nothing changes; declined after loading (the sums
// differ though size and time do not), the image is marked not loaded.
JobApplyResult ApplyJob(AppContext& ctx, const job::JobRecord& job,
                        const std::optional<job::ObjectFileStamp>& onDisk,
                        ChangedFileQuestion& question);

// Load with the file chosen already (a dropped file, a job's file): the same path as the
// Load button, its open dialog answered with path.
void LoadObjectFileFrom(AppContext& ctx, const std::string& path);

// The job as the window shows it now; the object file's size and time come from onDisk.
[[nodiscard]] job::JobRecord CaptureJob(const AppContext& ctx,
                                        const std::optional<job::ObjectFileStamp>& onDisk,
                                        const job::SerialState& serial);

}  // namespace kelvor::ops
