#include "loader/BinaryFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "loader/ImagePlacement.h"
#include "loader/KelvorLDR.h"
#include "loader/RegularFile.h"

namespace kelvor::loader {
namespace {

// How many fresh names the save tries before it gives up.
constexpr int kSideFileAttempts = 64;

std::string RandomTag() {
    std::random_device random;
    char tag[17];
    std::snprintf(tag, sizeof tag, "%08x%08x", static_cast<unsigned>(random()),
                  static_cast<unsigned>(random()));
    return tag;
}

#if defined(_WIN32)

std::FILE* CreateSideFile(const std::string& target, std::string* partial) {
    for (int attempt = 0; attempt < kSideFileAttempts; ++attempt) {
        *partial = target + "." + RandomTag() + ".part";
        // "x": created here or not at all.
        if (std::FILE* file = std::fopen(partial->c_str(), "wbx")) return file;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

bool WriteAndSync(std::FILE* file, const uint8_t* bytes, size_t count) {
    bool good = std::fwrite(bytes, 1, count, file) == count;
    good = good && std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
    return (std::fclose(file) == 0) && good;
}

#else

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new file beside the target under a name nobody else chose: O_EXCL makes the open fail
// on anything already there, a planted link included. The mode is the usual one for a new
// file (0666 less the umask), or the old file's mode when there is one.
int CreateSideFile(const std::string& target, std::string* partial) {
    const std::string prefix = FolderOf(target) + "/." + NameOf(target) + ".";
    for (int attempt = 0; attempt < kSideFileAttempts; ++attempt) {
        *partial = prefix + RandomTag() + ".part";
        const int fd =
            ::open(partial->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            struct stat old {};
            if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
                (void)::fchmod(fd, old.st_mode & 07777);
            }
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// Writes every byte and pushes them to the disk before the rename makes them the file's
// content; closes the file either way.
bool WriteAndSync(int fd, const uint8_t* bytes, size_t count) {
    bool good = true;
    while (good && count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            good = false;
            break;
        }
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    good = good && ::fsync(fd) == 0;
    return (::close(fd) == 0) && good;
}

// The rename itself reaches the disk with the folder.
void SyncFolder(const std::string& target) {
    const int fd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

#endif

}  // namespace

int ReadBinaryFile(const char* fileName, uint8_t* image, uint32_t* end) {
    *end = 0;
    int opened = KLDR_ERR_OPEN;
    std::FILE* file = OpenRegularFile(fileName, &opened);
    if (file == nullptr) return opened;
    std::error_code error;
    const auto size = std::filesystem::file_size(std::filesystem::path(fileName), error);
    // A file that grew after this check is still caught by the read below.
    if (!error && size > kImageBytes) {
        std::fclose(file);
        return KLDR_ERR_TOO_LARGE;
    }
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
    const size_t count = size_t{last} - first + 1;
    std::string partial;
#if defined(_WIN32)
    std::FILE* file = CreateSideFile(target, &partial);
    if (file == nullptr) return KLDR_ERR_WRITE;
    if (WriteAndSync(file, image + first, count)) {
        std::error_code error;
        std::filesystem::rename(std::filesystem::path(partial), std::filesystem::path(target),
                                error);
        if (!error) return KLDR_OK;
    }
    std::remove(partial.c_str());
#else
    const int fd = CreateSideFile(target, &partial);
    if (fd < 0) return KLDR_ERR_WRITE;
    if (WriteAndSync(fd, image + first, count) && ::rename(partial.c_str(), target.c_str()) == 0) {
        SyncFolder(target);
        return KLDR_OK;
    }
    ::unlink(partial.c_str());
#endif
    return KLDR_ERR_WRITE;
}

}  // namespace kelvor::loader
