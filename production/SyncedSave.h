#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <QByteArray>
#include <QString>

struct stat;

namespace kelvor::production {

// Every sync of a job file or a record goes through these two, so that a test can see that
// what must reach the disk was sent there.
struct SyncCounts {
    std::atomic<uint64_t> Full{0};  // fsync
    std::atomic<uint64_t> Data{0};  // fdatasync
};
[[nodiscard]] SyncCounts& Syncs();
[[nodiscard]] int SyncFull(int fd);
[[nodiscard]] int SyncData(int fd);

// Writes all of bytes to fd, going on after a signal or a short write; false on an error.
[[nodiscard]] bool WriteAll(int fd, const std::string& bytes);

// Replaces the file at path with bytes: written to a temporary file created beside it,
// synced to disk, then renamed over it, and the folder synced. On failure the old file is
// untouched and reason says why.
[[nodiscard]] bool SaveSynced(const QString& path, const QByteArray& bytes, std::string* reason);

// As SaveSynced, but nothing waits for the disk: for a file whose loss to a crash costs only
// work done again (the rename still never leaves it half written).
[[nodiscard]] bool SaveUnsynced(const QString& path, const QByteArray& bytes, std::string* reason);

// Opens path with flags when it is a regular file: never through a link, never waiting on a
// FIFO or a device planted under its name (O_NOFOLLOW, O_NONBLOCK and O_CLOEXEC are added; a
// file it creates has mode 0644). The descriptor (*status its status, when given), or -1 with
// reason; errno is the open's when that failed.
[[nodiscard]] int OpenRegular(const QString& path, int flags, std::string* reason,
                              struct stat* status = nullptr);
// OpenRegular for reading.
[[nodiscard]] int OpenRegularForReading(const QString& path, std::string* reason);

// Reads a regular file of at most maxBytes. A FIFO, a device or a folder is refused without
// waiting for it.
[[nodiscard]] bool ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes,
                                   std::string* reason);

}  // namespace kelvor::production
