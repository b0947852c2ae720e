#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "linedb/StationSettings.h"

namespace kelvor::production {

// How a station helper is started: the program and the arguments before its own.
struct HelperProgram {
    QString Path;
    QStringList Arguments;
    QString Version;  // a program of another version has helpers of its own
};

// Writes all of line to a socket, going on after a signal or a short write; false when the
// other end is gone (never a SIGPIPE).
[[nodiscard]] bool SendAll(int fd, const QByteArray& line);

// A short-lived program's way to its station's line database: a helper process, one for each
// station setting and log folder, keeps the connection (and the driver's libraries, whose
// loading alone takes longer than a short run) from one run to the next. The first run starts
// it; it ends by itself when no run has come for a while.
class StationLink {
  public:
    ~StationLink();
    StationLink(const StationLink&) = delete;
    StationLink& operator=(const StationLink&) = delete;

    // The link to the station's helper, starting one when none serves it. Null (*why) when no
    // helper can serve here: the caller then reaches the database itself.
    [[nodiscard]] static std::unique_ptr<StationLink> Open(const linedb::StationSettings& settings,
                                                           const QString& logFolder,
                                                           const HelperProgram& program,
                                                           std::string* why);

    // Where the helper of these settings and this folder listens.
    [[nodiscard]] static QString SocketFor(const linedb::StationSettings& settings,
                                           const QString& logFolder, const QString& version);

    // A request that is not answered (the helper goes on with it); false when the link broke.
    [[nodiscard]] bool Tell(const QJsonObject& request);
    // A request and its answer, waited for at most timeoutMs; false (*why) when the link
    // broke or the helper did not answer in time (the link is then broken).
    [[nodiscard]] bool Ask(const QJsonObject& request, int timeoutMs, QJsonObject* answer,
                           std::string* why);
    [[nodiscard]] qint64 HelperPid() const { return pid_; }

  private:
    explicit StationLink(int fd) : fd_(fd) {}
    [[nodiscard]] bool WriteLine(const QByteArray& line);

    int fd_ = -1;
    qint64 pid_ = 0;
    QByteArray pending_;  // read past the last answer
};

}  // namespace kelvor::production
