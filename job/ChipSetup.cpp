#include "job/ChipSetup.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

#include "job/ChipCatalog.h"
#include "job/ImageBuffer.h"
#include "job/ImageJob.h"
#include "job/JobContext.h"

namespace kelvor::job {

namespace {

// The caption of lbFlashSize; the longest is "65535 KB.".
using FlashSizeCaption = std::array<char, 24>;

FlashSizeCaption FlashSizeCaptionOf(uint8_t familyCode, uint16_t flashSizeKB,
                                    const editions::CatalogTexts& texts) {
    FlashSizeCaption caption{};
    if (familyCode == kFamilyCpt) {
        std::snprintf(caption.data(), caption.size(), "%s", texts.FlashSize512Bytes);
    } else {
        std::snprintf(caption.data(), caption.size(), texts.FlashSizeKB,
                      static_cast<int>(flashSizeKB));
    }
    return caption;
}

// Writes the caption into MCUNameEdit the way the edit behaves: its change event fires only
// when the text actually changes.
void WriteMCUNameEdit(JobContext& ctx, std::string_view caption) {
    if (caption == ctx.Job.ChipName) return;
    if (ctx.Chip) ctx.Chip->SetMCUNameEditText(caption);
    MCUNameEditChange(ctx, caption);
}

}  // namespace

void InitJobSetup(JobContext& ctx) {
    JobSettings& job = ctx.Job;
    job.ImageLoaded = false;
    job.ChipSelected = false;
    job.FlashSizeKB = 16;
    job.FamilyCode = 0;
    job.ChipCode = 0;
    job.FlashStart = 0;
    job.FlashEnd = 0;
    job.ReservedPages = 0;
    job.ChipVariantFlags = 0;
    job.SNAddress = 0xFFFF;
    job.InterfaceFlags = 0x10;
    job.TargetFlags = 0;
    job.SiM3Flags = 0;

    const char* initial = editions::catalogTexts().MCUNameInitial;
    job.ChipName = initial;
    if (ctx.Chip) ctx.Chip->SetMCUNameEditText(initial);
}

FamilySetupClass FamilySetupClassOf(uint8_t familyCode, const editions::CatalogTexts& edition) {
    if (familyCode >= 1 && familyCode <= edition.C8051FSetupLast) return FamilySetupClass::C8051F;
    if (familyCode < kFamilyCpt) return FamilySetupClass::Si10xx;
    if (familyCode == kFamilyCpt) return FamilySetupClass::Cpt;
    if (familyCode == kFamilySi4010) return FamilySetupClass::Si4010;
    return FamilySetupClass::SiM3;
}

FamilySetup FamilySetupFor(uint8_t familyCode, const editions::CatalogTexts& edition) {
    FamilySetup s;

    // The common steps, for every family.
    const bool erasable = familyCode != kFamilyCpt;
    s.SpdBtnEraseVisible = erasable;
    s.SpdBtnBlankChkVisible = erasable;
    s.EraseChip1Visible = erasable;
    s.BlankCheck1Visible = erasable;
    s.PanelLBVisible = erasable;
    s.AutoSpdBtnVisible = true;
    s.AutoProgram1Visible = true;
    s.SpdBtnVerifyVisible = true;
    s.VeriufyProg1Visible = true;
    s.LabelNoteVisible = true;
    s.EnSecuChkBoxVisible = true;
    s.ChkBoxLockSiM3xVisible = false;
    s.CheckBoxPIOVisible = false;
    s.CheckBoxPIOUntick = false;
    s.RadioGpVoltEnabled = true;
    s.RadioGroupIFEnabled = true;
    s.CheckBoxSNEnabled = true;
    s.AutoSpdBtnEnabled = true;
    s.SpdBtnBlankChkEnabled = true;
    s.SpdBtnVerifyEnabled = true;
    s.ChkBoxSnOrdTicked = false;
    s.RadioGpVoltIndex = kKeepVoltage;

    // The family's branch.
    switch (FamilySetupClassOf(familyCode, edition)) {
        case FamilySetupClass::Si10xx:
            // One editable security lock byte.
            s.RadioGroupIFIndex = kInterfaceC2;
            s.SecuLabelVisible = true;
            s.PanelLAVisible = true;
            s.RdLkLabelVisible = false;
            s.WrEsLabelVisible = false;
            s.PanelLBVisible = false;
            break;
        case FamilySetupClass::C8051F:
            // The lock values come from the image; no cell is edited.
            s.RadioGroupIFIndex = kInterfaceJtagSwd;
            s.SecuLabelVisible = false;
            s.PanelLAVisible = false;
            s.RdLkLabelVisible = true;
            s.WrEsLabelVisible = true;
            s.PanelLBVisible = true;
            break;
        case FamilySetupClass::Cpt:
            // No erase, no blank check and no lock byte.
            s.RadioGroupIFIndex = kInterfaceC2;
            s.EnSecuChkBoxVisible = false;
            s.SecuLabelVisible = false;
            s.PanelLAVisible = false;
            s.RdLkLabelVisible = false;
            s.WrEsLabelVisible = false;
            s.LabelNoteVisible = false;
            break;
        case FamilySetupClass::Si4010:
            // NBF files on a fixed C2 interface at 3.3 V.
            s.SpdBtnEraseVisible = false;
            s.SpdBtnVerifyVisible = false;
            s.VeriufyProg1Visible = false;
            s.AutoSpdBtnVisible = false;
            s.AutoProgram1Visible = false;
            s.EnSecuChkBoxVisible = false;
            s.RadioGroupIFIndex = kInterfaceC2;
            s.RadioGroupIFEnabled = false;
            s.RadioGpVoltIndex = kVoltage33;
            s.RadioGpVoltEnabled = false;
            s.ChkBoxSnOrdTicked = true;
            s.SecuLabelVisible = false;
            s.PanelLAVisible = false;
            s.RdLkLabelVisible = false;
            s.WrEsLabelVisible = false;
            s.PanelLBVisible = false;
            s.LabelNoteVisible = false;
            s.CheckBoxPIOUntick = true;
            break;
        case FamilySetupClass::SiM3:
            // A fixed JTAG/SWD interface and a 32-bit lock word behind one check box.
            s.RadioGroupIFIndex = kInterfaceJtagSwd;
            s.RadioGroupIFEnabled = false;
            s.RadioGpVoltIndex = kVoltage33;
            s.ChkBoxSnOrdTicked = true;
            s.SecuLabelVisible = false;
            s.PanelLAVisible = false;
            s.RdLkLabelVisible = false;
            s.WrEsLabelVisible = false;
            s.PanelLBVisible = false;
            s.LabelNoteVisible = false;
            s.ChkBoxLockSiM3xVisible = true;
            break;
    }
    return s;
}

void ChipEntryClick(JobContext& ctx, size_t entryIndex) {
    const auto entries = ChipEntries();
    if (entryIndex >= entries.size()) return;
    const ChipEntry& entry = entries[entryIndex];
    SelectChipEntry(ctx.Job, entry);
    WriteMCUNameEdit(ctx, entry.Caption);
}

void MCUNameEditChange(JobContext& ctx, std::string_view caption) {
    JobSettings& job = ctx.Job;
    job.ChipName = caption;
    job.ChipSelected = true;
    // Bit 0x02 marks the SiM3L family only while the chip window is open: closing the window
    // replaces the whole byte (DevButtonClick), so the programmer receives 0 for this family.
    if (job.FamilyCode == kFamilySiM3L) {
        job.ChipVariantFlags = static_cast<uint8_t>(job.ChipVariantFlags | kVariantSiM3L);
    } else {
        job.ChipVariantFlags = static_cast<uint8_t>(job.ChipVariantFlags & ~kVariantSiM3L);
    }
    if (ctx.Chip) ctx.Chip->ApplyFamilySetup(FamilySetupFor(job.FamilyCode));
    RefreshFlashRange(ctx);
}

uint32_t FlashEndOf(uint16_t flashSizeKB) {
    // No catalog chip is larger than the image, but the size field is wider than it: an end
    // beyond the image would let every range walk run past the buffer.
    if (flashSizeKB == 0) return 0;
    const uint32_t end = static_cast<uint32_t>(flashSizeKB) * 1024u - 1u;
    return std::min(end, kImageSize - 1u);
}

void RefreshFlashRange(JobContext& ctx) {
    JobSettings& job = ctx.Job;
    const FlashSizeCaption caption =
        FlashSizeCaptionOf(job.FamilyCode, job.FlashSizeKB, editions::catalogTexts());
    if (ctx.Chip) ctx.Chip->SetFlashSizeLabel(caption.data(), true);
    job.FlashStart = 0;
    job.FlashEnd = FlashEndOf(job.FlashSizeKB);
    if (job.ImageLoaded) RecheckImageAfterChipChange(ctx);
}

ChipMenuPoint ChipMenuPosition(const ChipMenuGeometry& g) {
    // Summed wide so that absurd geometry cannot overflow; the point is clamped.
    const int64_t x = int64_t{g.WindowLeft} + g.DevButtonLeft + g.DevButtonWidth + 15;
    const int64_t y = int64_t{g.WindowTop} + g.PageControlTop + 70;
    auto clamp = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max()));
    };
    return {clamp(x), clamp(y)};
}

uint8_t ChipVariantFlagsOf(uint8_t familyCode) {
    if (familyCode == kFamilyC8051F34x) return kVariantC8051F34x;
    if (familyCode == kFamilyCpt) return kVariantCpt;
    return 0;
}

void DevButtonClick(JobContext& ctx) {
    ctx.Job.Si4010Mark = 0;
    if (ctx.Chip) ctx.Chip->ShowChipSelect(ChipMenuPosition(ctx.Chip->MenuGeometry()));
    ctx.Job.ChipVariantFlags = ChipVariantFlagsOf(ctx.Job.FamilyCode);
}

}  // namespace kelvor::job
