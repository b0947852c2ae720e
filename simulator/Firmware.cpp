/*
 * Plays the programmer's end of the link: takes one packet, checks it, carries it out on simulated
 * chips and writes the reply into the caller's buffer. Handle answers identify requests directly
 * and sends other packets through a table that pairs a form check with a run step, so a packet
 * refused by its form leaves the chips untouched. The run steps share the open transfer with its
 * next block number, the held settings, and a record of the last programmed bytes that a later
 * comparison reads. Blocks of a run must arrive in order from 0, and a refusal closes the open
 * transfer.
 */
#include "simulator/Firmware.h"

#include <algorithm>
#include <cstring>

#include "link/LinkFrame.h"

namespace kelvor::sim {

// Working state of one packet on its way through Check and Run. The pointers borrow the caller's
// buffers and an Outcome local to the handling method, so a Request must not outlive that call.
struct Firmware::Request {
    const uint8_t* Packet = nullptr;
    uint16_t Length = 0;
    RequestHeader Header;
    RequestKind Kind = RequestKind::Unknown;
    FamilyClass Family = FamilyClass::Flash8051;
    bool HasCommon = false;  // a CommonBlock sits at offset 8
    // Filled by CheckCommonBlockRequest. Image blocks, Si4010 program blocks and the long Si4010
    // blank check do not pass through it, so their run steps must not use Common or FlashBytes.
    CommonBlock Common;
    uint8_t* Reply = nullptr;
    Outcome* Out = nullptr;
    Verdict* Why = nullptr;

    [[nodiscard]] const uint8_t* CommonBytes() const { return Packet + kHeaderSize; }
    [[nodiscard]] uint32_t FlashBytes() const { return Common.FlashSizeKB * 1024u; }
    bool Fail(uint8_t status, const char* text) { return Why->Fail(status, "%s", text); }
};

namespace {

// The parameter selects a kind for control commands only; for block commands it is a block number.
// An unknown control sub-function gives Unknown although its command is in the table, so
// CheckControl has to refuse it.
RequestKind KindOf(const RequestHeader& h) {
    switch (h.Command) {
        case kCmdSettings:
            return RequestKind::Settings;
        case kCmdImageBlock:
            return RequestKind::ImageBlock;
        case kCmdProgramBlock:
            return RequestKind::ProgramBlock;
        case kCmdReadBlock:
            return RequestKind::ReadBlock;
        case kCmdControl:
            switch (h.Parameter) {
                case kControlErase:
                    return RequestKind::Erase;
                case kControlBlankCheck:
                    return RequestKind::BlankCheck;
                case kControlWriteLock:
                    return RequestKind::WriteLock;
                case kControlVerifyStart:
                    return RequestKind::VerifyStart;
                default:
                    break;
            }
            break;
        default:
            break;
    }
    return RequestKind::Unknown;
}

// Decides whether an injected status still lets the request run. A match counts as success because
// it is the good answer of a verify made inside the programmer.
bool IsSuccess(uint8_t status) {
    return status == kStatusOk || status == kStatusMatch;
}

}  // namespace

FirmwareConfig MakeFirmwareConfig(const SimOptions& o) {
    FirmwareConfig c;
    c.Identity = o.Identity;
    c.Silent = o.Silent;
    c.Chip = o.Chip;
    c.VerifyByStatus = o.VerifyByStatus;
    c.SocketFamily = o.SocketFamily;
    c.StatusFaults = o.StatusFaults;
    c.WeakCells = o.WeakCells;
    return c;
}

// Looks at the single character after the first capital V: "V4.1" gives true and "V3.9" false. An
// identity without a V, or with the V at its end, gives false.
bool IdentityIsV4(const std::string& identity) {
    const size_t v = identity.find('V');
    return v != std::string::npos && v + 1 < identity.size() &&
           static_cast<unsigned char>(identity[v + 1]) >= '4';
}

// Run is called only after Check returned true, so it relies on the lengths and ranges tested
// there. A new command needs an entry here and also a case in KindOf, because the fault counters
// and RunControl go by kind.
const Firmware::CommandEntry Firmware::kCommands[] = {
    {kCmdSettings, &Firmware::CheckSettings, &Firmware::RunSettings},
    {kCmdImageBlock, &Firmware::CheckImageBlock, &Firmware::RunImageBlock},
    {kCmdControl, &Firmware::CheckControl, &Firmware::RunControl},
    {kCmdProgramBlock, &Firmware::CheckProgramBlock, &Firmware::RunProgramBlock},
    {kCmdReadBlock, &Firmware::CheckReadBlock, &Firmware::RunReadBlock},
};

// The run steps index chips_ by the numeric value of FamilyClass, so the chips must be listed in
// the order of that enum.
Firmware::Firmware(const FirmwareConfig& config)
    : config_(config),
      programmerV4_(IdentityIsV4(config.Identity)),
      chips_{TargetChip(FamilyClass::Flash8051, config.Chip),
             TargetChip(FamilyClass::SiM3, config.Chip), TargetChip(FamilyClass::Cpt, config.Chip),
             TargetChip(FamilyClass::Si4010, config.Chip)},
      storedImage_(kImageSize, 0xFF),
      programmed_(kImageSize, 0xFF) {
    for (TargetChip& chip : chips_) {
        // The weak cells go to all the chips, whichever family is used later. The result is
        // dropped, so a cell one chip does not take does not stop the others.
        for (uint32_t cell : config_.WeakCells) (void)chip.AddWeakCell(cell);
    }
}

// The length must fit exactly and is compared first, which keeps memcmp inside the packet.
bool Firmware::IsIdentifyRequest(const uint8_t* packet, uint16_t length) {
    return length == sizeof kIdentifySignature &&
           std::memcmp(packet, kIdentifySignature, sizeof kIdentifySignature) == 0;
}

// Refusals are tested in a fixed order: packet form, command, family, then the command's own
// Check. The first failure sets the status that is sent. ReplyLength tells the caller how much of
// reply to send.
Outcome Firmware::Handle(const uint8_t* packet, uint16_t length, uint8_t* reply) {
    Outcome out;
    if (IsIdentifyRequest(packet, length)) {
        out.Kind = RequestKind::Identify;
        out.Accepted = true;
        // Identifying also breaks off a running transfer. It returns before the request counter
        // moves, so faults set by AtRequest do not count it.
        EndTransfer();
        if (!config_.Silent) out.ReplyLength = IdentifyReply(reply);
        return out;
    }

    // Refused requests take a number too, while kindCount_ moves for accepted ones only. A fault
    // whose AtRequest lands on a refused request has no effect, as that path returns before the
    // faults are looked up.
    out.Number = ++requestCount_;
    Request r;
    r.Packet = packet;
    r.Length = length;
    r.Reply = reply;
    r.Out = &out;
    r.Why = &out.Why;

    const CommandEntry* entry = nullptr;
    if (CheckPacket(packet, length, out.Why)) {
        r.Header = ReadHeader(packet);
        r.Kind = KindOf(r.Header);
        r.Family = ClassOfFamily(r.Header.FamilyCode);
        out.Kind = r.Kind;
        for (const CommandEntry& e : kCommands) {
            if (e.Code == r.Header.Command) entry = &e;
        }
        if (entry == nullptr) {
            out.Why.Fail(kStatusUnknownCommand, "command %02X is not known", r.Header.Command);
        } else if (!IsSupportedFamily(r.Header.FamilyCode)) {
            out.Why.Fail(kStatusChipUnmatched, "family %u is not supported", r.Header.FamilyCode);
        } else if ((this->*entry->Check)(r)) {
            out.Accepted = true;
        }
    } else if (length >= kHeaderSize) {
        // The packet failed its check but is long enough for a header, so the refusal can still
        // echo its command and chip codes. For a shorter packet the header keeps its default
        // values.
        r.Header = ReadHeader(packet);
        out.Kind = KindOf(r.Header);
    }

    if (!out.Accepted) {
        EndTransfer();
        out.Status = out.Why.Status;
        out.ReplyLength = StatusReply(r, out.Why.Status);
        return out;
    }

    // Counted before the lookup, so a request is included in its own occurrence number. Kind
    // cannot be Unknown here, since CheckControl turns that away.
    ++kindCount_[static_cast<size_t>(r.Kind)];
    uint8_t injected = 0;
    const bool inject = InjectedStatus(r, injected);
    if (inject && !IsSuccess(injected)) {
        // A failing status: the programmer gives up without touching anything.
        EndTransfer();
        out.Injected = true;
        out.Status = injected;
        out.ReplyLength = StatusReply(r, injected);
        return out;
    }
    (this->*entry->Run)(r);
    // Refusals that depend on the state (order, the held settings) are found while running.
    const uint8_t why = out.Why.Status;
    // Other results of a run, such as a locked chip or flash that is not erased, keep Accepted
    // true: the request was in order and the chip gave the answer.
    if (why == kStatusCommunicationError || why == kStatusPacketDataError ||
        why == kStatusAddressOutOfChip) {
        out.Accepted = false;
    }
    // An injected success lets the run go ahead, so chips and transfer state have changed as
    // usual. Just the reply is replaced, and even a data block becomes a status reply.
    if (inject) {
        out.Injected = true;
        out.DataReply = false;
        out.Status = injected;
        out.ReplyLength = StatusReply(r, injected);
    }
    return out;
}

// Answers a frame that yielded no packet. With no header to echo, the reply carries the default
// header values. The request counter stays as it is, but an open transfer is closed.
Outcome Firmware::HandleBrokenFrame(const char* reason, uint8_t* reply) {
    Outcome out;
    out.Why.Fail(kStatusPacketDataError, "%s", reason);
    EndTransfer();
    Request r;
    r.Reply = reply;
    r.Out = &out;
    r.Why = &out.Why;
    out.Status = kStatusPacketDataError;
    out.ReplyLength = StatusReply(r, kStatusPacketDataError);
    return out;
}

// The first matching entry wins, so the order of StatusFaults matters. With AtRequest set, Kind
// and Occurrence are ignored. With AtRequest 0, Occurrence 0 hits every accepted request of the
// kind and Occurrence 2 just the second.
bool Firmware::InjectedStatus(const Request& r, uint8_t& status) const {
    const uint32_t occurrence = kindCount_[static_cast<size_t>(r.Kind)];
    for (const StatusFault& f : config_.StatusFaults) {
        const bool hit = f.AtRequest != 0 ? f.AtRequest == r.Out->Number
                                          : f.Kind == r.Kind &&
                                                (f.Occurrence == 0 || f.Occurrence == occurrence);
        if (hit) {
            status = f.Status;
            return true;
        }
    }
    return false;
}

// --- Replies ------------------------------------------------------------------------------

uint16_t Firmware::StatusReply(Request& r, uint8_t status) {
    // 8 header bytes, 1 status byte and 2 checksum bytes make the fixed length of 11. The checksum
    // bounds are the first and last index, so 0 to 8 covers header and status.
    uint8_t* p = r.Reply;
    p[0] = r.Header.Command;
    WriteLe16(p + 1, r.Header.Parameter);
    p[3] = kHeaderMark;
    p[4] = r.Header.FamilyCode;
    p[5] = r.Header.ChipCode;
    WriteLe16(p + 6, 1);
    p[8] = status;
    WriteLe16(p + 9, link::PacketChecksum(p, 0, 8));
    // The run steps return nothing, so their result reaches Handle through Out.
    r.Out->Status = status;
    r.Out->DataReply = false;
    r.Out->ReplyLength = 11;
    return 11;
}

// The payload must already lie at Reply + kHeaderSize; this puts the header before it and the
// checksum behind it. For a block of 4096 bytes the checksum goes to offset 4104 and the reply is
// 4106 bytes long, which the caller's buffer must hold.
uint16_t Firmware::DataReply(Request& r, uint16_t dataLength) {
    uint8_t* p = r.Reply;
    p[0] = r.Header.Command;
    WriteLe16(p + 1, r.Header.Parameter);
    p[3] = kHeaderMark;
    p[4] = r.Header.FamilyCode;
    p[5] = r.Header.ChipCode;
    WriteLe16(p + 6, dataLength);
    const uint16_t end = static_cast<uint16_t>(kHeaderSize + dataLength);
    WriteLe16(p + end, link::PacketChecksum(p, 0, end - 1u));
    r.Out->DataReply = true;
    r.Out->ReplyLength = static_cast<uint16_t>(end + kChecksumSize);
    return r.Out->ReplyLength;
}

uint16_t Firmware::IdentifyReply(uint8_t* p) const {
    // A3 A5 35, the text length, reserved bytes, the text with its NUL from offset 27.
    const auto n = static_cast<uint16_t>(std::min(config_.Identity.size(), kMaxIdentityLength));
    // Clears the reserved bytes, as the buffer may still hold something from before.
    std::memset(p, 0, kIdentityTextOffset);
    std::memcpy(p, kIdentifySignature, sizeof kIdentifySignature);
    p[3] = static_cast<uint8_t>(n);
    std::memcpy(p + kIdentityTextOffset, config_.Identity.data(), n);
    p[kIdentityTextOffset + n] = 0;
    // For an identity of 10 characters the NUL sits at 37 and end is 38. The payload length is
    // then 38 - 8 = 30, and the checksum brings the reply to 40 bytes.
    const auto end = static_cast<uint16_t>(kIdentityTextOffset + n + 1);
    WriteLe16(p + 6, static_cast<uint16_t>(end - kHeaderSize));
    WriteLe16(p + end, link::PacketChecksum(p, 0, end - 1u));
    return static_cast<uint16_t>(end + kChecksumSize);
}

// --- Checks -------------------------------------------------------------------------------

bool Firmware::CheckCommonBlockRequest(Request& r) {
    // Tested before decoding, so that the decoder has a whole block to read. Longer payloads pass
    // because program packets append their data; the callers test the exact size first.
    if (r.Header.PayloadLength < kCommonBlockSize) {
        return r.Why->Fail(kStatusPacketDataError, "payload of %u bytes has no CommonBlock",
                           r.Header.PayloadLength);
    }
    r.HasCommon = true;
    return DecodeCommonBlock(r.CommonBytes(), r.Header.FamilyCode, r.Header.ChipCode, false,
                             r.Common, *r.Why);
}

bool Firmware::CheckBlockParameter(Request& r) {
    // The parameter is the block's start in KB. With a 62 KB flash, 60 passes and 64 does not.
    // Common must be decoded before this call, and RunFlashProgram relies on the start lying
    // inside the flash.
    const uint16_t k = r.Header.Parameter;
    if (k % 4 != 0) {
        return r.Why->Fail(kStatusPacketDataError, "block %u KB is not a multiple of 4", k);
    }
    if (k >= r.Common.FlashSizeKB) {
        return r.Why->Fail(kStatusAddressOutOfChip, "block %u KB beyond a %u KB flash", k,
                           r.Common.FlashSizeKB);
    }
    return true;
}

bool Firmware::CheckSettings(Request& r) {
    // Decodes into pending_ and not into held_, so a settings request that is refused or meets an
    // injected failure leaves the held settings as they were.
    const uint8_t status =
        DecodeSettingsRequest(r.Packet, r.Length, programmerV4_, pending_, r.Why);
    return status == kStatusOk;
}

bool Firmware::CheckImageBlock(Request& r) {
    // An image block brings no CommonBlock, so only its size and alignment can be judged here.
    // RunImageBlock compares it with the held settings.
    if (r.Header.PayloadLength != kBlockBytes) {
        return r.Why->Fail(kStatusPacketDataError, "image block payload %u, not 4096",
                           r.Header.PayloadLength);
    }
    if (r.Header.Parameter % 4 != 0) {
        return r.Why->Fail(kStatusPacketDataError, "block %u KB is not a multiple of 4",
                           r.Header.Parameter);
    }
    return true;
}

bool Firmware::CheckSi4010BlankForm(Request& r) {
    // This form has fixed bytes where a CommonBlock would sit, and HasCommon stays false.
    const uint8_t* p = r.Packet;
    if (p[4] != kFamilySi4010 || p[5] != 0) {
        return r.Fail(kStatusPacketDataError, "Si4010 blank check without F0 00 in its header");
    }
    if (p[8] != 0 || p[9] != 0 || p[10] != 0 || p[11] != kHeaderMark || p[12] != kFamilySi4010 ||
        p[13] != 0) {
        return r.Fail(kStatusPacketDataError, "Si4010 blank check bytes 8..13 wrong");
    }
    // Only the low three bits may be set: 05 passes, 08 is refused.
    if ((p[15] & ~0x07u) != 0) {
        return r.Why->Fail(kStatusPacketDataError, "target flags %02X", p[15]);
    }
    for (int i = 24; i < 280; ++i) {
        if (p[i] != 0) {
            return r.Why->Fail(kStatusPacketDataError, "Si4010 blank check byte %d is %02X", i,
                               p[i]);
        }
    }
    return true;
}

bool Firmware::CheckControl(Request& r) {
    if (r.Kind == RequestKind::Unknown) {
        return r.Why->Fail(kStatusUnknownCommand, "control sub-function %04X is not known",
                           r.Header.Parameter);
    }
    // Must come before the test for 64 bytes, which this form of the blank check would fail.
    if (r.Kind == RequestKind::BlankCheck && r.Header.PayloadLength == kSi4010BlankPayload) {
        return CheckSi4010BlankForm(r);
    }
    if (r.Header.PayloadLength != kCommonBlockSize) {
        return r.Why->Fail(kStatusPacketDataError, "control payload %u, not 64",
                           r.Header.PayloadLength);
    }
    if (!CheckCommonBlockRequest(r)) return false;
    // CPT parts take none of the control commands and Si4010 parts take just blank check and
    // verify start. The flash families take all four.
    const bool supported = r.Family == FamilyClass::Cpt ? false
                                                        : r.Family != FamilyClass::Si4010 ||
                                                              (r.Kind == RequestKind::BlankCheck ||
                                                               r.Kind == RequestKind::VerifyStart);
    if (!supported) {
        return r.Why->Fail(kStatusUnknownCommand, "%s is not a command for family %u",
                           RequestKindName(r.Kind), r.Header.FamilyCode);
    }
    return true;
}

bool Firmware::CheckSi4010BlockForm(Request& r) {
    const uint8_t* p = r.Packet;
    if (r.Header.PayloadLength != kSi4010BlockPayload || p[5] != 0) {
        return r.Why->Fail(kStatusPacketDataError, "Si4010 block with payload %u, chip %u",
                           r.Header.PayloadLength, p[5]);
    }
    if (ReadLe16(p + 8) != r.Header.Parameter) {
        return r.Why->Fail(kStatusPacketDataError, "Si4010 block %u repeats as %u",
                           r.Header.Parameter, ReadLe16(p + 8));
    }
    if (p[11] != kHeaderMark || p[12] != kFamilySi4010 || p[13] != 0) {
        return r.Fail(kStatusPacketDataError, "Si4010 block bytes 11..13 wrong");
    }
    if ((p[15] & ~0x07u) != 0) {
        return r.Why->Fail(kStatusPacketDataError, "target flags %02X", p[15]);
    }
    // Blocks count files from 0, so a packet that announces 3 files admits blocks 0, 1 and 2.
    if (r.Header.Parameter >= p[10]) {
        return r.Why->Fail(kStatusPacketDataError, "Si4010 block %u of %u files",
                           r.Header.Parameter, p[10]);
    }
    return true;
}

bool Firmware::CheckProgramBlock(Request& r) {
    switch (r.Family) {
        case FamilyClass::Si4010:
            return CheckSi4010BlockForm(r);
        case FamilyClass::Cpt:
            // A CPT is programmed by a single packet of 64 + 1024 = 1088 payload bytes, which is
            // why its parameter has to be 0.
            if (r.Header.PayloadLength != kCommonBlockSize + kCptProgramBytes) {
                return r.Why->Fail(kStatusPacketDataError, "CPT program payload %u, not 1088",
                                   r.Header.PayloadLength);
            }
            if (r.Header.Parameter != 0) {
                return r.Why->Fail(kStatusPacketDataError, "CPT program parameter %u",
                                   r.Header.Parameter);
            }
            return CheckCommonBlockRequest(r);
        case FamilyClass::Flash8051:
        case FamilyClass::SiM3:
            break;
    }
    // The payload is 64 + 4096 bytes even for a last block that overhangs the flash;
    // RunFlashProgram cuts off the excess.
    if (r.Header.PayloadLength != kCommonBlockSize + kBlockBytes) {
        return r.Why->Fail(kStatusPacketDataError, "program payload %u, not 4160",
                           r.Header.PayloadLength);
    }
    return CheckCommonBlockRequest(r) && CheckBlockParameter(r);
}

bool Firmware::CheckReadBlock(Request& r) {
    if (r.Header.PayloadLength != kCommonBlockSize) {
        return r.Why->Fail(kStatusPacketDataError, "read payload %u, not 64",
                           r.Header.PayloadLength);
    }
    if (!CheckCommonBlockRequest(r)) return false;
    if (r.Family == FamilyClass::Cpt) {
        if (r.Header.Parameter != 0) {
            return r.Why->Fail(kStatusPacketDataError, "CPT read parameter %u", r.Header.Parameter);
        }
        return true;
    }
    return CheckBlockParameter(r);
}

// --- Runs ---------------------------------------------------------------------------------

uint8_t Firmware::Guard(const Request& r, bool reads, bool writes) {
    // The first obstacle wins: wrong family in the socket, no response, read lock, write lock. The
    // two flags say which locks matter to the caller. A negative SocketFamily turns the socket
    // test off.
    const TargetChip& chip = chips_[static_cast<size_t>(r.Family)];
    if (config_.SocketFamily >= 0 && r.Header.FamilyCode != config_.SocketFamily) {
        r.Why->Fail(kStatusChipUnmatched, "the socket holds a chip of family %d, not %u",
                    config_.SocketFamily, r.Header.FamilyCode);
        return kStatusChipUnmatched;
    }
    if (chip.Silent()) return kStatusNoResponse;
    if (reads && chip.ReadLocked()) return kStatusReadProtected;
    if (writes && chip.WriteLocked()) return kStatusWriteProtected;
    return kStatusOk;
}

void Firmware::EndWithStatus(Request& r, uint8_t status) {
    // After a failure the host cannot go on with the next block; it has to start the run again.
    EndTransfer();
    StatusReply(r, status);
}

bool Firmware::ContinuesJobRun(const Request& r, Transfer kind) const {
    // Transfer kind, block number, family code and CommonBlock must all fit what the run stored.
    // runCommon_ is compared last, when the other tests have shown that such a run is open.
    return transfer_ == kind && r.Header.Parameter == nextBlock_ &&
           runFamily_ == r.Header.FamilyCode && SameJob(runCommon_.data(), r.CommonBytes());
}

bool Firmware::InSequence(Request& r, bool continues, const char* what, const char* unit) {
    // Block 0 opens a new run in any state. After blocks 0 and 4 the next must be 8, so a block 12
    // is refused and the run is closed.
    if (r.Header.Parameter == 0 || continues) return true;
    r.Why->Fail(kStatusCommunicationError, "%s %u%s out of sequence", what, r.Header.Parameter,
                unit);
    EndWithStatus(r, kStatusCommunicationError);
    return false;
}

// As with InSequence, false means that the reply is already written and the caller has to return
// at once.
bool Firmware::PassesGuard(Request& r, bool reads, bool writes) {
    const uint8_t guard = Guard(r, reads, writes);
    if (guard == kStatusOk) return true;
    EndWithStatus(r, guard);
    return false;
}

void Firmware::ReadChip(const Request& r, uint32_t address, uint8_t* out, uint32_t count) {
    TargetChip& chip = chips_[static_cast<size_t>(r.Family)];
    chip.Read(address, out, count);
    // Past the end of the chip's flash there is nothing but the erased value.
    if (r.HasCommon && r.Family != FamilyClass::Cpt && r.Family != FamilyClass::Si4010) {
        // Reading 4096 bytes at 0 from a 2 KB flash keeps bytes 0 to 2047 and sets 2048 to 4095 to
        // the erased value. CPT and Si4010 addresses are not measured against FlashSizeKB.
        const uint32_t flash = r.FlashBytes();
        for (uint32_t i = 0; i < count; ++i) {
            if (address + i >= flash) out[i] = chip.ErasedValue();
        }
    }
}

void Firmware::RunSettings(Request& r) {
    // The old transfer is closed first, because closing it later would also end the download
    // opened below.
    EndTransfer();
    held_ = pending_;
    haveSettings_ = true;
    downloadComplete_ = false;
    transfer_ = Transfer::Download;
    nextBlock_ = 0;
    StatusReply(r, kStatusOk);
}

void Firmware::RunImageBlock(Request& r) {
    const uint16_t k = r.Header.Parameter;
    // A download opens with a settings request and goes on in steps of 4 from block 0. Since a
    // refusal closes it, the host has to send the settings again.
    if (transfer_ != Transfer::Download || k != nextBlock_) {
        r.Why->Fail(kStatusCommunicationError, "image block %u KB out of sequence", k);
        EndWithStatus(r, kStatusCommunicationError);
        return;
    }
    if (r.Header.FamilyCode != held_.Header.FamilyCode ||
        r.Header.ChipCode != held_.Header.ChipCode) {
        r.Why->Fail(kStatusPacketDataError, "image block for family %u, settings for %u",
                    r.Header.FamilyCode, held_.Header.FamilyCode);
        EndWithStatus(r, kStatusPacketDataError);
        return;
    }
    const bool cpt = held_.Header.FamilyCode == kFamilyCpt;
    if (!cpt && k >= held_.Common.FlashSizeKB) {
        r.Why->Fail(kStatusAddressOutOfChip, "image block %u KB beyond %u KB", k,
                    held_.Common.FlashSizeKB);
        EndWithStatus(r, kStatusAddressOutOfChip);
        return;
    }
    // A CPT image is one block, stored from the index of its config area. Other families use the
    // block number as KB, so block 8 goes to offset 8192.
    const uint32_t at = cpt ? CptStartIndex(held_.Common.ConfigAreaStart) : k * 1024u;
    std::memcpy(storedImage_.data() + at, r.Packet + kHeaderSize, kBlockBytes);
    nextBlock_ = static_cast<uint16_t>(k + 4);
    // The last block may overhang: a 62 KB flash is complete after block 60, because 64 >= 62.
    if (cpt || nextBlock_ >= held_.Common.FlashSizeKB) {
        EndTransfer();
        downloadComplete_ = true;
    }
    StatusReply(r, kStatusOk);
}

void Firmware::RunControl(Request& r) {
    // Done for all control commands; RunVerifyStart opens its own read run after this point.
    EndTransfer();
    switch (r.Kind) {
        case RequestKind::Erase:
            RunErase(r);
            return;
        case RequestKind::BlankCheck:
            RunBlankCheck(r);
            return;
        case RequestKind::WriteLock:
            RunWriteLock(r);
            return;
        case RequestKind::VerifyStart:
            RunVerifyStart(r);
            return;
        default:
            break;
    }
    StatusReply(r, kStatusUnknownCommand);
}

void Firmware::RunErase(Request& r) {
    // Neither lock stops an erase; only the socket and response tests apply.
    if (!PassesGuard(r, false, false)) return;
    chips_[static_cast<size_t>(r.Family)].Erase();
    // The chip no longer holds the programmed bytes, so the last run must not serve a comparison.
    programRunDone_ = false;
    StatusReply(r, kStatusOk);
}

void Firmware::RunBlankCheck(Request& r) {
    if (!PassesGuard(r, true, false)) return;
    const TargetChip& chip = chips_[static_cast<size_t>(r.Family)];
    // The request may have come without a CommonBlock, so the extent is the chip's own memory size
    // and not FlashBytes. The failure status differs as well.
    if (r.Family == FamilyClass::Si4010) {
        StatusReply(r, chip.IsBlank(0, chip.MemorySize()) ? kStatusOk : kBurnNotEmpty);
        return;
    }
    StatusReply(r, chip.IsBlank(0, r.FlashBytes()) ? kStatusOk : kStatusNotBlank);
}

void Firmware::RunWriteLock(Request& r) {
    if (!PassesGuard(r, false, false)) return;
    TargetChip& chip = chips_[static_cast<size_t>(r.Family)];
    const CommonBlock& c = r.Common;
    bool readLock = false;
    bool writeLock = false;
    if (r.Family == FamilyClass::SiM3) {
        // Any value other than 5A locks nothing on this family, and no lock byte is written to the
        // flash.
        readLock = writeLock = c.LockByte1 == 0x5A;
    } else {
        // The lock byte lies just below the reserved pages at the top of the flash.
        const uint32_t flashEnd = r.FlashBytes() - 1u;
        // With 64 KB and 2 reserved pages the lock byte goes to 65535 - 512 = 65023. With a page
        // count outside 1 to 4 it takes the last byte of the flash.
        const uint32_t lockAt = c.ReservedPages >= 1 && c.ReservedPages <= 4
                                    ? flashEnd - 256u * c.ReservedPages
                                    : flashEnd;
        chip.WriteLockByte(lockAt, c.LockByte1);
        // FF is the unlocked value. A first byte other than FF locks both directions; a first byte
        // FF with a second byte such as FE locks writing alone.
        readLock = c.LockByte1 != 0xFF;
        writeLock = readLock;
        if (HasTwoLockBytes(c.FamilyCode)) {
            chip.WriteLockByte(lockAt - 1u, c.LockByte2);
            writeLock = readLock || c.LockByte2 != 0xFF;
        }
    }
    // Joined with the present locks, so this command can add a lock but not lift one.
    chip.SetLocks(chip.ReadLocked() || readLock, chip.WriteLocked() || writeLock);
    StatusReply(r, kStatusOk);
}

void Firmware::RunVerifyStart(Request& r) {
    if (!PassesGuard(r, true, false)) return;
    if (config_.VerifyByStatus) {
        ReplyComparison(r);
        return;
    }
    // The verify start answers with block 0; the reads that follow go on from block 4.
    ReadChip(r, 0, r.Reply + kHeaderSize, kBlockBytes);
    DataReply(r, kBlockBytes);
    // Set after RunControl has closed the earlier transfer. Family and CommonBlock are kept so
    // that ContinuesJobRun can tell whether block 4 belongs to this verify.
    transfer_ = Transfer::Read;
    nextBlock_ = 4;
    runFamily_ = r.Header.FamilyCode;
    std::memcpy(runCommon_.data(), r.CommonBytes(), kCommonBlockSize);
    programRunDone_ = false;
}

void Firmware::RunReadBlock(Request& r) {
    const uint16_t k = r.Header.Parameter;
    if (!InSequence(r, ContinuesJobRun(r, Transfer::Read), "read block", " KB")) return;
    if (!PassesGuard(r, true, false)) return;
    // The CPT verify compares its 512 bytes on the PC: it always gets them.
    if (config_.VerifyByStatus && programRunDone_ && r.Family != FamilyClass::Cpt) {
        EndTransfer();
        ReplyComparison(r);
        return;
    }
    programRunDone_ = false;
    // A CPT read is complete in one reply, so no run is left open.
    if (r.Family == FamilyClass::Cpt) {
        EndTransfer();
        ReadChip(r, CptStartIndex(r.Common.ConfigAreaStart), r.Reply + kHeaderSize, kCptReadBytes);
        DataReply(r, kCptReadBytes);
        return;
    }
    ReadChip(r, k * 1024u, r.Reply + kHeaderSize, kBlockBytes);
    DataReply(r, kBlockBytes);
    transfer_ = Transfer::Read;
    nextBlock_ = static_cast<uint16_t>(k + 4);
    runFamily_ = r.Header.FamilyCode;
    std::memcpy(runCommon_.data(), r.CommonBytes(), kCommonBlockSize);
    if (nextBlock_ >= r.Common.FlashSizeKB) EndTransfer();
}

void Firmware::RunProgramBlock(Request& r) {
    switch (r.Family) {
        case FamilyClass::Si4010:
            RunSi4010Program(r);
            return;
        case FamilyClass::Cpt:
            RunCptProgram(r);
            return;
        case FamilyClass::Flash8051:
        case FamilyClass::SiM3:
            break;
    }
    RunFlashProgram(r);
}

void Firmware::StartProgramRun(const Request& r) {
    transfer_ = Transfer::Program;
    programRunDone_ = false;
    programmedFamily_ = r.Family;
    // Old bytes stay in programmed_, but without a range they take no part in a comparison.
    programmedRangeCount_ = 0;
    runFamily_ = r.Header.FamilyCode;
    // Si4010 blocks have no CommonBlock to store, which is why RunSi4010Program tests continuity
    // itself.
    if (r.HasCommon) std::memcpy(runCommon_.data(), r.CommonBytes(), kCommonBlockSize);
}

void Firmware::NoteProgrammed(uint32_t address, const uint8_t* data, uint32_t count) {
    if (address >= kImageSize) return;
    // Cuts the copy at the end of the image. The return above keeps this subtraction from
    // wrapping.
    count = std::min(count, kImageSize - address);
    std::memcpy(programmed_.data() + address, data, count);
    // Consecutive blocks extend one range; Si4010 slots each get their own.
    if (programmedRangeCount_ > 0) {
        ProgrammedRange& last = programmedRanges_[programmedRangeCount_ - 1];
        // Adjacency alone decides: blocks at 0 and 4096 become one range of 8192 bytes, and a
        // Si4010 file that fills its slot is joined by the next one.
        if (last.Address + last.Count == address) {
            last.Count += count;
            return;
        }
    }
    if (programmedRangeCount_ < programmedRanges_.size()) {
        programmedRanges_[programmedRangeCount_++] = {address, count};
    }
}

void Firmware::RunFlashProgram(Request& r) {
    const uint16_t k = r.Header.Parameter;
    if (!InSequence(r, ContinuesJobRun(r, Transfer::Program), "program block", " KB")) return;
    if (!PassesGuard(r, false, true)) return;
    if (k == 0) StartProgramRun(r);
    const uint32_t at = k * 1024u;
    // In a 62 KB flash, block 60 starts at 61440 and 2048 bytes remain, so only those are
    // programmed. The subtraction cannot wrap, since CheckBlockParameter keeps the start below the
    // flash size.
    const uint32_t count = std::min<uint32_t>(kBlockBytes, r.FlashBytes() - at);
    const uint8_t* data = r.Packet + kHeaderSize + kCommonBlockSize;
    TargetChip& chip = chips_[static_cast<size_t>(r.Family)];
    const bool programmed = chip.ProgramFlash(at, data, count);
    // Noted even when programming failed. That does no harm, as programRunDone_ was cleared at
    // block 0 and stays false on the failure path.
    NoteProgrammed(at, data, count);
    if (!programmed) {
        r.Why->Fail(kStatusNotErased, "block %u KB: the flash there is not erased", k);
        EndWithStatus(r, kStatusNotErased);
        return;
    }
    nextBlock_ = static_cast<uint16_t>(k + 4);
    if (nextBlock_ >= r.Common.FlashSizeKB) {
        EndTransfer();
        // Set after the last block, so a run that broke off earlier cannot count as a match.
        programRunDone_ = true;
    }
    StatusReply(r, kStatusOk);
}

void Firmware::RunSi4010Program(Request& r) {
    const uint16_t k = r.Header.Parameter;
    const uint8_t files = r.Packet[10];
    const bool continues =
        transfer_ == Transfer::Program && k == nextBlock_ && runFamily_ == kFamilySi4010;
    if (!InSequence(r, continues, "Si4010 block", "")) return;
    if (!PassesGuard(r, false, true)) return;
    if (k == 0) StartProgramRun(r);
    // The size table starts at offset 16 with two bytes a file. The slot number is tested first,
    // so that no entry beyond the table is read.
    const uint16_t size = k < kSi4010Slots ? ReadLe16(r.Packet + 16 + 2 * k) : 0;
    if (k >= kSi4010Slots || size > kSi4010SlotBytes) {
        r.Why->Fail(kBurnOutsideNvm, "NBF file %u of %u bytes does not fit a slot", k + 1u, size);
        EndWithStatus(r, kBurnOutsideNvm);
        return;
    }
    // Files start at fixed slot boundaries whatever their sizes, so a short file leaves a gap
    // before the next.
    const uint32_t at = static_cast<uint32_t>(k) * kSi4010SlotBytes;
    const uint8_t* data = r.Packet + 24;
    const uint8_t burn = chips_[static_cast<size_t>(r.Family)].Burn(at, data, size);
    if (burn != kStatusOk) {
        r.Why->Fail(burn, "NBF file %u cannot be burnt over the NVM's bits", k + 1u);
        EndWithStatus(r, burn);
        return;
    }
    NoteProgrammed(at, data, size);
    nextBlock_ = static_cast<uint16_t>(k + 1);
    if (nextBlock_ >= files) {
        EndTransfer();
        programRunDone_ = true;
    }
    StatusReply(r, kStatusOk);
}

void Firmware::RunCptProgram(Request& r) {
    EndTransfer();
    if (!PassesGuard(r, false, true)) return;
    StartProgramRun(r);
    // StartProgramRun opened a transfer, but this single packet is the whole run, so it is closed
    // again at once.
    EndTransfer();
    const uint32_t at = CptStartIndex(r.Common.ConfigAreaStart);
    const uint8_t* data = r.Packet + kHeaderSize + kCommonBlockSize;
    chips_[static_cast<size_t>(r.Family)].Rewrite(at, data, kCptProgramBytes);
    NoteProgrammed(at, data, kCptProgramBytes);
    programRunDone_ = true;
    StatusReply(r, kStatusOk);
}

bool Firmware::ChipMatchesProgrammed() {
    if (!programRunDone_) return false;
    const TargetChip& chip = chips_[static_cast<size_t>(programmedFamily_)];
    uint8_t buffer[256];
    for (size_t i = 0; i < programmedRangeCount_; ++i) {
        const ProgrammedRange& range = programmedRanges_[i];
        // Compares in pieces of at most 256 bytes: a range of 600 is read as 256, 256 and 88. Gaps
        // between ranges are not looked at.
        for (uint32_t done = 0; done < range.Count; done += sizeof buffer) {
            const uint32_t n = std::min<uint32_t>(sizeof buffer, range.Count - done);
            chip.Read(range.Address + done, buffer, n);
            if (std::memcmp(buffer, programmed_.data() + range.Address + done, n) != 0) {
                return false;
            }
        }
    }
    return true;
}

void Firmware::ReplyComparison(Request& r) {
    // Needs a finished run on the same family class. This must be worked out before the flag is
    // cleared below, because ChipMatchesProgrammed reads it.
    const bool match = programmedFamily_ == r.Family && ChipMatchesProgrammed();
    // A run serves one comparison; asking again without programming gives a verify error.
    programRunDone_ = false;
    EndTransfer();
    if (!match) r.Why->Fail(kStatusVerifyError, "the chip differs from the last program run");
    StatusReply(r, match ? kStatusMatch : kStatusVerifyError);
}

}  // namespace kelvor::sim
