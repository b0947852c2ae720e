#pragma once

#include "link/ChannelSession.h"

namespace kelvor::link {
class GaugeModel;
class PortEnumerator;
class SerialPort;
}  // namespace kelvor::link

namespace kelvor::ops {

struct AppContext;

// The serial component and gauge of one channel, as the window owns them.
struct ChannelBinding {
    link::ChannelIndex Channel;
    link::SerialPort* Port;
    link::GaugeModel* Gauge;
};

// The start-up sequence run when the main window is first shown: resets the job, the
// counters and the four channel records, binds the given channels, fills the port list and
// runs Find Device over the list (each bound channel takes the next programmer that answers).
void RunStartup(AppContext& ctx, const ChannelBinding* bindings, size_t bindingCount,
                link::PortEnumerator& ports);

}  // namespace kelvor::ops
