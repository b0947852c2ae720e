#pragma once

#include <cstdint>

#include "link/ChannelSession.h"

namespace kelvor::ops {

struct AppContext;

// Operation codes of a channel (ChannelSession::Operation).
inline constexpr uint8_t kOpDownload = 0;
inline constexpr uint8_t kOpErase = 3;
inline constexpr uint8_t kOpBlankCheck = 5;
inline constexpr uint8_t kOpProgram = 7;
inline constexpr uint8_t kOpVerify = 9;
inline constexpr uint8_t kOpRead = 13;
inline constexpr uint8_t kOpChipInfo = 22;
inline constexpr uint8_t kOpChipChecksum = 26;
inline constexpr uint8_t kOpWriteLock = 29;

// Reply handlers, one step of an operation each. The decoded reply is in the channel's
// PacketBuffer (PacketLength bytes); status is its ResultCode.
void DownloadReply(AppContext& ctx, link::ChannelSession& ch, uint8_t status);
void CptDownloadReply(AppContext& ctx, link::ChannelSession& ch, uint8_t status);
void EraseReply(AppContext& ctx, link::ChannelSession& ch, uint8_t status);
void BlankCheckReply(AppContext& ctx, link::ChannelSession& ch, uint8_t status);
void Si4010BlankCheckReply(AppContext& ctx, link::ChannelSession& ch, uint8_t status);
void ProgramReply(AppContext& ctx, link::ChannelSession& ch, uint8_t status);
void Si4010ProgramReply(AppContext& ctx, link::ChannelSession& ch, uint8_t status);
void CptProgramReply(AppContext& ctx, link::ChannelSession& ch, uint8_t status);
// The verify handlers judge the data; status only tells them when a status reply came
// instead of data. In an edition whose programmer compares the chip itself, VerifyReply
// judges the programmer's status answer to the first verify request instead; a data answer
// is compared as ever (OperationTexts::VerifyByProgrammerStatus).
void VerifyReply(AppContext& ctx, link::ChannelSession& ch, uint8_t status);
void CptVerifyReply(AppContext& ctx, link::ChannelSession& ch, uint8_t status);
void ReadReply(AppContext& ctx, link::ChannelSession& ch, uint8_t status);
void CptReadReply(AppContext& ctx, link::ChannelSession& ch, uint8_t status);
void LockReply(AppContext& ctx, link::ChannelSession& ch, uint8_t status);

}  // namespace kelvor::ops
