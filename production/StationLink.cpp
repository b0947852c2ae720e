/*
 * Connects a short-lived run to its station's helper process over a Unix socket, starting that
 * helper when nobody answers. Open checks the private folder, derives the socket name from the
 * settings, connects (after a spawn if need be) and exchanges a hello before it hands out the
 * link. From then on Tell and Ask send one JSON object per line, and Ask gathers the answer in
 * pending_. A failed send or a failed Ask closes the descriptor and sets fd_ to -1, so a broken
 * link stays broken and the caller needs a new Open.
 */
#include "production/StationLink.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include "platform/RuntimeDir.h"

extern char** environ;

namespace kelvor::production {

namespace {

// A helper just started binds its socket before anything else; this is its most.
constexpr int kHelperStartMs = 3000;
// Counted from the moment the connection stands, so an Open that has to start a helper can wait
// for about 3000 + 2000 ms in all.
constexpr int kHelloMs = 2000;
constexpr int kProtocol = 1;
// Longer than any answer: a helper that sends more is not one.
constexpr qsizetype kMostLine = 1 << 16;

// -1: nobody listens there; -2: somebody who is not this user does.
int ConnectTo(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy below takes size + 1 bytes, the terminating zero included, hence >= and not >. With
    // the 108 bytes sun_path has on Linux, a path of 107 bytes is the longest that passes.
    if (static_cast<size_t>(path.size()) >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()) + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // The kernel supplies these credentials; the peer does not state them itself. A failure to
    // read them counts as another user, so that Open gives up instead of starting a helper.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
        ::close(fd);
        return -2;
    }
    return fd;
}

// Detached from this run: a session of its own, nothing of this process's open (a port held
// by the helper would be held after the run), signals as by default but a lost reader.
bool Spawn(const HelperProgram& program, const QStringList& arguments, pid_t* started,
           std::string* why) {
    // argv only points into the strings that words owns, so words must be complete before the
    // first data() is taken and must live until posix_spawn has returned.
    std::vector<QByteArray> words;
    words.push_back(QFile::encodeName(program.Path));
    for (const QString& a : program.Arguments + arguments) words.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Numbers 0 to 2 are kept occupied: otherwise the first files or sockets the helper opens
    // would get them, and stray output would land there.
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Blocked and ignored signals are inherited through an exec, so both are set here. SIGPIPE is
    // left out of the reset: if this process ignores it, the helper does too.
    sigset_t none;
    sigemptyset(&none);
    sigset_t reset;
    sigemptyset(&reset);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&reset, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &reset);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // posix_spawn returns the error number itself and does not report through errno, so rc goes to
    // strerror. It takes the path as given, without a search through PATH.
    const int rc =
        ::posix_spawn(&pid, words[0].constData(), &files, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    if (rc != 0) *why = std::strerror(rc);
    *started = pid;
    return rc == 0;
}

// Whether the helper just started has ended without serving (it found its place taken by
// another, which serves: not an end). Reaps it when it has ended.
bool EndedWithoutServing(pid_t pid) {
    // waitpid gives 0 while the child runs and -1 once it has been reaped; neither counts as an
    // end. Exit status 0 gives false, so Open goes on trying to connect; status 1 or death by a
    // signal gives true.
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) != pid) return false;
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

// Whoever closes fd_ earlier sets it to -1, so it is not closed twice: the number could by then
// belong to another file.
StationLink::~StationLink() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

// Beside the simulated programmers' links, in a folder of its own.
std::string HelperFolder(bool create) {
    const std::string dir = platform::RuntimeDir(create) + "/stations";
    if (create) ::mkdir(dir.c_str(), 0700);
    return dir;
}

}  // namespace

QString StationLink::SocketFor(const linedb::StationSettings& settings, const QString& logFolder,
                               const QString& version) {
    const std::string dir = HelperFolder(false);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // These values decide which runs share a helper. A setting added to the helper's arguments
    // belongs here as well, or runs that differ in it would meet at one socket. The folder is made
    // absolute so that different working directories do not give one folder two names.
    hash.addData(settings.Uri.toUtf8() + '\n' + linedb::StationName(settings).toUtf8() + '\n' +
                 QByteArray::number(settings.ReserveAhead) + '\n' +
                 QFileInfo(logFolder).absoluteFilePath().toUtf8() + '\n' + version.toUtf8());
    // Eight bytes of the digest give 16 hexadecimal digits, so the file name has 8 + 16 + 5 = 29
    // characters whatever the settings hold, which leaves room for the folder in the short socket
    // path.
    return QString::fromStdString(dir) + QStringLiteral("/station-") +
           QString::fromLatin1(hash.result().left(8).toHex()) + QStringLiteral(".sock");
}

std::unique_ptr<StationLink> StationLink::Open(const linedb::StationSettings& settings,
                                               const QString& logFolder,
                                               const HelperProgram& program, std::string* why) {
    // The folder of this user's own, nobody else's to write in: a socket found there is one
    // of this user's helpers, and the peer's user is checked as well.
    const std::string dir = HelperFolder(true);
    std::string fault;
    const int dirFd = platform::OpenPrivateFolder(dir, &fault);
    if (dirFd < 0) {
        *why = dir + ": " + (fault.empty() ? std::string("missing") : fault);
        return nullptr;
    }
    ::close(dirFd);
    const QString socket = SocketFor(settings, logFolder, program.Version);
    const QByteArray path = QFile::encodeName(socket);
    // ConnectTo would answer -1 for such a path too, which reads as nobody listening and would
    // start a helper in vain.
    if (static_cast<size_t>(path.size()) >= sizeof(sockaddr_un::sun_path)) {
        *why = socket.toStdString() + ": too long a name for a socket";
        return nullptr;
    }
    int fd = ConnectTo(path);
    if (fd == -2) {
        *why = socket.toStdString() + ": served by another user";
        return nullptr;
    }
    if (fd < 0) {
        QStringList arguments{
            QStringLiteral("--socket"),        socket,
            QStringLiteral("--database"),      settings.Uri,
            QStringLiteral("--reserve-ahead"), QString::number(settings.ReserveAhead),
            QStringLiteral("--log-dir"),       QFileInfo(logFolder).absoluteFilePath()};
        if (!settings.Station.isEmpty())
            arguments << QStringLiteral("--station") << settings.Station;
        pid_t pid = 0;
        if (!Spawn(program, arguments, &pid, why)) return nullptr;
        QElapsedTimer waited;
        waited.start();
        bool ended = false;
        // The condition connects before it looks at ended, so one more attempt follows after the
        // helper was seen to end. A helper that ended with status 0 does not stop the wait, since
        // another one is about to answer; -2 does, and fails below.
        while ((fd = ConnectTo(path)) == -1 && waited.elapsed() < kHelperStartMs && !ended) {
            ::usleep(1000);
            ended = EndedWithoutServing(pid);
        }
        if (fd < 0) {
            *why = socket.toStdString() + ": the helper did not start";
            return nullptr;
        }
    }
    // The link owns the descriptor from here on, so the returns below close it through the
    // destructor.
    std::unique_ptr<StationLink> link(new StationLink(fd));
    QJsonObject hello;
    if (!link->Ask(QJsonObject{{QStringLiteral("op"), QStringLiteral("hello")}}, kHelloMs, &hello,
                   why)) {
        return nullptr;
    }
    // toInt gives 0 for a missing or non-numeric value, so an answer without a version is refused
    // as well.
    if (hello.value(QStringLiteral("version")).toInt() != kProtocol) {
        *why = socket.toStdString() + ": a helper of another version";
        return nullptr;
    }
    link->pid_ = hello.value(QStringLiteral("pid")).toInteger();
    return link;
}

bool SendAll(int fd, const QByteArray& line) {
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n = ::send(fd, line.constData() + done,
                                 static_cast<size_t>(line.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

bool StationLink::WriteLine(const QByteArray& line) {
    if (fd_ < 0) return false;
    // After a failed send the peer may hold half a line, and a further request would be glued to
    // it; the link is given up instead.
    if (SendAll(fd_, line)) return true;
    ::close(fd_);
    fd_ = -1;
    return false;
}

bool StationLink::Tell(const QJsonObject& request) {
    // Compact JSON has no line breaks and escapes those inside strings, so the newline added here
    // is the only one and marks the end of the request.
    return WriteLine(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
}

// Nothing in an answer names its request; the two are matched by order alone. That is why a
// timeout breaks the link: the late answer would be taken for that of the next request.
bool StationLink::Ask(const QJsonObject& request, int timeoutMs, QJsonObject* answer,
                      std::string* why) {
    const auto broken = [&](const char* what) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        *why = std::string("the station helper ") + what;
        return false;
    };
    if (!Tell(request)) return broken("is gone");
    QElapsedTimer waited;
    waited.start();
    while (!pending_.contains('\n')) {
        // Worked out anew on each turn, so signals and answers in pieces do not stretch the wait:
        // with 2000 ms allowed and 1500 gone, poll gets 500. A poll that runs out comes back here
        // and finds nothing left.
        const qint64 left = timeoutMs - waited.elapsed();
        if (left <= 0) return broken("did not answer in time");
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return broken("ended");
        pending_.append(chunk, n);
        // Bounds what a peer that sends no newline can pile up: 65536 bytes and at most one more
        // chunk of 4096.
        if (pending_.size() > kMostLine) return broken("sent too much");
    }
    const qsizetype end = pending_.indexOf('\n');
    const QJsonDocument doc = QJsonDocument::fromJson(pending_.left(end));
    pending_.remove(0, end + 1);
    if (!doc.isObject()) return broken("answered in an unknown form");
    *answer = doc.object();
    return true;
}

}  // namespace kelvor::production
