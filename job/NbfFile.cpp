#include "job/NbfFile.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "editions/Edition.h"
#include "editions/NbfTexts.h"
#include "job/ImageJob.h"
#include "job/JobContext.h"
#include "job/LoaderMessages.h"
#include "loader/KelvorLDR.h"
#include "loader/RegularFile.h"
#include "seam/Dialogs.h"
#include "seam/InfoLog.h"
#include "seam/PortList.h"
#include "seam/WindowShell.h"

namespace kelvor::job {
namespace {

constexpr uint8_t kSi4010ImageFill = 0x00;
constexpr size_t kRecordHeader = 9;   // ':' count address(4) type
constexpr size_t kMaxNbfLine = 1024;  // longer lines are read as their first 1,024 characters
constexpr std::string_view kFilesKey = "Files=";
constexpr std::string_view kMarkers[kNbfMaxFiles] = {"[File 1]", "[File 2]", "[File 3]",
                                                     "[File 4]"};

// printf over an edition text, with "%x" printing upper-case digits as the texts expect.
std::string FormatLine(const char* format, ...) {
    char pattern[256];
    size_t n = 0;
    bool inConversion = false;
    for (; format[n] != '\0' && n + 1 < sizeof pattern; ++n) {
        char c = format[n];
        if (inConversion) {
            if (c == 'x') c = 'X';
            if (std::string_view("0123456789.-+# ").find(c) == std::string_view::npos) {
                inConversion = false;
            }
        } else if (c == '%') {
            inConversion = true;
        }
        pattern[n] = c;
    }
    pattern[n] = '\0';
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, pattern, args);
    va_end(args);
    return line;
}

void Log(JobContext& ctx, const std::string& line) {
    if (ctx.Log != nullptr) ctx.Log->AppendLine(line);
}

// The name's extension from its last dot, upper-cased ("" when the name has none).
std::string UpperExtension(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string extension(name.substr(dot));
    for (char& c : extension) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return extension;
}

// The state of one read: the current section, the markers seen and the "Files=" number.
class NbfReader {
  public:
    NbfReader(ImageBuffer& image, JobSettings& job) : image_(image), job_(job) {
        // Sizes of images the new file does not hold must not linger from an earlier file.
        job_.NbfSize.fill(0);
    }

    void Line(std::string_view line) {
        ++lineNumber_;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) return;
        if (line.substr(0, kFilesKey.size()) == kFilesKey) {
            // Every character counts as a digit, as the format has always been read.
            for (const char c : line.substr(kFilesKey.size())) {
                declared_ = static_cast<uint8_t>(declared_ * 10 + (static_cast<uint8_t>(c) - '0'));
            }
            return;
        }
        for (uint8_t k = 0; k < kNbfMaxFiles; ++k) {
            if (line == kMarkers[k]) {
                section_.ImageIndex = k;
                section_.SlotBase = k * kNbfSlotSize;
                lastMarker_ = k;
                highestMarker_ = std::max(highestMarker_, k);
                return;
            }
        }
        if (line.front() == ':') {
            const int code = ParseNbfRecord(line, section_, image_, job_);
            if (code != kNbfRecordOk) {
                if (errors_.size() < kNbfMaxLineErrors) errors_.push_back({lineNumber_, code});
                ++errorCount_;
            }
        }
    }

    NbfReadResult Finish(NbfEndRule rule) {
        NbfReadResult result;
        result.Read = true;
        result.DeclaredCount = declared_;
        uint8_t count = declared_;
        // The job has four slots: a larger count would index past them, and 0 leaves no
        // valid end address.
        if (count > kNbfMaxFiles) count = kNbfMaxFiles;
        if (count == 0) count = static_cast<uint8_t>(highestMarker_ + 1);
        result.Count = count;
        result.LineErrors = std::move(errors_);
        result.ErrorCount = errorCount_;

        job_.ReservedPages = count;
        job_.FileStart = 0;
        const uint32_t countEnd = count * kNbfSlotSize - 1;
        if (rule == NbfEndRule::Count) {
            job_.FileEnd = countEnd;
        } else {
            job_.FileEnd = lastMarker_ >= 1 ? countEnd : kNbfSlotSize - 1;
        }
        return result;
    }

  private:
    ImageBuffer& image_;
    JobSettings& job_;
    NbfSection section_;
    uint32_t lineNumber_ = 0;
    uint8_t declared_ = 0;
    uint8_t lastMarker_ = 0;
    uint8_t highestMarker_ = 0;
    std::vector<NbfLineError> errors_;
    uint32_t errorCount_ = 0;
};

}  // namespace

uint8_t HexPairToByte(char high, char low) {
    const auto value = [](char c) -> int {
        const int code = static_cast<unsigned char>(c);
        if (code >= 'A' && code <= 'Z') return code - 'A' + 10;
        if (code >= 'a' && code <= 'z') return code - 'a' + 10;
        return code - '0';
    };
    return static_cast<uint8_t>((value(high) * 16 + value(low)) & 0xFF);
}

int ParseNbfRecord(std::string_view line, const NbfSection& section, ImageBuffer& image,
                   JobSettings& job) {
    if (line.empty() || line[0] != ':') return kNbfNotRecord;
    if (line.size() < kRecordHeader) return kNbfShortRecord;
    const auto pair = [&](size_t at) { return HexPairToByte(line[at], line[at + 1]); };
    const uint8_t count = pair(1);
    const uint8_t addressHigh = pair(3);
    const uint8_t addressLow = pair(5);
    const uint8_t type = pair(7);
    const uint32_t address = addressHigh * 256u + addressLow;
    unsigned sum = count + addressHigh + addressLow + type;

    if (type == 1 || type == 3 || type == 5) return kNbfRecordOk;
    if (type != 0) return kNbfRecordType;

    const uint8_t index = section.ImageIndex < kNbfMaxFiles ? section.ImageIndex : 0;
    const uint32_t destination = index * kNbfSlotSize + address;
    if (destination > 0xFFFF) return kNbfAddress;
    // The programmer takes exactly one slot per image; data past it would never reach the
    // chip while the size and sums claimed it.
    if (address + count > kNbfSlotSize) return kNbfOutsideSlot;
    if (line.size() < kRecordHeader + 2u * count + 2u) return kNbfShortRecord;

    size_t at = kRecordHeader;
    for (unsigned k = 0; k < count; ++k, at += 2) {
        const uint8_t byte = pair(at);
        sum += byte;
        image[destination + k] = byte;
    }
    sum += pair(at);
    job.NbfSize[index] = static_cast<uint16_t>((address + count) & 0xFFFFu);
    return (sum & 0xFFu) == 0 ? kNbfRecordOk : kNbfChecksum;
}

NbfReadResult ParseNbfText(std::string_view text, NbfEndRule rule, ImageBuffer& image,
                           JobSettings& job) {
    NbfReader reader(image, job);
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        reader.Line(line.substr(0, std::min(line.size(), kMaxNbfLine)));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return reader.Finish(rule);
}

NbfReadResult ParseNbfFile(const std::string& path, NbfEndRule rule, ImageBuffer& image,
                           JobSettings& job) {
    NbfReadResult failed;
    int opened = KLDR_ERR_OPEN;
    std::FILE* file = loader::OpenRegularFile(path.c_str(), &opened);
    if (file == nullptr) {
        failed.NotRegular = opened == KLDR_ERR_NOT_REGULAR;
        return failed;
    }

    const auto savedSizes = job.NbfSize;
    NbfReader reader(image, job);
    char chunk[8192];
    std::string line;
    line.reserve(kMaxNbfLine + 1);
    bool pending = false;  // a line has begun
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        for (size_t i = 0; i < got; ++i) {
            const char c = chunk[i];
            if (c == '\n') {
                reader.Line(line);
                line.clear();
                pending = false;
                continue;
            }
            pending = true;
            if (line.size() < kMaxNbfLine) line.push_back(c);
        }
    }
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError) {
        // Leave the job as it was and the image as cleared as the load began.
        job.NbfSize = savedSizes;
        InitialDataBuffer(image.data(), KELVORLDR_LAST_ROW, kSi4010ImageFill);
        return failed;
    }
    if (pending) reader.Line(line);
    return reader.Finish(rule);
}

NbfEndRule EditionNbfEndRule() {
    return editions::CurrentEdition() == editions::Edition::Chinese ? NbfEndRule::Count
                                                                    : NbfEndRule::LastMarker;
}

bool OpenNbfFile(JobContext& ctx) {
    const auto& t = editions::nbfTexts();
    JobSettings& job = ctx.Job;
    std::string path;
    if (ctx.Boxes == nullptr || !ctx.Boxes->OpenFileName(t.OpenFilter, 1, &path)) return false;

    InitialDataBuffer(ctx.Image.data(), KELVORLDR_LAST_ROW, kSi4010ImageFill);
    job.ImageLoaded = true;
    SetImageFileTexts(ctx, path);
    if (UpperExtension(path) != ".NBF") {
        Log(ctx, t.InvalidFile);
        FinishLoad(ctx, false);
        return false;
    }

    const NbfReadResult read = ParseNbfFile(path, EditionNbfEndRule(), ctx.Image, job);
    if (read.NotRegular) {
        Log(ctx, LoaderMessage(KLDR_ERR_NOT_REGULAR, FileNameOf(path)));
        FinishLoad(ctx, false);
        return false;
    }
    if (!read.Read) {
        ctx.Boxes->Error(FormatLine(t.ReadError, path.c_str()));
        FinishLoad(ctx, false);
        return false;
    }
    // The boxes come after the read, so no modal loop runs while the reader holds the image.
    for (const NbfLineError& error : read.LineErrors) {
        ctx.Boxes->Information(
            FormatLine(t.LineDataError, static_cast<int>(error.Line), error.Code));
    }
    if (read.ErrorCount > read.LineErrors.size()) {
        Log(ctx, FormatLine(t.MoreDataErrors,
                            static_cast<int>(read.ErrorCount - read.LineErrors.size())));
    }
    if (read.Count != read.DeclaredCount) {
        Log(ctx, FormatLine(t.CountAdjusted, static_cast<int>(read.DeclaredCount),
                            static_cast<int>(read.Count)));
    }

    job.FlashStart = job.RangeStart = job.FileStart;
    job.FlashEnd = job.RangeEnd = job.FileEnd;
    ReportImage(ctx, job.RangeStart, job.RangeEnd);
    FillHexViewer(ctx, job.RangeStart, job.RangeEnd);

    const uint8_t count = read.Count;
    Log(ctx, FormatLine(t.TotalFiles, static_cast<int>(count)));
    for (uint8_t i = 0; i < kNbfMaxFiles; ++i) {
        if (i >= count) {
            job.NbfCrc[i] = 0;
            job.NbfAcc[i] = 0;
            continue;
        }
        const uint32_t first = i * kNbfSlotSize;
        const uint32_t last = first + job.NbfSize[i] - 1;  // below first for an empty image
        job.NbfCrc[i] = static_cast<uint16_t>(GetDrumonCheckSum(ctx.Image.data(), first, last));
        job.NbfAcc[i] = static_cast<uint16_t>(GetBinaryCheckSum(ctx.Image.data(), first, last));
        Log(ctx, "");
        Log(ctx, FormatLine(t.FileTotalBytes, i + 1, static_cast<int>(job.NbfSize[i])));
        Log(ctx, FormatLine(t.FileCrc, i + 1, static_cast<unsigned>(job.NbfCrc[i])));
        Log(ctx, FormatLine(t.FileAcc, i + 1, static_cast<unsigned>(job.NbfAcc[i])));
    }
    job.FlashSizeKB = static_cast<uint16_t>(5 * count);
    Log(ctx, t.Separator);
    // Bad records are reported with the image, but such an image must not reach a chip.
    FinishLoad(ctx, read.ErrorCount == 0);
    return ctx.Job.ImageLoaded;
}

}  // namespace kelvor::job
