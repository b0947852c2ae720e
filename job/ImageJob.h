#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "job/ImageBuffer.h"
#include "job/JobSettings.h"

namespace kelvor::job {

struct JobContext;

// The Load command (FileOpenBtnClick). For the Si4010 it hands over to the NBF reader;
// otherwise it asks for an object file, reads it into a freshly erased image, and reports it.
// Only a file read without fault leaves ImageLoaded set (FinishLoad); returns whether one
// was (the command line refuses anything else before it opens a port).
bool OpenObjectFile(JobContext& ctx);

// The Save command (FileSaveBtnClick): writes addresses 0..FlashEnd of the image as a raw
// binary file. Does nothing while no image is loaded. Returns true when the file was written.
bool SaveImageAsBinary(JobContext& ctx);

// Sets the working range from the chip (or the file before a chip is chosen) and warns when
// the file lies outside the chip's flash.
void CheckImageRange(JobContext& ctx);

// Takes the lock values out of the image (once a chip is chosen), computes both checksums
// over first..last and writes the report block. Callers pass RangeStart and RangeEnd.
void ReportImage(JobContext& ctx, uint32_t first, uint32_t last);

// The CPT variant: checksums over the configuration area, its report block, and the hex
// viewer in the CPT layout.
void ReportCptImage(JobContext& ctx);

// The re-report after the chip has changed (the end of RefreshFlashRange): when an image is
// loaded, checks and reports it again against the new chip and refills the hex viewer.
void RecheckImageAfterChipChange(JobContext& ctx);

// Hex viewer entry points for other areas (NBF load, chip read, serial-number insertion).
// Addresses are bounded to the image; a range with last below first empties the viewer.
void FillHexViewer(JobContext& ctx, uint32_t first, uint32_t last);
void RefreshHexRows(JobContext& ctx, uint32_t address);
void RefreshHexCell(JobContext& ctx, uint32_t address);

// ImageCrc and ImageAcc over first..last, as the report computes them (also used after the
// on-line serial number is written). last is bounded to the image.
void ComputeImageChecksums(JobSettings& job, const ImageBuffer& image, uint32_t first,
                           uint32_t last);

// ImageName, ImageDate and the EditFile path from a chosen file (object and NBF loads).
void SetImageFileTexts(JobContext& ctx, const std::string& path);

// The end of a load attempt (object and NBF loads). A failed or refused load clears
// ImageLoaded, so that the commands that send the image refuse it, and shows failedLabel
// (the edition's LoadFailed text when empty) in FileLabel; the label stays until a load
// succeeds, which clears it.
void FinishLoad(JobContext& ctx, bool succeeded, std::string_view failedLabel = {});

// What the Load command does with a file, decided by its extension upper-cased: none is a
// raw binary; "S" and "SREC" are S-records; otherwise the first three characters count:
// HEX, BIN, and S19, S28, S37 or MOT for S-records (so ".HEXA" is Intel HEX).
enum class ObjectFormat : uint8_t { Binary, IntelHex, MotorolaSRecord, Unknown };
[[nodiscard]] ObjectFormat ObjectFormatOf(std::string_view path);

// The file name without its folder.
[[nodiscard]] std::string FileNameOf(std::string_view path);

// A file's last-modified time as local date-and-time text; empty when it cannot be read.
[[nodiscard]] std::string FileDateText(const std::string& path);

}  // namespace kelvor::job
