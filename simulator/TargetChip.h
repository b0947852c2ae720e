#pragma once

// The simulated chip in the programmer's socket, one per family class. Its memory is
// allocated once; every access is bounded by it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "simulator/Protocol.h"

namespace kelvor::sim {

enum class ChipState : uint8_t { Blank, NotBlank, Locked, Silent };

class TargetChip {
  public:
    static constexpr size_t kMaxWeakCells = 16;

    TargetChip(FamilyClass family, ChipState state);

    // Puts a fresh chip of the given state into the socket.
    void Reset(ChipState state);

    [[nodiscard]] FamilyClass Family() const { return family_; }
    [[nodiscard]] uint32_t MemorySize() const { return static_cast<uint32_t>(memory_.size()); }
    // Flash erases to 0xFF; the Si4010's one-time NVM starts as 0x00.
    [[nodiscard]] uint8_t ErasedValue() const { return erased_; }
    [[nodiscard]] bool Silent() const { return silent_; }
    [[nodiscard]] bool ReadLocked() const { return readLocked_; }
    [[nodiscard]] bool WriteLocked() const { return writeLocked_; }

    // Erases the whole memory and clears the locks.
    void Erase();
    // Whether count bytes from address hold the erased value (bytes beyond the memory do).
    [[nodiscard]] bool IsBlank(uint32_t address, uint32_t count) const;
    // Flash programming only clears bits: each byte becomes old AND new. False when a byte
    // needed a bit set, i.e. the area was not erased. Bytes beyond the memory are ignored.
    [[nodiscard]] bool ProgramFlash(uint32_t address, const uint8_t* data, uint32_t count);
    // Rewrites an area outright (the CPT configuration area is erased by the write itself).
    void Rewrite(uint32_t address, const uint8_t* data, uint32_t count);
    // Burns one-time bits: each byte becomes old OR new. Returns 0, or the burn error of a
    // bit that is already burnt where the data has none (nothing is burnt then).
    [[nodiscard]] uint8_t Burn(uint32_t address, const uint8_t* data, uint32_t count);
    // Reads count bytes; bytes beyond the memory read as erased, weak cells read wrong.
    void Read(uint32_t address, uint8_t* out, uint32_t count) const;
    // ANDs a lock value into the byte at address, as writing a lock byte does.
    void WriteLockByte(uint32_t address, uint8_t value);
    void SetLocks(bool readLock, bool writeLock);

    // A cell that does not keep its value: it reads back with bit 0 inverted.
    [[nodiscard]] bool AddWeakCell(uint32_t address);

  private:
    FamilyClass family_;
    uint8_t erased_;
    std::vector<uint8_t> memory_;
    bool silent_ = false;
    bool readLocked_ = false;
    bool writeLocked_ = false;
    uint32_t weakCells_[kMaxWeakCells] = {};
    size_t weakCount_ = 0;
};

}  // namespace kelvor::sim
