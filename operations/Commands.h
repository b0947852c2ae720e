#pragma once

#include <string>

#include "link/ChannelSession.h"

namespace kelvor::ops {

struct AppContext;

// The seven operation commands. Each makes its checks in order (a failed check shows its
// information box and changes nothing), refreshes the job from the window, and starts the
// operation on every idle connected channel among slots 1 to FoundDeviceCount. They return
// after sending the first requests; the replies drive the rest.
void DownloadCommand(AppContext& ctx);    // SpdBtnDownLoadClick
void BlankCheckCommand(AppContext& ctx);  // SpdBtnBlankChkClick
void EraseCommand(AppContext& ctx);       // SpdBtnEraseClick
void ProgramCommand(AppContext& ctx);     // SpdBtnProgClick
void VerifyCommand(AppContext& ctx);      // SpdBtnVerifyClick
void AutoCommand(AppContext& ctx);        // AutoSpdBtnClick, Space, Enter

// Read chip memory works on one channel: the first channel that has a port bound (channel
// 1 when none is).
void ReadChipMemoryCommand(AppContext& ctx);  // ReadChipMemory1Click
[[nodiscard]] link::ChannelIndex ReadChannelIndex(const AppContext& ctx);

// Gives ch its own on-line number: its program blocks and verify carry serial at SNAddress
// in place of the image's bytes, and its common blocks the sums of that image.
void SetChannelSerial(AppContext& ctx, link::ChannelSession& ch, uint32_t serial);

// Whether the four bytes of the on-line S/N lie inside what a Program writes into the chip;
// when not, refusal says so with the addresses that would work.
[[nodiscard]] bool OnlineSerialFits(const AppContext& ctx, std::string* refusal);

}  // namespace kelvor::ops
