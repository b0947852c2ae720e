#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "job/JobSettings.h"
#include "job/OptionView.h"

namespace kelvor::job {

struct JobContext;

// The SiM3 lock word lies here for every flash size.
inline constexpr uint32_t kSiM3LockAddress = 0x3FFFC;
inline constexpr uint8_t kSiM3LockValue = 0x5A;
// Bytes after the lock row that are set to the erased value with the lock byte.
inline constexpr uint32_t kReservedFillSize = 1024;

// Where the 8051-type lock byte lies for the chosen chip: the row start and the byte itself.
struct LockPosition {
    uint32_t Row;
    uint32_t Address;
};
[[nodiscard]] LockPosition LockPositionFor(const JobSettings& job);

// Takes the lock byte out of the image (families up to 135): LockByte1, the read lock cells,
// and the erased value over the lock byte and the 1 KB after its row (within the image).
void TakeLockByteFromImage(JobContext& ctx);
// Takes the SiM3 lock word out of the image: LockByte1 and ChkBoxLockSiM3x.
void TakeSiM3LockFromImage(JobContext& ctx);

// The four lock fields as the window's lock state gives them for a family.
struct LockFields {
    uint8_t LockByte1;
    uint8_t LockByte2;
    uint8_t LockByteCount;
    uint8_t SiM3Flags;
};
// siM3Flags is the current value, kept for the families that do not own it.
[[nodiscard]] LockFields LockFieldsFor(uint8_t familyCode, uint8_t siM3Flags,
                                       const OptionState& state);
// The lock step of CollectJobSettings: writes the four lock fields into job.
void CollectLockBytes(JobSettings& job, const OptionState& state);

// The byte the eight cells show: a cell counts 0 only when its caption is "0".
[[nodiscard]] uint8_t LockByteFromCells(const std::array<std::string, kLockCellCount>& cells);
// A single click on a cell: "1" becomes "0", anything else becomes "1".
[[nodiscard]] std::string_view ToggledCaption(std::string_view caption);
// RdLockB0Click .. WtErsLockB7Click: toggles one cell; bit 0..7.
void ToggleLockCell(JobContext& ctx, LockPanel panel, uint8_t bit);

}  // namespace kelvor::job
