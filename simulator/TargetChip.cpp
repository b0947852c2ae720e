#include "simulator/TargetChip.h"

#include <algorithm>
#include <cstring>

namespace kelvor::sim {

namespace {

uint32_t MemorySizeOf(FamilyClass family) {
    switch (family) {
        case FamilyClass::Cpt:
            return 0x10000u;  // the configuration area lies in a 64 KB address space
        case FamilyClass::Si4010:
            return static_cast<uint32_t>(kSi4010Slots) * kSi4010SlotBytes;
        case FamilyClass::Flash8051:
        case FamilyClass::SiM3:
            break;
    }
    return kImageSize;
}

}  // namespace

TargetChip::TargetChip(FamilyClass family, ChipState state)
    : family_(family),
      erased_(family == FamilyClass::Si4010 ? 0x00 : 0xFF),
      memory_(MemorySizeOf(family), erased_) {
    Reset(state);
}

void TargetChip::Reset(ChipState state) {
    Erase();
    silent_ = state == ChipState::Silent;
    if (state == ChipState::NotBlank || state == ChipState::Locked) {
        // Old content: a pattern that is never the erased value.
        for (size_t i = 0; i < memory_.size(); ++i) {
            const auto v = static_cast<uint8_t>((i * 37u + (i >> 8)) & 0x7Fu);
            memory_[i] = static_cast<uint8_t>(v | 0x01u);
        }
    }
    SetLocks(state == ChipState::Locked, state == ChipState::Locked);
}

void TargetChip::Erase() {
    std::fill(memory_.begin(), memory_.end(), erased_);
    readLocked_ = false;
    writeLocked_ = false;
}

bool TargetChip::IsBlank(uint32_t address, uint32_t count) const {
    const uint32_t size = MemorySize();
    if (address >= size) return true;
    const uint32_t end = std::min(size, address + count);
    return std::all_of(memory_.begin() + address, memory_.begin() + end,
                       [this](uint8_t b) { return b == erased_; });
}

bool TargetChip::ProgramFlash(uint32_t address, const uint8_t* data, uint32_t count) {
    bool erasedEnough = true;
    const uint32_t size = MemorySize();
    for (uint32_t i = 0; i < count && address < size && i < size - address; ++i) {
        uint8_t& cell = memory_[address + i];
        if ((cell & data[i]) != data[i]) erasedEnough = false;
        cell = static_cast<uint8_t>(cell & data[i]);
    }
    return erasedEnough;
}

void TargetChip::Rewrite(uint32_t address, const uint8_t* data, uint32_t count) {
    const uint32_t size = MemorySize();
    if (address >= size) return;
    const uint32_t n = std::min(count, size - address);
    std::memcpy(memory_.data() + address, data, n);
}

uint8_t TargetChip::Burn(uint32_t address, const uint8_t* data, uint32_t count) {
    const uint32_t size = MemorySize();
    if (address > size || count > size - address) return kBurnOutsideNvm;
    for (uint32_t i = 0; i < count; ++i) {
        // A burnt bit cannot be cleared again.
        if ((memory_[address + i] & ~data[i]) != 0) return kBurnBitConflict;
    }
    for (uint32_t i = 0; i < count; ++i) {
        memory_[address + i] = static_cast<uint8_t>(memory_[address + i] | data[i]);
    }
    return kStatusOk;
}

void TargetChip::Read(uint32_t address, uint8_t* out, uint32_t count) const {
    const uint32_t size = MemorySize();
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = static_cast<uint64_t>(address) + i;
        out[i] = at < size ? memory_[static_cast<size_t>(at)] : erased_;
    }
    for (size_t w = 0; w < weakCount_; ++w) {
        const uint32_t cell = weakCells_[w];
        if (cell >= address && cell - address < count) {
            out[cell - address] = static_cast<uint8_t>(out[cell - address] ^ 0x01u);
        }
    }
}

void TargetChip::WriteLockByte(uint32_t address, uint8_t value) {
    if (address < MemorySize()) memory_[address] = static_cast<uint8_t>(memory_[address] & value);
}

void TargetChip::SetLocks(bool readLock, bool writeLock) {
    readLocked_ = readLock;
    writeLocked_ = writeLock;
}

bool TargetChip::AddWeakCell(uint32_t address) {
    if (weakCount_ >= kMaxWeakCells) return false;
    weakCells_[weakCount_++] = address;
    return true;
}

}  // namespace kelvor::sim
