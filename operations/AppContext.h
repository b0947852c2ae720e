#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "job/ImageBuffer.h"
#include "job/JobSettings.h"
#include "link/ChannelSession.h"
#include "link/Identify.h"

namespace kelvor::job {
class ChipView;     // chip family set-up applied by the window (job/ChipView.h)
class OptionView;   // option state read from the window (job/OptionView.h)
class ImageView;    // file texts and hex viewer (job/ImageView.h)
}  // namespace kelvor::job

namespace kelvor::ops {

class InfoLog;
class Dialogs;
class PortList;
class WindowShell;
class OperationObserver;

// Everything the programmer application's logic owns, for the whole run. Allocated once
// (the image alone is 1 MB); nothing is allocated per request.
struct AppContext {
    job::JobSettings Job;
    job::ImageBuffer Image{};
    std::array<link::ChannelSession, link::kChannelCount> Channels{};

    uint8_t FoundDeviceCount = 0;
    bool ProgrammerV4 = false;
    uint32_t ProgrammedCount = 0;
    std::string SelectedPortName;
    link::DeviceSearch Search;  // the Find Device run in progress

    std::minstd_rand Random{0x4B454C56u};

    // The window's side of the seam; tests plug in fakes.
    InfoLog* Log = nullptr;
    Dialogs* Boxes = nullptr;
    PortList* Ports = nullptr;
    WindowShell* Shell = nullptr;
    job::ChipView* Chip = nullptr;
    job::OptionView* Options = nullptr;
    job::ImageView* ImageUi = nullptr;
    OperationObserver* Observer = nullptr;  // production records; optional

    AppContext() {
        for (uint8_t i = 0; i < link::kChannelCount; ++i) Channels[i].Index = i + 1;
    }
    link::ChannelSession& Channel(link::ChannelIndex index) { return Channels[index - 1]; }
};

}  // namespace kelvor::ops
