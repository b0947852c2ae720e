#include "job/ImageJob.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <system_error>

#include "editions/ImageTexts.h"
#include "job/ImageView.h"
#include "job/JobContext.h"
#include "job/LoaderMessages.h"
#include "job/LockBytes.h"
#include "job/NbfFile.h"
#include "loader/KelvorLDR.h"
#include "seam/Dialogs.h"
#include "seam/InfoLog.h"
#include "seam/PortList.h"
#include "seam/WindowShell.h"

namespace kelvor::job {

namespace {

constexpr uint8_t kLast8051Family = 135;
constexpr uint8_t kCptFamily = 224;
constexpr uint8_t kSi4010Family = 240;
constexpr uint8_t kFirstSiM3Family = 248;
constexpr uint32_t kCptChecksumLength = 1024;
constexpr uint32_t kLastImageAddress = kImageSize - 1;
// The loader's row argument for a whole-image fill.
constexpr uint32_t kInitialFillRows = 65535;

// One argument of FormatText: a number or a text.
struct FormatArg {
    FormatArg(uint32_t value) : number(value) {}
    FormatArg(std::string_view value) : text(value), isText(true) {}
    int64_t number = 0;
    std::string_view text;
    bool isText = false;
};

void AppendDigits(std::string* out, uint64_t value, unsigned base, int precision) {
    std::array<char, 24> digits{};
    size_t count = 0;
    do {
        digits[count++] = "0123456789ABCDEF"[value % base];
        value /= base;
    } while (value != 0 && count < digits.size());
    for (int pad = precision - static_cast<int>(count); pad > 0; --pad) out->push_back('0');
    while (count > 0) out->push_back(digits[--count]);
}

// The printf-style subset the edition texts use: %d %u %x %X %s %% with flags "-" and "0",
// width and precision. Hexadecimal digits are upper case either way. A conversion without
// an argument prints nothing, so a faulty text table cannot read past the arguments.
std::string FormatText(std::string_view format, std::initializer_list<FormatArg> args) {
    std::string out;
    auto arg = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out.push_back(format[i]);
            continue;
        }
        size_t j = i + 1;
        bool left = false;
        bool zero = false;
        for (; j < format.size() && (format[j] == '-' || format[j] == '0'); ++j) {
            (format[j] == '-' ? left : zero) = true;
        }
        int width = 0;
        for (; j < format.size() && format[j] >= '0' && format[j] <= '9'; ++j) {
            width = std::min(width * 10 + (format[j] - '0'), 64);
        }
        int precision = -1;
        if (j < format.size() && format[j] == '.') {
            precision = 0;
            for (++j; j < format.size() && format[j] >= '0' && format[j] <= '9'; ++j) {
                precision = std::min(precision * 10 + (format[j] - '0'), 64);
            }
        }
        if (j >= format.size()) {
            out.append(format.substr(i));
            break;
        }
        const char conversion = format[j];
        i = j;
        if (conversion == '%') {
            out.push_back('%');
            continue;
        }
        if (conversion != 'd' && conversion != 'u' && conversion != 'x' && conversion != 'X' &&
            conversion != 's') {
            continue;
        }
        if (arg == args.end()) continue;
        const FormatArg& value = *arg++;
        std::string field;
        if (value.isText || conversion == 's') {
            field = value.isText ? std::string(value.text) : std::to_string(value.number);
        } else {
            const auto bits = static_cast<uint32_t>(value.number);
            if (conversion == 'd' && value.number < 0) {
                field.push_back('-');
                AppendDigits(&field, static_cast<uint64_t>(-value.number), 10, precision);
            } else {
                AppendDigits(&field, bits, conversion == 'x' || conversion == 'X' ? 16 : 10,
                             precision);
            }
        }
        const size_t fieldWidth = static_cast<size_t>(width);
        if (field.size() < fieldWidth) {
            const size_t pad = fieldWidth - field.size();
            if (left) {
                field.append(pad, ' ');
            } else {
                const bool zeros = zero && precision < 0 && !value.isText && conversion != 's';
                field.insert(0, pad, zeros ? '0' : ' ');
            }
        }
        out += field;
    }
    return out;
}

void Log(JobContext& ctx, std::string_view line) {
    if (ctx.Log != nullptr) ctx.Log->AppendLine(line);
}

#if defined(_WIN32)
constexpr bool IsFolderSeparator(char c) {
    return c == '/' || c == '\\' || c == ':';
}
#else
constexpr bool IsFolderSeparator(char c) {
    return c == '/';
}
#endif

size_t NameStart(std::string_view path) {
    for (size_t i = path.size(); i > 0; --i) {
        if (IsFolderSeparator(path[i - 1])) return i;
    }
    return 0;
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::string FileNameOf(std::string_view path) {
    return std::string(path.substr(NameStart(path)));
}

ObjectFormat ObjectFormatOf(std::string_view path) {
    const std::string_view name = path.substr(NameStart(path));
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return ObjectFormat::Binary;
    std::string extension;
    for (char c : name.substr(dot + 1)) extension.push_back(Upper(c));
    // The S-record names without a digit count as a whole.
    if (extension == "S" || extension == "SREC") return ObjectFormat::MotorolaSRecord;
    // Otherwise only the three characters after the dot count: ".HEXA" is read as Intel HEX.
    const std::string_view kind = std::string_view(extension).substr(0, 3);
    if (kind == "HEX") return ObjectFormat::IntelHex;
    if (kind == "BIN") return ObjectFormat::Binary;
    if (kind == "S19" || kind == "S28" || kind == "S37" || kind == "MOT") {
        return ObjectFormat::MotorolaSRecord;
    }
    return ObjectFormat::Unknown;
}

std::string FileDateText(const std::string& path) {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    if (error) return {};
    const auto system = std::chrono::file_clock::to_sys(written);
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(system));
    std::tm local{};
#if defined(_WIN32)
    if (localtime_s(&local, &seconds) != 0) return {};
#else
    if (localtime_r(&seconds, &local) == nullptr) return {};
#endif
    std::array<char, 32> text{};
    const size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text.data(), length);
}

void SetImageFileTexts(JobContext& ctx, const std::string& path) {
    JobSettings& job = ctx.Job;
    const std::string date = FileDateText(path);
    job.ImageDate = date.empty() ? std::string(editions::imageTexts().UnknownDate) : date;
    job.ImagePath = path;
    job.ImageName = FileNameOf(path);
    if (ctx.ImageUi != nullptr) {
        ctx.ImageUi->SetImageDate(job.ImageDate);
        ctx.ImageUi->SetFilePath(job.ImagePath);
        ctx.ImageUi->SetImageName(job.ImageName);
    }
}

void FinishLoad(JobContext& ctx, bool succeeded, std::string_view failedLabel) {
    if (!succeeded) {
        // The refilled image holds nothing or part of a file: it must not reach a chip.
        ctx.Job.ImageLoaded = false;
        if (failedLabel.empty()) failedLabel = editions::imageTexts().LoadFailed;
    }
    if (ctx.ImageUi != nullptr) ctx.ImageUi->SetFileLabel(succeeded ? "" : failedLabel);
}

void ComputeImageChecksums(JobSettings& job, const ImageBuffer& image, uint32_t first,
                           uint32_t last) {
    last = std::min(last, kLastImageAddress);
    if (first > last) {
        job.ImageCrc = 0;
        job.ImageAcc = 0;
        return;
    }
    job.ImageCrc = static_cast<uint16_t>(GetDrumonCheckSum(image.data(), first, last) & 0xFFFFu);
    const uint32_t sum = GetBinaryCheckSum(image.data(), first, last) & 0xFFFFu;
    job.ImageAcc = static_cast<uint16_t>((0x10000u - sum) & 0xFFFFu);
}

void CheckImageRange(JobContext& ctx) {
    JobSettings& job = ctx.Job;
    if (job.ChipSelected) {
        job.RangeStart = job.FlashStart;
        job.RangeEnd = job.FlashEnd;
    } else {
        job.RangeStart = job.FileStart;
        job.RangeEnd = job.FileEnd;
    }
    if (!job.ChipSelected || !job.ImageLoaded) return;
    const bool below = job.FileStart < job.FlashStart && job.FileEnd < job.FlashStart;
    const bool above = job.FileStart > job.FlashEnd || job.FileEnd > job.FlashEnd;
    if ((below || above) && ctx.Boxes != nullptr) {
        ctx.Boxes->Warning(editions::imageTexts().FitWarning);
    }
}

void ReportImage(JobContext& ctx, uint32_t first, uint32_t last) {
    JobSettings& job = ctx.Job;
    if (job.ChipSelected) {
        if (job.FamilyCode <= kLast8051Family) {
            TakeLockByteFromImage(ctx);
        } else if (job.FamilyCode >= kFirstSiM3Family) {
            TakeSiM3LockFromImage(ctx);
        }
    }
    ComputeImageChecksums(job, ctx.Image, first, last);

    const auto& t = editions::imageTexts();
    Log(ctx, t.Separator);
    if (job.FlashEnd > job.FlashStart) {
        Log(ctx, FormatText(t.FlashStartLine, {job.FlashStart}));
        Log(ctx, FormatText(t.FlashEndLine, {job.FlashEnd}));
    }
    Log(ctx, t.Separator);
    Log(ctx, FormatText(t.FileStartLine, {job.FileStart}));
    Log(ctx, FormatText(t.FileEndLine, {job.FileEnd}));
    Log(ctx, t.Separator);
    Log(ctx, FormatText(t.AccLine, {uint32_t{job.ImageAcc}}));
    Log(ctx, FormatText(t.CrcLine, {uint32_t{job.ImageCrc}}));
    Log(ctx, t.Separator);
}

void ReportCptImage(JobContext& ctx) {
    JobSettings& job = ctx.Job;
    const uint32_t first = job.ConfigAreaStart;
    ComputeImageChecksums(job, ctx.Image, first, first + kCptChecksumLength - 1);

    const auto& t = editions::imageTexts();
    Log(ctx, t.Separator);
    Log(ctx, FormatText(t.FileStartLine, {job.FileStart}));
    Log(ctx, FormatText(t.FileEndLine, {job.FileEnd}));
    Log(ctx, t.Separator);
    Log(ctx, FormatText(t.CptSum1Line, {uint32_t{job.ImageAcc}}));
    Log(ctx, FormatText(t.CptSum2Line, {uint32_t{job.ImageCrc}}));
    Log(ctx, t.Separator);

    if (ctx.ImageUi != nullptr) {
        ctx.ImageUi->FillHexViewer(ctx.Image, job.ConfigAreaStart, job.ConfigAreaEnd,
                                   HexLayout::Cpt);
    }
}

void FillHexViewer(JobContext& ctx, uint32_t first, uint32_t last) {
    if (ctx.ImageUi == nullptr) return;
    ctx.ImageUi->FillHexViewer(ctx.Image, first, last, HexLayout::Flash);
}

void RefreshHexRows(JobContext& ctx, uint32_t address) {
    if (ctx.ImageUi != nullptr) ctx.ImageUi->RefreshHexRows(ctx.Image, address);
}

void RefreshHexCell(JobContext& ctx, uint32_t address) {
    if (ctx.ImageUi != nullptr) ctx.ImageUi->RefreshHexCell(ctx.Image, address);
}

namespace {

// Reports the image against the chip now chosen, as after a load.
void ReportAgainstChip(JobContext& ctx) {
    JobSettings& job = ctx.Job;
    if (job.FamilyCode == kCptFamily) {
        ReportCptImage(ctx);
        return;
    }
    CheckImageRange(ctx);
    // The warning box runs a nested event loop: read the range again after it.
    ReportImage(ctx, job.RangeStart, job.RangeEnd);
    FillHexViewer(ctx, job.RangeStart, job.RangeEnd);
}

}  // namespace

void RecheckImageAfterChipChange(JobContext& ctx) {
    if (ctx.Job.ImageLoaded) ReportAgainstChip(ctx);
}

bool OpenObjectFile(JobContext& ctx) {
    JobSettings& job = ctx.Job;
    if (job.FamilyCode == kSi4010Family) return OpenNbfFile(ctx);
    const auto& t = editions::imageTexts();
    std::string path;
    if (ctx.Boxes == nullptr ||
        !ctx.Boxes->OpenFileName(t.OpenFilter, t.OpenFilterSelected, &path)) {
        return false;
    }

    InitialDataBuffer(ctx.Image.data(), kInitialFillRows, 0xFF);
    job.ImageAcc = 0;
    // Set while the file is read and reported, so that the fit check runs; a failed load
    // clears it again at the end.
    job.ImageLoaded = true;
    SetImageFileTexts(ctx, path);

    uint32_t start = job.FileStart;
    uint32_t end = job.FileEnd;
    int result = KLDR_OK;
    switch (ObjectFormatOf(path)) {
        case ObjectFormat::Binary:
            result = DoOpenFile_BIN_Routine(path.c_str(), ctx.Image.data(), &end);
            start = 0;
            break;
        case ObjectFormat::IntelHex:
            result = DoOpenFile_HEX_Routine(path.c_str(), ctx.Image.data(), &start, &end);
            break;
        case ObjectFormat::MotorolaSRecord:
            result = DoOpenFile_S19_Routine(path.c_str(), ctx.Image.data(), &start, &end);
            break;
        case ObjectFormat::Unknown:
            FinishLoad(ctx, false, t.InvalidFileFormat);
            return false;
    }
    job.FileStart = start;
    job.FileEnd = end;
    if (result != KLDR_OK) Log(ctx, LoaderMessage(result, FileNameOf(path)));
    ReportAgainstChip(ctx);
    FinishLoad(ctx, result == KLDR_OK);
    return ctx.Job.ImageLoaded;
}

bool SaveImageAsBinary(JobContext& ctx) {
    const JobSettings& job = ctx.Job;
    if (!job.ImageLoaded || ctx.Boxes == nullptr) return false;
    std::string path;
    if (!ctx.Boxes->SaveFileName(editions::imageTexts().SaveFilter, 1, &path)) return false;
    const uint32_t last = std::min(job.FlashEnd, kLastImageAddress);
    const int result = DoSaveToBinaryFile(path.c_str(), ctx.Image.data(), 0, last);
    if (result != KLDR_OK) Log(ctx, LoaderMessage(result, FileNameOf(path)));
    return result == KLDR_OK;
}

}  // namespace kelvor::job
