#pragma once

#include "link/ChannelSession.h"

#include <cstdint>

namespace kelvor::ops {

struct AppContext;

inline constexpr int kTimerIntervalMs = 10;

// One tick of Timer1 (every 10 ms; the window's Timer1Timer calls it): creeps the gauges of
// the operations without progress of their own, counts every busy channel's time-out down
// and ends a channel whose countdown runs out; channel 1 and the channel Find Device waits on
// also count down while idle.
void OperationTimerTick(AppContext& ctx);
// Whether a tick would do anything: a busy channel, or an idle countdown it counts down.
[[nodiscard]] bool TickHasWork(const AppContext& ctx);

// One more part counted on ch (a Program or an Auto run that ended well, its record kept):
// ProgrammedCount and the "Counter: %d" panel.
void CountProgrammedChip(AppContext& ctx, const link::ChannelSession& ch);
// Sets ProgrammedCount (restored from the production log) and shows it.
void SetProgrammedCount(AppContext& ctx, uint32_t count);

}  // namespace kelvor::ops
