#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kelvor::job {

// The one record of the current job. Reset at start-up by InitJobSetup and refreshed
// from the window by CollectJobSettings at the start of every command.
struct JobSettings {
    // Chip fields (chip catalog).
    uint8_t FamilyCode = 0;
    uint8_t ChipCode = 0;
    uint16_t FlashSizeKB = 16;
    uint8_t ReservedPages = 0;  // Si4010: the NBF file count
    uint8_t Si4010Mark = 0;
    uint8_t ChipVariantFlags = 0;
    uint16_t ConfigAreaStart = 0;
    uint16_t ConfigAreaEnd = 0;
    uint32_t FlashStart = 0;
    uint32_t FlashEnd = 0;
    bool ChipSelected = false;
    std::string ChipName = "Please Select Chip Type...";

    // Image fields (object image and file loading).
    bool ImageLoaded = false;
    uint32_t FileStart = 0;
    uint32_t FileEnd = 0;
    uint32_t RangeStart = 0;
    uint32_t RangeEnd = 0;
    uint16_t ImageCrc = 0;
    uint16_t ImageAcc = 0;
    std::string ImageName = "?????????";
    std::string ImageVersion = "A0";
    std::string ImageDate = "???????????";
    std::string ImagePath;  // full path shown in EditFile

    // NBF fields (Si4010), one entry per file slot.
    std::array<uint16_t, 4> NbfSize{};
    std::array<uint16_t, 4> NbfCrc{};
    std::array<uint16_t, 4> NbfAcc{};

    // Option fields (serial number, quantity, timing).
    uint8_t InterfaceFlags = 0x10;
    uint8_t TargetFlags = 0;
    uint8_t PowerOnTime = 0;
    uint8_t AutoDetect = 0;
    uint16_t InStableTime = 0;
    uint16_t OffStableTime = 0;
    uint8_t QuantityControl = 0;
    int32_t QuantityLimit = 0;
    uint8_t SNEnabled = 0;
    uint8_t SNSize = 0;
    uint16_t SNGain = 0;
    uint32_t SNValue = 0;
    uint32_t SNAddress = 0xFFFF;

    // Lock fields.
    uint8_t LockByte1 = 0;
    uint8_t LockByte2 = 0;
    uint8_t LockByteCount = 0;
    uint8_t SiM3Flags = 0;
};

}  // namespace kelvor::job
