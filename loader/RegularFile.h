#pragma once

// Opening a file for reading only when it is a regular file. A pipe, a device or a folder is
// refused before anything is read: opening a pipe without a writer, or reading one, would
// wait for ever. Used by the loader's readers and by the NBF reader.

#include <cstdio>

#include "loader/KelvorLDR.h"

#include <sys/stat.h>
#include <sys/types.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kelvor::loader {

// The open file, or nullptr with *code set to KLDR_ERR_OPEN or KLDR_ERR_NOT_REGULAR.
[[nodiscard]] inline std::FILE* OpenRegularFile(const char* fileName, int* code) {
    *code = KLDR_ERR_OPEN;
#if defined(_WIN32)
    struct _stat64 st {};
    if (_stat64(fileName, &st) != 0) return nullptr;
    if ((st.st_mode & _S_IFMT) != _S_IFREG) {
        *code = KLDR_ERR_NOT_REGULAR;
        return nullptr;
    }
    std::FILE* file = std::fopen(fileName, "rb");
    if (file != nullptr) *code = KLDR_OK;
    return file;
#else
    // A device is refused by its name: opening some devices already acts on them.
    struct stat st {};
    if (::stat(fileName, &st) == 0 && !S_ISREG(st.st_mode)) {
        *code = KLDR_ERR_NOT_REGULAR;
        return nullptr;
    }
    // Non-blocking, so that the open itself cannot wait for a pipe's writer; the type is
    // then taken again from what was opened, in case the name changed meanwhile.
    const int fd = ::open(fileName, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        *code = KLDR_ERR_NOT_REGULAR;
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
        return nullptr;
    }
    *code = KLDR_OK;
    return file;
#endif
}

}  // namespace kelvor::loader
