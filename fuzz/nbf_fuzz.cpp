// The Si4010 NBF reader over arbitrary file contents. The text is read twice, once from
// memory and once from a file (the two line splitters must agree), with the two rules for
// the job's end address. Data may land only in the four image slots, and every size, count
// and line error must stay inside its bounds.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "job/ImageBuffer.h"
#include "job/JobSettings.h"
#include "job/NbfFile.h"

namespace {

using namespace kelvor::job;

constexpr uint8_t kUntouched = 0x5A;
constexpr size_t kSlotsEnd = kNbfSlotSize * kNbfMaxFiles;

void Require(bool condition) {
    if (!condition) std::abort();
}

ImageBuffer* PatternImage() {
    auto* image = new ImageBuffer;
    image->fill(kUntouched);
    return image;
}

// A record's address and count are 16-bit and 8-bit, so a store outside the slots would land
// below 128 KB; checking beyond that would only slow each run down.
constexpr size_t kCheckedEnd = 0x20000;

bool UntouchedBeyondSlots(const ImageBuffer& image) {
    static const std::vector<uint8_t> pattern(kCheckedEnd - kSlotsEnd, kUntouched);
    return std::memcmp(image.data() + kSlotsEnd, pattern.data(), pattern.size()) == 0;
}

// A scratch file for the file reader, removed when the fuzzer exits.
const std::string& ScratchPath() {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern =
            std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/kelvor-nbf-fuzz-XXXXXX";
        const int fd = mkstemp(pattern.data());
        Require(fd >= 0);
        close(fd);
        return pattern;
    }();
    static const bool removal = [] {
        std::atexit([] { std::remove(ScratchPath().c_str()); });
        return true;
    }();
    (void)removal;
    return path;
}

void CheckResult(const NbfReadResult& result, const JobSettings& job, size_t lines) {
    Require(result.Read);
    Require(result.Count >= 1 && result.Count <= kNbfMaxFiles);
    if (result.DeclaredCount >= 1) {
        const uint8_t expected =
            result.DeclaredCount > kNbfMaxFiles ? kNbfMaxFiles : result.DeclaredCount;
        Require(result.Count == expected);
    }
    Require(job.ReservedPages == result.Count);
    Require(job.FileStart == 0);
    for (const uint16_t size : job.NbfSize) Require(size <= kNbfSlotSize);
    uint32_t previous = 0;
    for (const NbfLineError& error : result.LineErrors) {
        Require(error.Line > previous && error.Line <= lines);
        previous = error.Line;
        Require(error.Code == kNbfShortRecord || error.Code == kNbfChecksum ||
                error.Code == kNbfRecordType || error.Code == kNbfAddress ||
                error.Code == kNbfOutsideSlot);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ImageBuffer* fromText = PatternImage();
    static ImageBuffer* fromFile = PatternImage();
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t lines = 1;
    for (const char c : text) lines += c == '\n' ? 1 : 0;

    JobSettings textJob;
    const NbfReadResult textResult = ParseNbfText(text, NbfEndRule::LastMarker, *fromText, textJob);
    CheckResult(textResult, textJob, lines);
    const uint32_t countEnd = textResult.Count * kNbfSlotSize - 1;
    Require(textJob.FileEnd == countEnd || textJob.FileEnd == kNbfSlotSize - 1);

    std::FILE* file = std::fopen(ScratchPath().c_str(), "wb");
    Require(file != nullptr);
    Require(std::fwrite(text.data(), 1, text.size(), file) == text.size());
    Require(std::fclose(file) == 0);
    JobSettings fileJob;
    const NbfReadResult fileResult =
        ParseNbfFile(ScratchPath(), NbfEndRule::Count, *fromFile, fileJob);
    CheckResult(fileResult, fileJob, lines);
    Require(fileJob.FileEnd == countEnd);

    // Both readers saw the same lines.
    Require(fileResult.DeclaredCount == textResult.DeclaredCount);
    Require(fileResult.Count == textResult.Count);
    Require(fileResult.LineErrors.size() == textResult.LineErrors.size());
    for (size_t i = 0; i < textResult.LineErrors.size(); ++i) {
        Require(fileResult.LineErrors[i].Line == textResult.LineErrors[i].Line);
        Require(fileResult.LineErrors[i].Code == textResult.LineErrors[i].Code);
    }
    Require(fileJob.NbfSize == textJob.NbfSize);
    Require(std::memcmp(fromText->data(), fromFile->data(), kSlotsEnd) == 0);

    Require(UntouchedBeyondSlots(*fromText));
    Require(UntouchedBeyondSlots(*fromFile));
    std::memset(fromText->data(), kUntouched, kSlotsEnd);
    std::memset(fromFile->data(), kUntouched, kSlotsEnd);
    return 0;
}
