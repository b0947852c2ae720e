#include "operations/Startup.h"
#include "operations/ChannelEvents.h"

#include "link/ChannelLink.h"
#include "link/Identify.h"
#include "operations/AppContext.h"
#include "seam/Dialogs.h"
#include "seam/InfoLog.h"
#include "seam/PortList.h"
#include "seam/WindowShell.h"

namespace kelvor::ops {

void RunStartup(AppContext& ctx, const ChannelBinding* bindings, size_t bindingCount,
                link::PortEnumerator& ports) {
    ctx.ProgrammedCount = 0;
    ctx.FoundDeviceCount = 0;
    for (auto& channel : ctx.Channels) {
        channel.Connected = false;
        channel.AutoMode = false;
        channel.Busy = false;
        channel.BlockLimit = 0;
        channel.BlockIndex = 0;
    }
    for (size_t i = 0; i < bindingCount; ++i) {
        const ChannelBinding& b = bindings[i];
        if (b.Channel < 1 || b.Channel > link::kChannelCount) continue;
        ctx.Channel(b.Channel).Port = b.Port;
        ctx.Channel(b.Channel).Gauge = b.Gauge;
    }
    ops::ListProgrammerPorts(ctx, ports);
    ctx.SelectedPortName = ctx.Ports->Text();
    link::FindDevices(ctx);
}

}  // namespace kelvor::ops
