#include "job/LockBytes.h"

#include "job/ImageBuffer.h"
#include "job/JobContext.h"

namespace kelvor::job {

namespace {

constexpr uint8_t kErased = 0xFF;

void ShowReadCells(JobContext& ctx, uint8_t value) {
    if (ctx.Options == nullptr) return;
    for (uint8_t bit = 0; bit < kLockCellCount; ++bit) {
        ctx.Options->SetLockCaption(LockPanel::Read, bit, (value >> bit) & 1 ? "1" : "0");
    }
}

}  // namespace

LockPosition LockPositionFor(const JobSettings& job) {
    uint32_t p = job.FlashEnd;
    if (job.ReservedPages >= 1 && job.ReservedPages <= 4) p -= 256u * job.ReservedPages;
    const uint32_t row = p & ~0x0Fu;
    return {row, row + 15};
}

void TakeLockByteFromImage(JobContext& ctx) {
    const LockPosition at = LockPositionFor(ctx.Job);
    // A lock position outside the image (no chip range yet, or a wrapped address) holds no
    // lock value: the erased value stands for it and the image is not touched there.
    uint8_t value = kErased;
    if (at.Address < kImageSize) {
        value = ctx.Image[at.Address];
        ctx.Image[at.Address] = kErased;
    }
    ctx.Job.LockByte1 = value;
    ShowReadCells(ctx, value);
    // The reserved area after the lock row; the part beyond the image is dropped.
    if (at.Row < kImageSize - 16) {
        const uint32_t first = at.Row + 16;
        const uint32_t end =
            first + kReservedFillSize <= kImageSize ? first + kReservedFillSize : kImageSize;
        for (uint32_t a = first; a < end; ++a) ctx.Image[a] = kErased;
    }
}

void TakeSiM3LockFromImage(JobContext& ctx) {
    uint32_t word = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        word |= uint32_t{ctx.Image[kSiM3LockAddress + i]} << (8 * i);
        ctx.Image[kSiM3LockAddress + i] = kErased;
    }
    const bool locked = word != 0 && word != 0xFFFFFFFFu;
    ctx.Job.LockByte1 = locked ? kSiM3LockValue : kErased;
    if (ctx.Options != nullptr) ctx.Options->SetLockSiM3Checked(locked);
}

uint8_t LockByteFromCells(const std::array<std::string, kLockCellCount>& cells) {
    uint8_t value = 0;
    for (uint8_t bit = 0; bit < kLockCellCount; ++bit) {
        if (cells[bit] != "0") value = static_cast<uint8_t>(value | (1u << bit));
    }
    return value;
}

LockFields LockFieldsFor(uint8_t familyCode, uint8_t siM3Flags, const OptionState& state) {
    LockFields f{kErased, kErased, 1, siM3Flags};
    if (familyCode >= 248) {
        f.LockByte1 = state.ChkBoxLockSiM3x ? kSiM3LockValue : kErased;
        f.SiM3Flags = state.ChkBoxLockSiM3x ? static_cast<uint8_t>(siM3Flags | 0x01)
                                            : static_cast<uint8_t>(siM3Flags & ~0x01);
    } else if (familyCode >= 1 && familyCode <= 64) {
        f.LockByteCount = 2;
        f.LockByte1 = LockByteFromCells(state.RdLock);
        f.LockByte2 = LockByteFromCells(state.WtErsLock);
    } else {
        f.LockByte2 = LockByteFromCells(state.RdLock);
        f.LockByte1 = f.LockByte2;
    }
    return f;
}

void CollectLockBytes(JobSettings& job, const OptionState& state) {
    const LockFields f = LockFieldsFor(job.FamilyCode, job.SiM3Flags, state);
    job.LockByte1 = f.LockByte1;
    job.LockByte2 = f.LockByte2;
    job.LockByteCount = f.LockByteCount;
    job.SiM3Flags = f.SiM3Flags;
}

std::string_view ToggledCaption(std::string_view caption) {
    return caption == "1" ? "0" : "1";
}

void ToggleLockCell(JobContext& ctx, LockPanel panel, uint8_t bit) {
    if (ctx.Options == nullptr || bit >= kLockCellCount) return;
    const OptionState s = ctx.Options->ReadOptions();
    const auto& cells = panel == LockPanel::Read ? s.RdLock : s.WtErsLock;
    ctx.Options->SetLockCaption(panel, bit, ToggledCaption(cells[bit]));
}

}  // namespace kelvor::job
