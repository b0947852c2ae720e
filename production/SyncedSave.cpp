#include "production/SyncedSave.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "editions/JobFileTexts.h"

namespace kelvor::production {

bool SaveSynced(const QString& path, const QByteArray& bytes, std::string* reason) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *reason = file.errorString().toStdString();
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        *reason = file.errorString().toStdString();
        file.cancelWriting();
        return false;
    }
    // The rename must never reach the disk before the data it points to.
    if (::fsync(file.handle()) != 0) {
        *reason = std::strerror(errno);
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *reason = file.errorString().toStdString();
        return false;
    }
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
    return true;
}

bool ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes, std::string* reason) {
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so that opening a FIFO with no writer returns at once.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *reason = editions::jobFileTexts().NotRegularFile;
        ::close(fd);
        return false;
    }
    if (st.st_size > maxBytes) {
        *reason = editions::jobFileTexts().TooLarge;
        ::close(fd);
        return false;
    }
    QByteArray data(static_cast<qsizetype>(st.st_size), '\0');
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(fd, data.data() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *reason = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;  // shrank while we read: take what is there
        done += n;
    }
    ::close(fd);
    data.truncate(done);
    *bytes = std::move(data);
    return true;
}

}  // namespace kelvor::production
