/*
 * Replaces and reads whole files without leaving or accepting half-made ones. Both save functions
 * write a temporary file beside the target and rename it into place; only SaveSynced waits for the
 * disk. The opening and reading functions accept regular files only, and failures are told through
 * reason.
 */
#include "production/SyncedSave.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include "editions/JobFileTexts.h"
#include "loader/RegularFile.h"

namespace kelvor::production {

SyncCounts& Syncs() {
    static SyncCounts counts;
    return counts;
}

int SyncFull(int fd) {
    // Counted before the call, so the counter shows attempts, failed ones included.
    ++Syncs().Full;
    return ::fsync(fd);
}

int SyncData(int fd) {
    ++Syncs().Data;
    return ::fdatasync(fd);
}

bool SaveSynced(const QString& path, const QByteArray& bytes, std::string* reason) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *reason = file.errorString().toStdString();
        return false;
    }
    // flush hands Qt's buffer to the kernel; without it the fsync below would miss the bytes still
    // held in this process.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        *reason = file.errorString().toStdString();
        file.cancelWriting();
        return false;
    }
    // The rename must never reach the disk before the data it points to.
    if (SyncFull(file.handle()) != 0) {
        *reason = std::strerror(errno);
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *reason = file.errorString().toStdString();
        return false;
    }
    // The new name is an entry in the folder, which has to be synced itself for the rename to
    // outlast a power loss. The new file is already in place by now, so a failure here does not
    // change the result.
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)SyncFull(fd);
        ::close(fd);
    }
    return true;
}

bool SaveUnsynced(const QString& path, const QByteArray& bytes, std::string* reason) {
    // A name of its own beside the file: two writers never share a temporary file.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open()) {
        *reason = file.errorString().toStdString();
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        *reason = file.errorString().toStdString();
        return false;
    }
    if (::rename(QFile::encodeName(file.fileName()).constData(),
                 QFile::encodeName(path).constData()) != 0) {
        *reason = std::strerror(errno);
        return false;
    }
    // Until now each early return let the destructor delete the temporary file. After the rename
    // that name is free, and a removal could hit a file another writer has since made under it.
    file.setAutoRemove(false);
    return true;
}

int OpenRegular(const QString& path, int flags, std::string* reason, struct stat* status) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    // Checked on the open descriptor and not by path, so the file examined is the one handed out
    // even if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *reason = editions::jobFileTexts().NotRegularFile;
        ::close(fd);
        return -1;
    }
    if (status != nullptr) *status = st;
    return fd;
}

int OpenRegularForReading(const QString& path, std::string* reason) {
    return OpenRegular(path, O_RDONLY, reason);
}

bool ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes, std::string* reason) {
    int code = KLDR_OK;
    std::FILE* file = loader::OpenRegularFile(QFile::encodeName(path).constData(), &code);
    if (file == nullptr) {
        *reason = code == KLDR_ERR_NOT_REGULAR ? editions::jobFileTexts().NotRegularFile
                                               : std::strerror(errno);
        return false;
    }
    QByteArray data;
    char chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        // Counted as the bytes arrive, so a file that grows during the reading is held to the
        // limit too. Exactly maxBytes passes; one byte more is refused, and *bytes stays as it
        // was.
        if (data.size() + static_cast<qint64>(n) > maxBytes) {
            std::fclose(file);
            *reason = editions::jobFileTexts().TooLarge;
            return false;
        }
        data.append(chunk, static_cast<qsizetype>(n));
    }
    const bool failed = std::ferror(file) != 0;
    // Taken before fclose, which may change errno.
    if (failed) *reason = std::strerror(errno);
    std::fclose(file);
    if (failed) return false;
    *bytes = std::move(data);
    return true;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as an error, since trying again could loop without end.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace kelvor::production
