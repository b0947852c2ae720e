#include "simulator/SimRunner.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include "platform/RuntimeDir.h"
#include "simulator/LinePacer.h"
#include "simulator/LinkEndpoint.h"
#include "simulator/Pty.h"

namespace kelvor::sim {

namespace {

int gSignalPipe[2] = {-1, -1};

void OnSignal(int) {
    const int saved = errno;
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &c, 1);
    errno = saved;
}

bool InstallSignals(std::string& error) {
    if (::pipe2(gSignalPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        error = std::string("cannot create the signal pipe: ") + std::strerror(errno);
        return false;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(s, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

uint64_t NowNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// Bytes that the terminal has delivered but that are still crossing the paced wire.
class InboundQueue {
  public:
    static constexpr size_t kBytes = 65536;
    static constexpr size_t kChunks = 256;
    static constexpr size_t kReadSize = 4096;

    [[nodiscard]] bool HasRoom() const { return count_ < kChunks && end_ + kReadSize <= kBytes; }
    [[nodiscard]] bool Empty() const { return count_ == 0; }
    [[nodiscard]] uint64_t FrontArrival() const { return chunks_[head_].Arrival; }
    uint8_t* WritePlace() {
        Compact();
        return bytes_ + end_;
    }
    void Push(size_t length, uint64_t arrival) {
        chunks_[(head_ + count_) % kChunks] = {length, arrival};
        ++count_;
        end_ += length;
    }
    // Hands the front chunk to deliver and removes it.
    template <typename F>
    void PopFront(F deliver) {
        const Chunk c = chunks_[head_];
        head_ = (head_ + 1) % kChunks;
        --count_;
        deliver(bytes_ + begin_, c.Length);
        begin_ += c.Length;
        if (count_ == 0) begin_ = end_ = 0;
    }

  private:
    struct Chunk {
        size_t Length;
        uint64_t Arrival;
    };
    void Compact() {
        if (begin_ == 0 || end_ + kReadSize <= kBytes) return;
        std::memmove(bytes_, bytes_ + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    uint8_t bytes_[kBytes];
    size_t begin_ = 0;
    size_t end_ = 0;
    Chunk chunks_[kChunks];
    size_t head_ = 0;
    size_t count_ = 0;
};

enum class EndReason : uint8_t { None, Signal, StdinClosed, HangUp, LineError };

const char* EndText(EndReason r) {
    switch (r) {
        case EndReason::Signal:
            return "on a signal";
        case EndReason::StdinClosed:
            return "as its standard input closed";
        case EndReason::HangUp:
            return "after hanging up the line";
        case EndReason::LineError:
            return "on a line error";
        case EndReason::None:
            break;
    }
    return "";
}

struct Session {
    explicit Session(const SimOptions& o)
        : firmware(MakeFirmwareConfig(o)),
          endpoint(firmware, MakeLineFaults(o), &log, stderr),
          pacer(o.Baud) {}
    RequestLog log;
    Firmware firmware;
    LinkEndpoint endpoint;
    LinePacer pacer;
    InboundQueue inbound;
};

EndReason Serve(Session& s, int master, bool watchStdin) {
    bool writeBlocked = false;
    bool stdinOpen = watchStdin;
    for (;;) {
        uint64_t now = NowNs();
        while (!s.inbound.Empty() && s.inbound.FrontArrival() <= now) {
            s.inbound.PopFront([&](const uint8_t* b, size_t n) { s.endpoint.Receive(b, n); });
        }
        if (s.endpoint.HangUp()) return EndReason::HangUp;

        while (s.endpoint.OutputSize() > 0 && !writeBlocked) {
            const size_t n = std::min(s.pacer.Allowance(now), s.endpoint.OutputSize());
            if (n == 0) break;
            const ssize_t written = ::write(master, s.endpoint.Output(), n);
            if (written > 0) {
                s.pacer.Sent(now, static_cast<size_t>(written));
                s.endpoint.ConsumeOutput(static_cast<size_t>(written));
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                writeBlocked = true;
            } else if (errno != EINTR) {
                return EndReason::LineError;
            }
        }

        // Sleep until the next byte arrives or may be sent, or something happens.
        uint64_t wake = UINT64_MAX;
        if (!s.inbound.Empty()) wake = s.inbound.FrontArrival();
        if (s.endpoint.OutputSize() > 0 && !writeBlocked) {
            wake = std::min(wake, s.pacer.NextSendTime(now));
        }
        timespec timeout{};
        timespec* timeoutPtr = nullptr;
        if (wake != UINT64_MAX) {
            const uint64_t delta = wake > now ? wake - now : 0;
            timeout.tv_sec = static_cast<time_t>(delta / 1000000000ull);
            timeout.tv_nsec = static_cast<long>(delta % 1000000000ull);
            timeoutPtr = &timeout;
        }

        pollfd fds[3] = {};
        fds[0].fd = gSignalPipe[0];
        fds[0].events = POLLIN;
        fds[1].fd = master;
        fds[1].events =
            static_cast<short>((s.inbound.HasRoom() ? POLLIN : 0) | (writeBlocked ? POLLOUT : 0));
        fds[2].fd = stdinOpen ? STDIN_FILENO : -1;
        fds[2].events = POLLIN;
        const int ready = ::ppoll(fds, 3, timeoutPtr, nullptr);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return EndReason::LineError;
        }
        if (fds[0].revents != 0) return EndReason::Signal;
        if (fds[2].revents != 0) {
            char junk[256];
            const ssize_t n = ::read(STDIN_FILENO, junk, sizeof junk);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                return EndReason::StdinClosed;
            }
        }
        if ((fds[1].revents & POLLOUT) != 0) writeBlocked = false;
        if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && s.inbound.HasRoom()) {
            uint8_t* place = s.inbound.WritePlace();
            const ssize_t n = ::read(master, place, InboundQueue::kReadSize);
            if (n > 0) {
                s.inbound.Push(static_cast<size_t>(n),
                               s.pacer.Arrival(NowNs(), static_cast<size_t>(n)));
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                return EndReason::LineError;
            }
        }
    }
}

}  // namespace

int RunSimulator(const SimOptions& options) {
    std::string error;
    if (!InstallSignals(error)) {
        std::fprintf(stderr, "kelvor840gpx-sim: %s\n", error.c_str());
        return 1;
    }
    // Large fixed buffers: allocated once, off the stack.
    auto session = std::make_unique<Session>(options);
    if (!options.LogPath.empty() && !session->log.Open(options.LogPath)) {
        std::fprintf(stderr, "kelvor840gpx-sim: cannot write the log %s: %s\n",
                     options.LogPath.c_str(), std::strerror(errno));
        return 1;
    }
    Pty pty;
    if (!pty.Open(error)) {
        std::fprintf(stderr, "kelvor840gpx-sim: %s\n", error.c_str());
        return 1;
    }
    Announcement announcement;
    const std::string dir = platform::RuntimeDir(true);
    if (!announcement.Publish(dir, options.Name, pty.TerminalPath(), error)) {
        std::fprintf(stderr, "kelvor840gpx-sim: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s -> %s\n", announcement.LinkPath().c_str(), pty.TerminalPath().c_str());
    std::fflush(stdout);

    const EndReason reason = Serve(*session, pty.Master(), !options.IgnoreStdin);
    // The line goes first, so that the application sees the hang-up at once.
    pty.Close();
    announcement.Withdraw();
    std::fprintf(stderr, "kelvor840gpx-sim: %s ends %s after %u requests\n", options.Name.c_str(),
                 EndText(reason), session->firmware.RequestCount());
    return reason == EndReason::LineError ? 1 : 0;
}

}  // namespace kelvor::sim
