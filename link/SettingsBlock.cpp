/*
 * Builds and sends the 1,034-byte settings request that precedes the image blocks of a download.
 * The order of the steps matters: fields and random filler go in first, then a checksum and a
 * balancing word over them, then a second copy of those 512 bytes, then the masks over both
 * halves, and last the packet checksum over the masked bytes. A field changed after its checksum
 * was taken would make the request contradict itself.
 */
#include "link/SettingsBlock.h"

#include <cstring>

#include "link/LinkContext.h"
#include "link/LinkFrame.h"
#include "link/Requests.h"
#include "link/SettingsScramble.h"
#include "loader/KelvorLDR.h"

namespace kelvor::link {

namespace {

void Put16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value & 0xFFu);
    at[1] = static_cast<uint8_t>((value >> 8) & 0xFFu);
}

void Put32(uint8_t* at, uint32_t value) {
    Put16(at, value & 0xFFFFu);
    Put16(at + 2, value >> 16);
}

void PutTable(uint8_t* at, const std::array<uint16_t, 4>& values) {
    for (size_t i = 0; i < values.size(); ++i) Put16(at + 2 * i, values[i]);
}

}  // namespace

bool SettingsUseNbfVariant(uint8_t familyCode, bool programmerV4) {
    return familyCode == kFamilySi4010 && !programmerV4;
}

uint16_t BuildSettingsBlock(LinkContext& ctx, ChannelSession& ch) {
    const job::JobSettings& job = ctx.Job;
    uint8_t* p = ch.PacketBuffer.data();

    p[0] = kCmdSettings;
    Put16(p + 1, 0);
    p[3] = kHeaderMark;
    p[4] = job.FamilyCode;
    p[5] = job.ChipCode;
    Put16(p + 6, kSettingsPayloadSize);
    std::memcpy(p + kSettingsTagOffset, "MFZW", 4);
    std::memset(p + 38, 0, 248 - 38 + 1);
    // Fills bytes 12..75, so the variant A table at 68..91 has to be written afterwards: it
    // replaces the last eight of them, ConfigAreaStart and ConfigAreaEnd included.
    BuildCommonBlock(ctx, p, kSettingsCommonOffset);

    if (SettingsUseNbfVariant(job.FamilyCode, ctx.ProgrammerV4)) {
        PutTable(p + kSettingsNbfOffset, job.NbfSize);
        PutTable(p + kSettingsNbfOffset + 8, job.NbfCrc);
        PutTable(p + kSettingsNbfOffset + 16, job.NbfAcc);
    } else {
        uint8_t* sn = p + kSettingsSerialOffset;
        sn[0] = job.SNEnabled;
        sn[1] = job.SNSize;
        Put16(sn + 2, ch.SerialShared ? ch.SerialGain : job.SNGain);
        Put32(sn + 4, job.SNAddress);
        Put32(sn + 8, ch.SerialShared ? ch.SerialStart : job.SNValue);
    }

    p[kSettingsQuantityOffset] = job.QuantityControl;
    p[kSettingsQuantityOffset + 1] = 0;
    Put32(p + kSettingsQuantityOffset + 2, static_cast<uint32_t>(job.QuantityLimit));

    // Independent of the programmer version, so a variant A request carries these three tables
    // twice.
    if (job.FamilyCode == kFamilySi4010) {
        PutTable(p + kSettingsSi4010TableOffset, job.NbfSize);
        PutTable(p + kSettingsSi4010TableOffset + 8, job.NbfCrc);
        PutTable(p + kSettingsSi4010TableOffset + 16, job.NbfAcc);
    }

    // Ascending order: a text that fills its field is cut by the next one.
    PutText16(job.ChipName, p + kSettingsChipNameOffset);
    PutText16(job.ImageName, p + kSettingsImageNameOffset);
    PutText16(job.ImageVersion, p + kSettingsVersionOffset);
    PutText16(job.ImageDate, p + kSettingsDateOffset);

    // Fills bytes 312..515, which the checksum below covers.
    for (uint16_t i = kSettingsFillerOffset; i < kSettingsChecksumOffset; ++i) {
        p[i] = static_cast<uint8_t>(ctx.Random() % 255u);
    }

    Put16(p + kSettingsChecksumOffset,
          PacketChecksum(p, kSettingsTagOffset, kSettingsChecksumOffset - 1));
    const uint32_t sum = GetBinaryCheckSum(p, kSettingsTagOffset, kSettingsBalanceOffset - 1);
    // Brings the sum to zero modulo 0x10000: a low word of 0xF234 gives 0x0DCC, and a low word of
    // 0 gives 0 through the outer mask.
    Put16(p + kSettingsBalanceOffset, (0x10000u - (sum & 0xFFFFu)) & 0xFFFFu);

    std::memcpy(p + kSettingsCopyOffset, p + kSettingsTagOffset, kSettingsCopyLength);

    const uint8_t maskA = SettingsMaskA(0);
    const uint8_t maskB = SettingsMaskB();
    // The 512 pairs span bytes 8..1031, so the header stays plain. For parameter 0 the masks are
    // 0xDC and 0xBA.
    for (uint16_t i = 0; i < kSettingsPayloadSize / 2; ++i) {
        p[kSettingsTagOffset + 2 * i] ^= maskA;
        p[kSettingsTagOffset + 2 * i + 1] ^= maskB;
    }

    Put16(p + kSettingsRequestSize - 2, PacketChecksum(p, 0, kSettingsRequestSize - 3));
    return kSettingsRequestSize;
}

void SendSettingsBlock(LinkContext& ctx, ChannelSession& ch) {
    SendBuiltPacket(ch, BuildSettingsBlock(ctx, ch));
}

}  // namespace kelvor::link
