#pragma once

#include <cstdint>

#include "link/ChannelSession.h"

namespace kelvor::link {

struct LinkContext;

inline constexpr uint16_t kSettingsRequestSize = 1034;
inline constexpr uint16_t kSettingsPayloadSize = 1024;

// Offsets of the plain (descrambled) settings request, for the builder and its readers.
inline constexpr uint16_t kSettingsTagOffset = 8;
inline constexpr uint16_t kSettingsCommonOffset = 12;
inline constexpr uint16_t kSettingsNbfOffset = 68;       // variant A: NbfSize, NbfCrc, NbfAcc
inline constexpr uint16_t kSettingsSerialOffset = 76;    // variant B: the serial-number group
inline constexpr uint16_t kSettingsQuantityOffset = 92;  // QuantityControl, 0, QuantityLimit
inline constexpr uint16_t kSettingsSi4010TableOffset = 140;
inline constexpr uint16_t kSettingsChipNameOffset = 248;
inline constexpr uint16_t kSettingsImageNameOffset = 264;
inline constexpr uint16_t kSettingsVersionOffset = 280;
inline constexpr uint16_t kSettingsDateOffset = 296;
inline constexpr uint16_t kSettingsFillerOffset = 312;
inline constexpr uint16_t kSettingsChecksumOffset = 516;
inline constexpr uint16_t kSettingsBalanceOffset = 518;
inline constexpr uint16_t kSettingsCopyOffset = 520;
inline constexpr uint16_t kSettingsCopyLength = 512;

// True when the Si4010 file table replaces the serial-number group at 68..91 (variant A).
[[nodiscard]] bool SettingsUseNbfVariant(uint8_t familyCode, bool programmerV4);

// Builds the 1,034-byte settings request in the channel's PacketBuffer from the job, the
// programmer version and the four texts as they stand now; returns its length.
uint16_t BuildSettingsBlock(LinkContext& ctx, ChannelSession& ch);

// Builds and sends it. Arms no time-out (the download steps do that first).
void SendSettingsBlock(LinkContext& ctx, ChannelSession& ch);

}  // namespace kelvor::link
