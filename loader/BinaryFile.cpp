#include "loader/BinaryFile.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "job/KelvorLDR.h"
#include "loader/ImagePlacement.h"

namespace kelvor::loader {
namespace {

// Pushes the written bytes to the disk before the rename makes them the file's content.
bool SyncToDisk(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
#if defined(_WIN32)
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

}  // namespace

int ReadBinaryFile(const char* fileName, uint8_t* image, uint32_t* end) {
    *end = 0;
    std::error_code error;
    const auto size = std::filesystem::file_size(std::filesystem::path(fileName), error);
    // A size that cannot be told (a pipe, say) is caught by the read below instead.
    if (!error && size > kImageBytes) return KLDR_ERR_TOO_LARGE;

    std::FILE* file = std::fopen(fileName, "rb");
    if (file == nullptr) return KLDR_ERR_OPEN;
    const size_t count = std::fread(image, 1, kImageBytes, file);
    const bool failed = std::ferror(file) != 0;
    const bool more = !failed && count == kImageBytes && std::fgetc(file) != EOF;
    std::fclose(file);

    if (count > 0) *end = static_cast<uint32_t>(count - 1);
    if (failed) return KLDR_ERR_OPEN;
    if (more) return KLDR_ERR_TOO_LARGE;
    return count == 0 ? KLDR_ERR_EMPTY : KLDR_OK;
}

int WriteBinaryFile(const char* fileName, const uint8_t* image, uint32_t first, uint32_t last) {
    if (last < first || last >= kImageBytes) return KLDR_ERR_RANGE;
    if (fileName[0] == '\0') return KLDR_ERR_WRITE;

    const std::string target(fileName);
    const std::string partial = target + ".part";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr) return KLDR_ERR_WRITE;
    const size_t count = size_t{last} - first + 1;
    bool good = std::fwrite(image + first, 1, count, file) == count;
    good = good && SyncToDisk(file);
    good = (std::fclose(file) == 0) && good;

    std::error_code error;
    if (good) {
        std::filesystem::rename(std::filesystem::path(partial), std::filesystem::path(target),
                                error);
        if (!error) return KLDR_OK;
    }
    std::filesystem::remove(std::filesystem::path(partial), error);
    return KLDR_ERR_WRITE;
}

}  // namespace kelvor::loader
