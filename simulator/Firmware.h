#pragma once

// The programmer's firmware: one decoded request in, one reply packet out. Pure and
// single-threaded; the pseudo-terminal and the faults of the line live elsewhere.
//
// Adding a command: write a Check (validates the packet, no side effects) and a Run
// (carries it out and writes the reply) and add both to the table in Firmware.cpp; give it
// a RequestKind in KindOf when faults or the log should tell it apart.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "simulator/Options.h"
#include "simulator/Protocol.h"
#include "simulator/RequestCodec.h"
#include "simulator/SettingsDecoder.h"
#include "simulator/TargetChip.h"

namespace kelvor::sim {

struct FirmwareConfig {
    std::string Identity = kDefaultIdentity;
    bool Silent = false;
    ChipState Chip = ChipState::Blank;
    bool VerifyByStatus = false;
    int SocketFamily = -1;
    std::vector<StatusFault> StatusFaults;
    std::vector<uint32_t> WeakCells;
};

[[nodiscard]] FirmwareConfig MakeFirmwareConfig(const SimOptions& options);

// Whether an identity text names a programmer of version 4 or later: the character after
// its first capital V is '4' or above.
[[nodiscard]] bool IdentityIsV4(const std::string& identity);

// What became of one request.
struct Outcome {
    RequestKind Kind = RequestKind::Unknown;
    uint32_t Number = 0;    // 0 for identify requests and broken frames
    uint8_t Status = 0;     // the status answered (status replies only)
    bool Accepted = false;  // passed every check
    bool Injected = false;  // a status fault answered in its place
    bool DataReply = false;
    uint16_t ReplyLength = 0;  // 0: no reply
    Verdict Why;               // why a request was refused
};

class Firmware {
  public:
    static constexpr size_t kReplyCapacity = kMaxReplyPacket;

    explicit Firmware(const FirmwareConfig& config);

    // Handles one decoded packet and writes the reply packet (unframed) into reply, which
    // holds kReplyCapacity bytes.
    Outcome Handle(const uint8_t* packet, uint16_t length, uint8_t* reply);
    // A frame that could not be decoded is answered with status 42.
    Outcome HandleBrokenFrame(const char* reason, uint8_t* reply);

    [[nodiscard]] static bool IsIdentifyRequest(const uint8_t* packet, uint16_t length);

    [[nodiscard]] uint32_t RequestCount() const { return requestCount_; }
    [[nodiscard]] bool ProgrammerV4() const { return programmerV4_; }
    [[nodiscard]] TargetChip& Chip(FamilyClass family) {
        return chips_[static_cast<size_t>(family)];
    }
    // The settings of the last accepted settings request, or null.
    [[nodiscard]] const SettingsRecord* HeldSettings() const {
        return haveSettings_ ? &held_ : nullptr;
    }
    [[nodiscard]] bool DownloadComplete() const { return downloadComplete_; }
    // The image stored by downloads, kImageSize bytes.
    [[nodiscard]] const uint8_t* StoredImage() const { return storedImage_.data(); }

    struct Request;

  private:
    using CheckFn = bool (Firmware::*)(Request&);
    using RunFn = void (Firmware::*)(Request&);
    struct CommandEntry {
        uint8_t Code;
        CheckFn Check;
        RunFn Run;
    };
    static const CommandEntry kCommands[];

    enum class Transfer : uint8_t { None, Download, Program, Read };

    struct ProgrammedRange {
        uint32_t Address = 0;
        uint32_t Count = 0;
    };

    // Checks, one per command code.
    bool CheckSettings(Request& r);
    bool CheckImageBlock(Request& r);
    bool CheckControl(Request& r);
    bool CheckProgramBlock(Request& r);
    bool CheckReadBlock(Request& r);
    bool CheckCommonBlockRequest(Request& r);
    bool CheckSi4010BlankForm(Request& r);
    bool CheckSi4010BlockForm(Request& r);
    bool CheckBlockParameter(Request& r);

    // Runs, one per command code.
    void RunSettings(Request& r);
    void RunImageBlock(Request& r);
    void RunControl(Request& r);
    void RunProgramBlock(Request& r);
    void RunReadBlock(Request& r);

    void RunErase(Request& r);
    void RunBlankCheck(Request& r);
    void RunWriteLock(Request& r);
    void RunVerifyStart(Request& r);
    void RunFlashProgram(Request& r);
    void RunSi4010Program(Request& r);
    void RunCptProgram(Request& r);

    // The chip's answer before any access: 54 for another family than the socket's, 2 for
    // a silent chip, 19 or 16 for a locked one. 0 when the access may go on.
    uint8_t Guard(const Request& r, bool reads, bool writes);
    // Ends the running transfer and answers the request with a status.
    void EndWithStatus(Request& r, uint8_t status);
    // The chip's guard: true when the request may run, else the transfer ends and the
    // request is answered with the guard's status.
    bool PassesGuard(Request& r, bool reads, bool writes);
    // Whether the request's block continues the running transfer of this kind for the same
    // job (the random bytes of the CommonBlock aside).
    [[nodiscard]] bool ContinuesJobRun(const Request& r, Transfer kind) const;
    // Block 0 starts a transfer; any other block must continue one, or the transfer ends and
    // the request is answered with the communication error.
    bool InSequence(Request& r, bool continues, const char* what, const char* unit);
    [[nodiscard]] bool InjectedStatus(const Request& r, uint8_t& status) const;
    void ReadChip(const Request& r, uint32_t address, uint8_t* out, uint32_t count);
    void StartProgramRun(const Request& r);
    void NoteProgrammed(uint32_t address, const uint8_t* data, uint32_t count);
    [[nodiscard]] bool ChipMatchesProgrammed();
    // Answers the verify-by-status comparison and forgets the completed run.
    void ReplyComparison(Request& r);

    uint16_t StatusReply(Request& r, uint8_t status);
    uint16_t DataReply(Request& r, uint16_t dataLength);
    uint16_t IdentifyReply(uint8_t* reply) const;
    void EndTransfer() { transfer_ = Transfer::None; }

    FirmwareConfig config_;
    bool programmerV4_ = false;
    std::array<TargetChip, kFamilyClassCount> chips_;
    uint32_t requestCount_ = 0;
    std::array<uint32_t, 16> kindCount_{};

    SettingsRecord pending_;
    SettingsRecord held_;
    bool haveSettings_ = false;
    bool downloadComplete_ = false;
    std::vector<uint8_t> storedImage_;

    Transfer transfer_ = Transfer::None;
    uint16_t nextBlock_ = 0;
    uint8_t runFamily_ = 0;
    std::array<uint8_t, kCommonBlockSize> runCommon_{};

    // The last program run, for the programmer's own comparison.
    bool programRunDone_ = false;
    FamilyClass programmedFamily_ = FamilyClass::Flash8051;
    std::vector<uint8_t> programmed_;
    std::array<ProgrammedRange, kSi4010Slots> programmedRanges_{};
    size_t programmedRangeCount_ = 0;
};

}  // namespace kelvor::sim
