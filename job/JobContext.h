#pragma once

#include "job/ImageBuffer.h"
#include "job/JobSettings.h"

namespace kelvor::seam {
class InfoLog;
class Dialogs;
}  // namespace kelvor::seam

namespace kelvor::job {

class ChipView;
class OptionView;
class ImageView;

// What the job's commands work on: the job, its image, and the window's views of them.
// The application's context holds it, so a command here sees nothing above the job.
struct JobContext {
    JobSettings Job;
    ImageBuffer Image{};  // 1 MB, allocated once with the context

    // The window's side of the seam; tests plug in fakes.
    seam::InfoLog* Log = nullptr;
    seam::Dialogs* Boxes = nullptr;
    ChipView* Chip = nullptr;       // chip family set-up applied by the window
    OptionView* Options = nullptr;  // option state read from the window
    ImageView* ImageUi = nullptr;   // file texts and hex viewer
};

}  // namespace kelvor::job
