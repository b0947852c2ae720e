#pragma once

// Command line of the simulated programmer.
//
// Adding a fault: a field in SimOptions, a setter and a row in kOptions (Options.cpp), a
// line in the usage text; statuses and chip behaviour are applied by the Firmware (through
// FirmwareConfig), what happens on the wire by the LinkEndpoint (through LineFaults); and a
// row in the tests' fault tables.

#include <cstdint>
#include <string>
#include <vector>

#include "simulator/Protocol.h"
#include "simulator/TargetChip.h"

namespace kelvor::sim {

inline constexpr const char* kDefaultName = "SIM1";
inline constexpr const char* kDefaultIdentity = "Kelvor840GPX V4.0";
inline constexpr size_t kMaxIdentityLength = 200;
inline constexpr size_t kMaxNameLength = 64;
inline constexpr size_t kMaxFaultsPerOption = 16;

// Answer a status instead of carrying a request out: at request number AtRequest, or at
// every request of Kind (Occurrence 0), or at the Occurrence-th request of Kind.
struct StatusFault {
    uint8_t Status = 0;
    uint32_t AtRequest = 0;  // 0 when chosen by kind
    RequestKind Kind = RequestKind::Unknown;
    uint32_t Occurrence = 0;
};

struct SimOptions {
    std::string Name = kDefaultName;
    std::string Identity = kDefaultIdentity;
    bool Silent = false;
    std::string LogPath;
    ChipState Chip = ChipState::Blank;
    bool VerifyByStatus = false;
    bool IgnoreStdin = false;
    uint32_t Baud = 0;      // 0: the line is not paced
    int SocketFamily = -1;  // -1: the chip in the socket is whatever the job names
    std::vector<StatusFault> StatusFaults;
    std::vector<uint32_t> BadChecksumAt;
    std::vector<uint32_t> BadFrameAt;
    std::vector<uint32_t> NoReplyAt;
    int64_t HangUpAfter = -1;  // -1: never
    std::vector<uint32_t> WeakCells;
};

enum class ParseResult : uint8_t { Run, Help, Error };

// Parses argv[1..argc-1]. On Error, error says what was wrong.
[[nodiscard]] ParseResult ParseSimOptions(int argc, const char* const* argv, SimOptions& out,
                                          std::string& error);

// The text printed by --help.
[[nodiscard]] const char* UsageText();

}  // namespace kelvor::sim
