#pragma once

// The simulated upgrade device: the programmer's boot kernel as the firmware upgrade tool
// sees it over its USB-serial link. It announces itself as
// RuntimeDir/upgrade/<SERIAL> -> /dev/pts/N, answers the identify request, takes the program
// blocks of the update region and answers the verify command with the region's checksums.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "upgrade_tool/ReleaseSet.h"

namespace kelvor::sim {

// Entry point of `kelvor840gpx-sim --upgrade [options]`; argv[1] may be "--upgrade".
// Options:
//   --serial S              USB serial number to announce (default KV840GPX0001)
//   --kernel TEXT           kernel identity, 21 characters (default "KL840GPX_Ep KNEL V3.2")
//   --description TEXT      device description (default "Kelvor840GPX USB Programmer")
//   --no-description        identify reply with L = 0
//   --release FILE          release set (default: the one the upgrade tool would find
//                           beside the program: the production set first, then the demo set)
//   --status-on-block B:S   answer program block index B with status S (block not kept)
//   --verify-status S       answer the verify command with status S
//   --silent                never answer
//   --log FILE              append one line per request received
// Prints "READY <serial> <pty>" on stdout once announced; SIGTERM or SIGINT ends it.
int RunUpgradeDevice(int argc, char** argv);

inline constexpr size_t kUpgradeDescriptionMax = 256;

struct UpgradeDeviceConfig {
    std::string serial = "KV840GPX0001";
    std::string kernel = "KL840GPX_Ep KNEL V3.2";
    std::string description = "Kelvor840GPX USB Programmer";
    bool noDescription = false;
    bool silent = false;
    int faultBlock = -1;  // block index answered with faultStatus, or -1
    uint8_t faultStatus = 0;
    int verifyStatus = -1;  // status answered to verify, or -1 for the checksums
};

// The two checksums a demo device reports for its region (the demo release set's expected
// values are made the same way): CheckSum 1 is the 16-bit sum of the bytes, CheckSum 2 the
// link's packet checksum over them.
[[nodiscard]] uint16_t RegionSum1(const uint8_t* bytes, size_t n);
[[nodiscard]] uint16_t RegionSum2(const uint8_t* bytes, size_t n);

// The device without its pseudo-terminal: bytes in, reply bytes out.
class UpgradeDeviceModel {
  public:
    static constexpr size_t kReceiveCapacity = 8192;
    static constexpr size_t kReplyCapacity = 1024;
    using LogSink = std::function<void(const std::string&)>;

    UpgradeDeviceModel(const UpgradeDeviceConfig& config, const upgrade::ReleaseSet& release,
                       LogSink log);

    // Takes received bytes; writes the replies of every complete request into out and returns
    // their count (at most capacity; a reply that does not fit is dropped).
    size_t Receive(const uint8_t* bytes, size_t n, uint8_t* out, size_t capacity);

    [[nodiscard]] const uint8_t* Region() const { return region_; }
    [[nodiscard]] bool UsesV3Image() const { return useV3_; }

  private:
    size_t HandlePacket(const uint8_t* packet, size_t n, uint8_t* out, size_t capacity);
    size_t IdentifyReply(uint8_t* out, size_t capacity);
    size_t ProgramReply(const uint8_t* packet, size_t n, uint8_t* out, size_t capacity);
    size_t VerifyReply(const uint8_t* packet, size_t n, uint8_t* out, size_t capacity);
    void Log(const std::string& line) const;

    UpgradeDeviceConfig config_;
    const upgrade::ReleaseSet& release_;
    LogSink log_;
    bool useV3_ = false;
    uint8_t received_[kReceiveCapacity] = {};
    size_t count_ = 0;
    uint8_t region_[upgrade::kReleaseImageBytes] = {};
};

}  // namespace kelvor::sim
