#include "production/StationHelper.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>

#include "production/LineStation.h"
#include "production/StationLink.h"

namespace kelvor::production {

namespace {

constexpr int kProtocol = 1;
constexpr qsizetype kMostRequest = 1 << 16;
// A run that stops reading is not waited for longer than this.
constexpr int kSendTimeoutMs = 2000;
// Records left waiting (the server was away) are tried again this often.
constexpr int kRetryMs = 5000;

struct Client {
    int Fd = -1;
    QByteArray Pending;
    std::unique_ptr<QSocketNotifier> Readable;
};

class Helper {
  public:
    explicit Helper(const HelperOptions& o)
        : options_(o), station_(LineStation::Local(o.Settings, o.LogFolder)) {}

    bool Listen(std::string* why);
    void Close();

  private:
    void Accept();
    void Read(int fd);
    void Drop(int fd);
    [[nodiscard]] QJsonObject Answer(const QJsonObject& request, bool* answered);
    void Tick();

    HelperOptions options_;
    std::unique_ptr<LineStation> station_;
    int listenFd_ = -1;
    ino_t inode_ = 0;
    std::unique_ptr<QSocketNotifier> listening_;
    std::map<int, Client> clients_;
    QElapsedTimer idle_;
    QElapsedTimer retried_;
    QTimer tick_;
};

bool Helper::Listen(std::string* why) {
    const QByteArray path = QFile::encodeName(options_.Socket);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<size_t>(path.size()) >= sizeof address.sun_path) {
        *why = "socket path too long";
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()) + 1);
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Whoever holds the lock serves; a socket left by a helper that died is replaced.
    (void)::unlink(path.constData());
    const mode_t mask = ::umask(0077);
    const bool bound =
        listenFd_ >= 0 &&
        ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(mask);
    struct stat st {};
    if (!bound || ::listen(listenFd_, 64) != 0 || ::lstat(path.constData(), &st) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    inode_ = st.st_ino;
    listening_ = std::make_unique<QSocketNotifier>(listenFd_, QSocketNotifier::Read);
    QObject::connect(listening_.get(), &QSocketNotifier::activated, [this] { Accept(); });
    idle_.start();
    retried_.start();
    tick_.setInterval(1000);
    QObject::connect(&tick_, &QTimer::timeout, [this] { Tick(); });
    tick_.start();
    station_->ConnectSoon();
    return true;
}

void Helper::Close() {
    for (auto& [fd, client] : clients_) {
        client.Readable.reset();
        ::close(fd);
    }
    clients_.clear();
    listening_.reset();
    if (listenFd_ >= 0) ::close(listenFd_);
    // Removed only while it is still this helper's: a newer one may have taken the name.
    const QByteArray path = QFile::encodeName(options_.Socket);
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0 && st.st_ino == inode_)
        (void)::unlink(path.constData());
}

void Helper::Accept() {
    while (true) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
            peer.uid != ::getuid()) {
            ::close(fd);
            continue;
        }
        const timeval limit{kSendTimeoutMs / 1000, 0};
        (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        Client& c = clients_[fd];
        c.Fd = fd;
        c.Readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(c.Readable.get(), &QSocketNotifier::activated, [this, fd] { Read(fd); });
        idle_.start();
    }
}

void Helper::Drop(int fd) {
    const auto it = clients_.find(fd);
    if (it == clients_.end()) return;
    it->second.Readable.reset();
    ::close(fd);
    clients_.erase(it);
    idle_.start();
}

void Helper::Read(int fd) {
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
        Drop(fd);
        return;
    }
    Client& c = clients_[fd];
    c.Pending.append(chunk, n);
    if (c.Pending.size() > kMostRequest) {
        Drop(fd);
        return;
    }
    while (true) {
        const auto it = clients_.find(fd);
        if (it == clients_.end()) return;
        const qsizetype end = it->second.Pending.indexOf('\n');
        if (end < 0) return;
        const QJsonDocument doc = QJsonDocument::fromJson(it->second.Pending.left(end));
        it->second.Pending.remove(0, end + 1);
        idle_.start();
        if (!doc.isObject()) {
            Drop(fd);
            return;
        }
        bool answered = false;
        const QJsonObject reply = Answer(doc.object(), &answered);
        if (!answered) continue;
        if (!SendAll(fd, QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n')) {
            Drop(fd);
            return;
        }
    }
}

QJsonObject Helper::Answer(const QJsonObject& r, bool* answered) {
    const QString op = r.value(QStringLiteral("op")).toString();
    const auto text = [&](const char* key) { return r.value(QLatin1String(key)).toString(); };
    const auto number = [&](const char* key) {
        return static_cast<uint32_t>(r.value(QLatin1String(key)).toInteger());
    };
    QJsonObject out;
    std::string reason;
    bool ok = true;
    uint32_t first = 0;
    *answered = true;
    if (op == QLatin1String("hello")) {
        out.insert(QStringLiteral("version"), kProtocol);
        out.insert(QStringLiteral("pid"), static_cast<qint64>(::getpid()));
    } else if (op == QLatin1String("connect")) {
        ok = station_->Connect(&reason);
    } else if (op == QLatin1String("reserve")) {
        ok = station_->Reserve(text("series"), number("count"),
                               static_cast<uint16_t>(number("gain")), number("start"), text("job"),
                               &first, &reason);
    } else if (op == QLatin1String("reserve-programmers")) {
        ok = station_->ReserveForProgrammers(text("series"), number("count"),
                                             static_cast<uint16_t>(number("gain")), number("start"),
                                             text("job"), &first, &reason);
    } else if (op == QLatin1String("take-programmer-parts")) {
        ok = station_->TakeProgrammerParts(text("series"), static_cast<uint16_t>(number("gain")),
                                           number("count"), &first, &reason);
    } else if (op == QLatin1String("flush")) {
        uint64_t waiting = 0;
        ok = station_->Flush(&reason, &waiting);
        out.insert(QStringLiteral("waiting"), static_cast<qint64>(waiting));
    } else {
        *answered = false;
        if (op == QLatin1String("connect-soon")) station_->ConnectSoon();
        if (op == QLatin1String("record-written")) station_->RecordWritten();
        if (op == QLatin1String("flush-soon")) station_->FlushSoon();
        return out;
    }
    out.insert(QStringLiteral("ok"), ok);
    out.insert(QStringLiteral("first"), static_cast<qint64>(first));
    out.insert(QStringLiteral("reason"), QString::fromStdString(reason));
    out.insert(QStringLiteral("connected"), station_->Connected());
    out.insert(QStringLiteral("problem"), QString::fromStdString(station_->Problem()));
    return out;
}

void Helper::Tick() {
    const QByteArray path = QFile::encodeName(options_.Socket);
    struct stat st {};
    const bool mine = ::lstat(path.constData(), &st) == 0 && st.st_ino == inode_;
    const bool idle = clients_.empty() && idle_.elapsed() >= options_.IdleSeconds * 1000LL;
    if (!mine || idle || !QFileInfo(options_.LogFolder).isDir()) {
        QCoreApplication::quit();
        return;
    }
    // What the server did not take waits in the log: tried again now and then, runs or not.
    if (retried_.elapsed() >= kRetryMs) {
        retried_.start();
        if ((!station_->Problem().empty() || !station_->Connected()) && station_->Waiting() > 0) {
            station_->FlushSoon();
        }
    }
}

}  // namespace

int RunStationHelper(const HelperOptions& options) {
    const QByteArray lockPath = QFile::encodeName(options.Socket + QStringLiteral(".lock"));
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0) return 1;
    // Another helper serves the station: its runs find it.
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock);
        return 0;
    }
    // Holds no folder of the run that started it.
    if (::chdir("/") != 0) {
        ::close(lock);
        return 1;
    }
    int status = 0;
    {
        Helper helper(options);
        std::string why;
        if (helper.Listen(&why)) {
            status = QCoreApplication::exec();
        } else {
            status = 1;
        }
        helper.Close();
    }
    ::close(lock);
    return status;
}

}  // namespace kelvor::production
