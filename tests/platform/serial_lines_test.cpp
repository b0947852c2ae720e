// The modem lines of the programmer's port: the serial component holds DTR and RTS inactive.
// A pseudo-terminal has no modem lines to read back, so the requests the component makes of
// the terminal driver are recorded on their way to the system.

#include <gtest/gtest.h>

#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sys/ioctl.h>

#include "platform/QtSerialPort.h"
#include "platform/platform_support.h"

namespace kelvor::testing::platform_tests {
namespace {

struct LineRequest {
    int fd;
    unsigned long request;  // TIOCMBIS, TIOCMBIC or TIOCMSET
    int bits;
};

std::mutex gMutex;
bool gRecording = false;
std::vector<LineRequest> gRequests;

void Record(int fd, unsigned long request, const void* argument) {
    if (request != TIOCMBIS && request != TIOCMBIC && request != TIOCMSET) return;
    const std::lock_guard<std::mutex> lock(gMutex);
    if (!gRecording || argument == nullptr) return;
    gRequests.push_back({fd, request, *static_cast<const int*>(argument)});
}

// The recording for the life of the object.
class Recording {
  public:
    Recording() {
        const std::lock_guard<std::mutex> lock(gMutex);
        gRequests.clear();
        gRecording = true;
    }
    ~Recording() {
        const std::lock_guard<std::mutex> lock(gMutex);
        gRecording = false;
    }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
    [[nodiscard]] std::vector<LineRequest> Requests() const {
        const std::lock_guard<std::mutex> lock(gMutex);
        return gRequests;
    }
};

}  // namespace
}  // namespace kelvor::testing::platform_tests

// Every ioctl of this test program passes here first (the serial component's library calls
// the system's through the program's symbol), then goes on to the system's own.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    kelvor::testing::platform_tests::Record(fd, request, argument);
    using Ioctl = int (*)(int, unsigned long, ...);
    static const auto next = reinterpret_cast<Ioctl>(::dlsym(RTLD_NEXT, "ioctl"));
    return next(fd, request, argument);
}

namespace kelvor::testing::platform_tests {
namespace {

// Whether a request leaves the line raised afterwards, lowers it, or does not touch it.
enum class Effect { None, Raise, Lower };

Effect EffectOn(const LineRequest& r, int line) {
    if (r.request == TIOCMSET) return (r.bits & line) != 0 ? Effect::Raise : Effect::Lower;
    if ((r.bits & line) == 0) return Effect::None;
    return r.request == TIOCMBIS ? Effect::Raise : Effect::Lower;
}

TEST(SerialModemLines, DtrAndRtsAreHeldInactiveOnOpen) {
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    platform::QtSerialPort port;
    std::vector<LineRequest> requests;
    {
        const Recording recording;
        std::string error;
        ASSERT_TRUE(port.Open(pty.TerminalPath(), &error)) << error;
        requests = recording.Requests();
    }
    const int fd = static_cast<int>(port.Port().handle());
    struct Line {
        const char* name;
        int bit;
    };
    for (const Line line : {Line{"DTR", TIOCM_DTR}, Line{"RTS", TIOCM_RTS}}) {
        SCOPED_TRACE(line.name);
        Effect last = Effect::None;
        for (const LineRequest& r : requests) {
            if (r.fd != fd) continue;
            const Effect effect = EffectOn(r, line.bit);
            EXPECT_NE(effect, Effect::Raise) << "the port raised " << line.name;
            if (effect != Effect::None) last = effect;
        }
        // The system raises both lines when a real port opens: the component must lower them.
        EXPECT_EQ(last, Effect::Lower) << line.name << " was never lowered";
    }
}

}  // namespace
}  // namespace kelvor::testing::platform_tests
