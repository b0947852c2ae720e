#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "job/JobContext.h"
#include "link/ChannelSession.h"
#include "link/DeviceSearch.h"

namespace kelvor::seam {
class PortList;
class WindowShell;
}  // namespace kelvor::seam

namespace kelvor::link {

// What the link works on besides the job: the four channels, the programmers found, the port
// list and the search over it. Nothing is allocated per request.
struct LinkContext : job::JobContext {
    std::array<ChannelSession, kChannelCount> Channels{};

    uint8_t FoundDeviceCount = 0;
    bool ProgrammerV4 = false;
    std::string SelectedPortName;
    DeviceSearch Search;  // the Find Device run in progress

    std::minstd_rand Random{0x4B454C56u};  // the common block's two random numbers

    seam::PortList* Ports = nullptr;
    seam::WindowShell* Shell = nullptr;

    LinkContext() {
        for (uint8_t i = 0; i < kChannelCount; ++i) Channels[i].Index = i + 1;
    }
    ChannelSession& Channel(ChannelIndex index) { return Channels[index - 1]; }
};

}  // namespace kelvor::link
