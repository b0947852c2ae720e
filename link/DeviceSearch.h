#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/ChannelSession.h"

namespace kelvor::link {

// Short blocking waits of Find Device; tests pass a recorder instead of sleeping.
using WaitFunction = void (*)(uint32_t milliseconds);
void SleepMilliseconds(uint32_t milliseconds);

// A Find Device run over the port list. The ports are tried one at a time, each on the next
// channel not connected, so that the connected channels are always 1..FoundDeviceCount: a
// port that does not answer gives its channel to the next port.
struct DeviceSearch {
    std::vector<std::string> Names;  // the list's entries when the run began
    size_t Next = 0;                 // the next of Names to try
    ChannelIndex Channel = 0;        // the channel awaiting an identify answer; 0: none
    WaitFunction Wait = SleepMilliseconds;
};

}  // namespace kelvor::link
