// The Qt serial component and the port discovery against a pseudo-terminal opened here.

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "link/ChannelLink.h"
#include "link/Identify.h"
#include "link/LinkFrame.h"
#include "operations/AppContext.h"
#include "operations/ChannelEvents.h"
#include "platform/PortDiscovery.h"
#include "platform/QtSerialPort.h"
#include "support/Fakes.h"

namespace kelvor::testing {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kPatienceMs = 5000;  // an upper bound for an event to arrive, not a measure

// The far end of a pseudo-terminal: what a programmer would be.
class PtyMaster {
  public:
    PtyMaster() {
        // O_NONBLOCK makes a full or empty terminal answer EAGAIN instead of blocking. The Qt end
        // runs on this same thread, so a blocked write or read here would also stop the event loop
        // that has to serve it.
        fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        // The slave side can be opened only after grantpt and unlockpt. When a step fails, slave_
        // stays empty and Ok() reports false even though fd_ may be open. The name is copied
        // because ptsname may reuse its buffer, and two tests hold two terminals at once or reopen
        // one later.
        if (fd_ >= 0 && ::grantpt(fd_) == 0 && ::unlockpt(fd_) == 0) {
            if (const char* name = ::ptsname(fd_)) slave_ = name;
        }
    }
    ~PtyMaster() { Close(); }
    PtyMaster(const PtyMaster&) = delete;
    PtyMaster& operator=(const PtyMaster&) = delete;

    [[nodiscard]] bool Ok() const { return fd_ >= 0 && !slave_.empty(); }
    [[nodiscard]] const std::string& SlavePath() const { return slave_; }
    [[nodiscard]] int Fd() const { return fd_; }
    void Close() {
        // Tests close the master in the middle to cause a hang-up, and the destructor comes here
        // again. Setting fd_ to -1 keeps that second call from closing a descriptor number that
        // has since been given to something else.
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Writes all bytes; when the terminal is full, lets the event loop drain it.
    void Send(const Bytes& bytes) const {
        size_t done = 0;
        // Stalls are counted over the whole call and are not reset by progress. With at most 10 ms
        // of poll each, 400 of them bound the waiting to about 4 seconds. Giving up is silent, so
        // a short write shows up in the caller's own check of what arrived.
        for (int stalls = 0; done < bytes.size() && stalls < 400;) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN) return;
            ++stalls;
            // The reader is a QtSerialPort on this thread. Unless its events run here, nothing
            // empties the terminal and the rest of the bytes could never be written.
            QCoreApplication::processEvents();
            pollfd p{fd_, POLLOUT, 0};
            (void)::poll(&p, 1, 10);
        }
    }
    // Reads until want bytes came or nothing more comes while Qt keeps writing.
    Bytes Receive(size_t want) const {
        Bytes got;
        // Up to 200 rounds of 25 ms give about 5 seconds before a missing byte is given up. A
        // caller that expects nothing, such as Receive(1) after a refused write, waits through all
        // of them.
        for (int round = 0; round < 200 && got.size() < want; ++round) {
            // QSerialPort buffers what it is given and writes it out from the event loop, so the
            // bytes reach this end only while events are processed.
            QCoreApplication::processEvents();
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 25) <= 0 || (p.revents & POLLIN) == 0) continue;
            uint8_t buffer[4096];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            // A read takes whatever is there, so the result can be longer than want. Comparing the
            // whole result therefore also catches surplus bytes that came along with the expected
            // ones.
            if (n > 0) got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

  private:
    int fd_ = -1;
    std::string slave_;
};

// A serial component with recorders bound to its events.
struct RecordedPort {
    RecordedPort() {
        // Both handlers capture this, so a RecordedPort has to stay where it was constructed; a
        // copy's or a moved object's handlers would still write to the old one.
        port.OnReceive = [this](const uint8_t* bytes, size_t count) {
            chunks.emplace_back(count);
            received.insert(received.end(), bytes, bytes + count);
        };
        port.OnHangup = [this] { ++hangups; };
    }
    platform::QtSerialPort port;
    // The size of each receive event, kept apart from the joined bytes so that a test can check
    // how the data was cut as well as what it was.
    std::vector<size_t> chunks;
    Bytes received;
    int hangups = 0;
};

Bytes Pattern(size_t n) {
    Bytes b(n);
    // Since 7 is odd, 256 consecutive positions give 256 different values, and i / 256 shifts the
    // next run by one. Byte 0 is 0, byte 1 is 7, and byte 256 is (1792 + 1) & 0xFF = 1, not 0
    // again. A lost or swapped block of 256 bytes thus changes the data, which a plain counter
    // would hide.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 7 + i / 256) & 0xFF);
    return b;
}

// --- Settings --------------------------------------------------------------------------------

struct SettingCase {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing. Each looks at
    // one property, so a failing test names the setting that is wrong.
    bool (*holds)(const termios&);
};

class LinkSerialSettings : public ::testing::TestWithParam<SettingCase> {};

TEST_P(LinkSerialSettings, AppliedToTheTerminal) {
    PtyMaster pty;
    ASSERT_TRUE(pty.Ok());
    RecordedPort r;
    std::string error;
    ASSERT_TRUE(r.port.Open(pty.SlavePath(), &error)) << error;
    termios t{};
    // The master's attributes are those of its terminal.
    ASSERT_EQ(::tcgetattr(pty.Fd(), &t), 0);
    EXPECT_TRUE(GetParam().holds(t));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkSerialSettings,
    ::testing::Values(
        SettingCase{"baud_1000000",
                    [](const termios& tio) {
                        // termios keeps the output and input speeds separately, so both are
                        // checked.
                        return ::cfgetospeed(&tio) == B1000000 && ::cfgetispeed(&tio) == B1000000;
                    }},
        SettingCase{"eight_data_bits",
                    [](const termios& tio) { return (tio.c_cflag & CSIZE) == CS8; }},
        SettingCase{"no_parity",
                    [](const termios& tio) {
                        return (tio.c_cflag & PARENB) == 0 && (tio.c_iflag & INPCK) == 0;
                    }},
        SettingCase{"two_stop_bits",
                    [](const termios& tio) { return (tio.c_cflag & CSTOPB) != 0; }},
        SettingCase{"no_hardware_flow",
                    [](const termios& tio) { return (tio.c_cflag & CRTSCTS) == 0; }},
        SettingCase{"no_software_flow",
                    [](const termios& tio) { return (tio.c_iflag & (IXON | IXOFF | IXANY)) == 0; }},
        SettingCase{"bytes_pass_unchanged",
                    [](const termios& tio) {
                        // ICANON would hold input back until a line ends, ECHO would send it back,
                        // and ISIG would turn bytes such as 0x03 into signals. The input flags
                        // would rewrite or drop CR and NL or clear the eighth bit, and OPOST would
                        // alter what is sent. One of them left on is enough to damage binary
                        // frames.
                        return (tio.c_lflag & (ICANON | ECHO | ISIG)) == 0 &&
                               (tio.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP)) == 0 &&
                               (tio.c_oflag & OPOST) == 0;
                    }}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(LinkSerialSettingsRecord, ComponentCarriesTheTable) {
    PtyMaster pty;
    ASSERT_TRUE(pty.Ok());
    RecordedPort r;
    std::string error;
    ASSERT_TRUE(r.port.Open(pty.SlavePath(), &error)) << error;
    // The cases above ask the terminal what it was set to; this asks the QSerialPort object
    // itself. The read buffer size can be seen only here, as termios knows nothing of it.
    const QSerialPort& q = r.port.Port();
    EXPECT_EQ(q.baudRate(), 1000000);
    EXPECT_EQ(q.dataBits(), QSerialPort::Data8);
    EXPECT_EQ(q.parity(), QSerialPort::NoParity);
    EXPECT_EQ(q.stopBits(), QSerialPort::TwoStop);
    EXPECT_EQ(q.flowControl(), QSerialPort::NoFlowControl);
    EXPECT_EQ(q.readBufferSize(), 4096);
}

// --- Receive events ---------------------------------------------------------------------------

class LinkSerialChunks : public ::testing::TestWithParam<size_t> {};

TEST_P(LinkSerialChunks, NeverMoreThan2048BytesPerEvent) {
    const size_t size = GetParam();
    PtyMaster pty;
    ASSERT_TRUE(pty.Ok());
    RecordedPort r;
    std::string error;
    ASSERT_TRUE(r.port.Open(pty.SlavePath(), &error)) << error;
    const Bytes data = Pattern(size);
    // Everything is written before the event loop runs, so that reads come large.
    pty.Send(data);
    // Waiting for at least size bytes, not exactly size, lets surplus bytes end the wait too; the
    // comparison below then reports them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.received.size() >= size; }, kPatienceMs));
    EXPECT_EQ(r.received, data);
    for (size_t chunk : r.chunks) {
        EXPECT_GE(chunk, 1u);
        EXPECT_LE(chunk, 2048u);
    }
    // This is size / 2048 rounded up, the fewest events that can carry the data: 2048 needs 1,
    // 2049 needs (2049 + 2047) / 2048 = 2, and 8219 needs 5. It is only a lower bound, because the
    // terminal may hand the bytes over in smaller pieces.
    EXPECT_GE(r.chunks.size(), (size + 2047) / 2048);
    EXPECT_EQ(r.hangups, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LinkSerialChunks,
                         ::testing::Values(size_t{1}, size_t{2048}, size_t{2049}, size_t{4096},
                                           size_t{4106 * 2 + 7}, size_t{20000}));

// --- Writes -----------------------------------------------------------------------------------

struct WriteCase {
    const char* name;
    Bytes bytes;
    // Whether the port is opened before the write; accepted is the result Write must then give. An
    // empty write is refused even on an open port.
    bool open;
    bool accepted;
};

class LinkSerialWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(LinkSerialWrite, ReachesTheFarEndUnchanged) {
    const WriteCase& c = GetParam();
    PtyMaster pty;
    ASSERT_TRUE(pty.Ok());
    RecordedPort r;
    std::string error;
    if (c.open) {
        ASSERT_TRUE(r.port.Open(pty.SlavePath(), &error)) << error;
    }
    EXPECT_EQ(r.port.Write(c.bytes.data(), c.bytes.size()), c.accepted);
    if (!c.accepted) {
        if (c.open) {
            // A refused write must also leave nothing on the line. On a closed port this is not
            // looked at, since the terminal was never opened.
            EXPECT_TRUE(pty.Receive(1).empty());
        }
        return;
    }
    // Receive also runs the event loop that sends the bytes, so no separate flush is needed
    // between the write and this check.
    EXPECT_EQ(pty.Receive(c.bytes.size()), c.bytes);
}

// The largest frame is 2 * 5146 + 7 = 10299 bytes, more than one 4096-byte read in Receive, so it
// has to be put together from several rounds.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkSerialWrite,
    ::testing::Values(
        WriteCase{"identify_request",
                  {0xC0, 0xA3, 0xA5, 0x35, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                  true,
                  true},
        // Line endings, flow characters and zero bytes are data like any other.
        WriteCase{"control_bytes", {0x0A, 0x0D, 0x11, 0x13, 0x00, 0x7F, 0x03, 0x04}, true, true},
        WriteCase{"largest_frame", Pattern(2 * 5146 + 7), true, true},
        WriteCase{"nothing", {}, true, false},
        WriteCase{"closed_port", {0x01, 0x02}, false, false}),
    [](const auto& tp) { return std::string(tp.param.name); });

// --- Hang-up ----------------------------------------------------------------------------------

TEST(LinkSerialHangup, FarEndClosingClosesThePortAndSignalsOnce) {
    PtyMaster pty;
    ASSERT_TRUE(pty.Ok());
    RecordedPort r;
    std::string error;
    ASSERT_TRUE(r.port.Open(pty.SlavePath(), &error)) << error;
    // Closing the master is what an unplugged programmer looks like to the slave side.
    pty.Close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.hangups > 0; }, kPatienceMs));
    EXPECT_FALSE(r.port.IsOpen());
    // The error repeats while a port stays open; closed at once, it is raised only once.
    QTest::qWait(100);
    EXPECT_EQ(r.hangups, 1);
}

TEST(LinkSerialHangup, ClosingOurselvesIsNoHangup) {
    PtyMaster pty;
    ASSERT_TRUE(pty.Ok());
    RecordedPort r;
    std::string error;
    ASSERT_TRUE(r.port.Open(pty.SlavePath(), &error)) << error;
    r.port.Close();
    r.port.Close();  // closing a closed component does nothing
    pty.Close();
    // Gives a late hang-up time to arrive, so that the zero below means none was raised and not
    // merely none yet.
    QTest::qWait(100);
    EXPECT_EQ(r.hangups, 0);
    EXPECT_FALSE(r.port.IsOpen());
}

TEST(LinkSerialHangup, ReachesTheChannelAndEmptiesTheList) {
    PtyMaster pty;
    ASSERT_TRUE(pty.Ok());
    auto ctx = std::make_unique<ops::AppContext>();
    FakePortList list;
    list.entries = {pty.SlavePath()};
    ctx->Ports = &list;
    platform::QtSerialPort port;
    ctx->Channel(1).Port = &port;
    // The channel, the list entry and the terminal all carry the same path, so that the hang-up
    // has a matching entry to take out of the list.
    ctx->Channel(1).PortName = pty.SlavePath();
    ctx->Channel(1).Connected = true;
    port.OnHangup = [&] { ops::RequestHangup(*ctx, 1); };
    std::string error;
    ASSERT_TRUE(port.Open(pty.SlavePath(), &error)) << error;
    pty.Close();
    // The wait is on the channel's own state, so the test holds whether RequestHangup does its
    // work at once or from a later event.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ctx->Channel(1).Connected; }, kPatienceMs));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(list.entries.empty());
    // Six dots here, but seven after a listing that finds no port, as ListsAnnouncedPtyUnlessHeld
    // expects. The comparisons are exact, so the two texts can't be merged without changing a
    // test.
    EXPECT_EQ(list.text, "Please Connect Device......");
}

// --- Exclusive open ---------------------------------------------------------------------------

TEST(LinkSerialExclusive, SecondOpenOfAHeldPortFails) {
    PtyMaster pty;
    ASSERT_TRUE(pty.Ok());
    RecordedPort first;
    RecordedPort second;
    std::string error;
    ASSERT_TRUE(first.port.Open(pty.SlavePath(), &error)) << error;

    // Opening a component that is already open fails as well, and the checks further down show
    // that its existing connection survives the attempt.
    EXPECT_FALSE(first.port.Open(pty.SlavePath(), &error));
    EXPECT_FALSE(error.empty());
    // Cleared so that the next check proves the second component wrote a text of its own.
    error.clear();
    EXPECT_FALSE(second.port.Open(pty.SlavePath(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(second.port.IsOpen());
    platform::PortDiscovery discovery;
    EXPECT_FALSE(discovery.CanOpenExclusively(pty.SlavePath()));

    // The holder is unharmed, and once it lets go the port is free again.
    EXPECT_TRUE(first.port.IsOpen());
    // IsOpen alone could be true of a dead connection; a byte that still arrives shows that the
    // failed attempts did not disturb the holder.
    pty.Send({0x42});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first.received.empty(); }, kPatienceMs));
    first.port.Close();
    // The probe must let go of the port again when it succeeds, or the open on the next line would
    // find it held.
    EXPECT_TRUE(discovery.CanOpenExclusively(pty.SlavePath()));
    EXPECT_TRUE(second.port.Open(pty.SlavePath(), &error)) << error;
}

TEST(LinkSerialExclusive, MissingPortGivesAText) {
    RecordedPort r;
    std::string error;
    EXPECT_FALSE(r.port.Open("/nonexistent/kelvor-port", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(r.port.IsOpen());
}

// --- Port discovery ---------------------------------------------------------------------------

class TempFolder {
  public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelvor-link-XXXXXX").string();
        // mkdtemp replaces the X characters in place, which is why pattern is a writable local
        // string. On failure path_ stays empty, and a test can check for that.
        if (char* made = ::mkdtemp(pattern.data())) path_ = made;
    }
    ~TempFolder() {
        std::error_code ignored;
        // The overload with an error code does not throw, as suits a destructor. Symbolic links
        // are removed themselves, not what they point to, so the terminals and /dev/null are left
        // alone.
        std::filesystem::remove_all(path_, ignored);
    }
    [[nodiscard]] const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

TEST(LinkPortDiscovery, AnnouncedPortsAreTheLinksToOurTerminals) {
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    PtyMaster one;
    PtyMaster two;
    ASSERT_TRUE(one.Ok() && two.Ok());
    namespace fs = std::filesystem;
    const fs::path dir = folder.Path();
    // Made in the reverse of the expected order, because the result has to come sorted by name.
    fs::create_symlink(two.SlavePath(), dir / "SIM2");
    fs::create_symlink(one.SlavePath(), dir / "SIM1");
    // From here on come the entries that must be left out: a device that is no terminal, a link to
    // nothing, a link to a real terminal but one folder deeper, and an ordinary file.
    fs::create_symlink("/dev/null", dir / "NULL");
    fs::create_symlink("/nonexistent/pts", dir / "GONE");
    fs::create_directories(dir / "upgrade");
    fs::create_symlink(one.SlavePath(), dir / "upgrade" / "K1234");
    {
        std::FILE* f = std::fopen((dir / "notes.txt").c_str(), "w");
        if (f) std::fclose(f);
    }

    // The paths expected are those of the links, not of the terminals behind them.
    const std::vector<std::string> expected = {(dir / "SIM1").string(), (dir / "SIM2").string()};
    EXPECT_EQ(platform::PortDiscovery::AnnouncedPorts(dir.string()), expected);
    EXPECT_TRUE(platform::PortDiscovery::AnnouncedPorts((dir / "missing").string()).empty());
}

TEST(LinkPortDiscovery, ListsAnnouncedPtyUnlessHeld) {
    PtyMaster pty;
    ASSERT_TRUE(pty.Ok());
    TempFolder runtime;
    const std::string folder = runtime.Path() + "/kelvor840gpx";
    std::filesystem::create_directories(folder);
    // Whatever the umask: the programs trust only a folder nobody else may write to.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    const std::string link = folder + "/SIMX";
    std::filesystem::create_symlink(pty.SlavePath(), link);
    std::filesystem::create_symlink("/nonexistent/pts/99", folder + "/GONE");
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards saved
    // serves only to tell a variable that was set, perhaps to an empty text, from one that was not
    // set at all.
    const std::string savedValue = saved != nullptr ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);

    auto ctx = std::make_unique<ops::AppContext>();
    FakePortList list;
    ctx->Ports = &list;
    platform::PortDiscovery discovery;
    platform::QtSerialPort port;
    ctx->Channel(1).Port = &port;

    ops::ListProgrammerPorts(*ctx, discovery);
    const std::vector<std::string> onlyLink = {link};
    EXPECT_EQ(list.entries, onlyLink);
    EXPECT_EQ(list.text, link);

    // Held by our own channel, the port is no longer offered; Fresh List lets go of it first.
    std::string error;
    ASSERT_TRUE(port.Open(link, &error)) << error;
    // Emptied by hand, so that an empty list afterwards means the second listing added nothing.
    list.ClearEntries();
    ops::ListProgrammerPorts(*ctx, discovery);
    EXPECT_TRUE(list.entries.empty());
    EXPECT_EQ(list.text, "Please Connect Device.......");
    // The click has to close the port before it lists. In the other order the channel's own hold
    // would hide the port again, as it did just above.
    ops::BitBtnFreshClick(*ctx, 1, discovery);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(list.entries, onlyLink);
    EXPECT_EQ(ctx->SelectedPortName, link);

    if (saved != nullptr) {
        ::setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
}

// --- Identification over the terminal ----------------------------------------------------------

Bytes IdentifyReplyFrame(const std::string& text) {
    // The fourth byte is the text length less one: "Kelvor840GPX V4.0" has 17 characters and gives
    // 16. The text must not be empty, or the subtraction would wrap around to 0xFF.
    Bytes p = {0xA3, 0xA5, 0x35, static_cast<uint8_t>(text.size() - 1)};
    // Zeros fill the payload up to offset 27, where the identity text begins. With 17 characters
    // and the three closing zeros it comes to 47 bytes.
    p.resize(27, 0x00);
    p.insert(p.end(), text.begin(), text.end());
    p.insert(p.end(), {0x00, 0x00, 0x00});
    // Room for the encoder to write into, 2 * 47 + 7 = 101 bytes for a 47-byte payload. The frame
    // is then cut to the length the encoder returns.
    Bytes frame(2 * p.size() + 7);
    frame.resize(link::EncodeLinkFrame(p.data(), static_cast<uint16_t>(p.size()), frame.data()));
    return frame;
}

// Handed to BitBtnFindDevClick as its wait function; it returns at once, so the tests spend no
// time there.
void NoWait(uint32_t) {}

struct IdentifyCase {
    const char* name;
    std::string identity;
    size_t splitAt;  // the reply arrives in two writes, cut here (0: one write)
    bool connected;
};

class LinkSerialIdentify : public ::testing::TestWithParam<IdentifyCase> {};

TEST_P(LinkSerialIdentify, FindDeviceOverThePty) {
    const IdentifyCase& c = GetParam();
    PtyMaster pty;
    ASSERT_TRUE(pty.Ok());
    auto ctx = std::make_unique<ops::AppContext>();
    FakeLog log;
    FakeDialogs boxes;
    FakePortList list;
    FakeShell shell;
    ctx->Log = &log;
    ctx->Boxes = &boxes;
    ctx->Ports = &list;
    ctx->Shell = &shell;
    platform::QtSerialPort port;
    ctx->Channel(1).Port = &port;
    // Received bytes go straight into channel 1, the path the reply has to take before the channel
    // can count as connected.
    port.OnReceive = [&](const uint8_t* bytes, size_t count) {
        ops::ReceiveData(*ctx, 1, bytes, count);
    };
    list.entries = {pty.SlavePath()};
    ctx->SelectedPortName = pty.SlavePath();

    link::BitBtnFindDevClick(*ctx, 1, NoWait);
    ASSERT_TRUE(port.IsOpen());
    // The click has only queued the request; Receive runs the events that send it. The reply is
    // not sent before these ten bytes are seen, so the exchange keeps the order of a real one.
    EXPECT_EQ(pty.Receive(10), (Bytes{0xC0, 0xA3, 0xA5, 0x35, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

    const Bytes reply = IdentifyReplyFrame(c.identity);
    if (c.splitAt == 0) {
        pty.Send(reply);
    } else {
        pty.Send(Bytes(reply.begin(), reply.begin() + static_cast<long>(c.splitAt)));
        // Lets the event loop deliver the first part before the rest is written, so that the
        // receiver has to join the frame from separate events.
        QTest::qWait(20);
        pty.Send(Bytes(reply.begin() + static_cast<long>(c.splitAt), reply.end()));
    }
    // Every receive event re-arms the countdown; it is 1000 once the reply is in.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ctx->Channel(1).TimeoutTicks != link::kIdentifyTimeoutTicks; }, kPatienceMs));
    (void)QTest::qWaitFor([&] { return ctx->Channel(1).Connected; },
                          c.connected ? kPatienceMs : 100);
    // A case that should not connect has been given 100 ms by the wait above, whose result is
    // ignored; a wrong connection would show up here.
    EXPECT_EQ(ctx->Channel(1).Connected, c.connected);
    if (c.connected) {
        EXPECT_EQ(log.lines, (std::vector<std::string>{"> Find Device............",
                                                       "> Found Device 1: " + c.identity + "!"}));
        EXPECT_EQ(shell.infoPanel, c.identity);
        EXPECT_EQ(ctx->FoundDeviceCount, 1);
    } else {
        // The reply of another model is well formed but must leave no trace: just the search line
        // in the log, no device counted and, as checked below for all cases, no error box.
        EXPECT_EQ(log.lines, std::vector<std::string>{"> Find Device............"});
        EXPECT_EQ(ctx->FoundDeviceCount, 0);
    }
    EXPECT_TRUE(boxes.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkSerialIdentify,
    ::testing::Values(IdentifyCase{"one_write", "Kelvor840GPX V4.0", 0, true},
                      IdentifyCase{"split_write", "Kelvor840GPX V3.1", 17, true},
                      IdentifyCase{"other_model", "Kelvor999GPX V4.0", 0, false}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(LinkSerialIdentifyFailure, PortThatCannotBeOpenedShowsItsText) {
    auto ctx = std::make_unique<ops::AppContext>();
    FakeLog log;
    FakeDialogs boxes;
    FakePortList list;
    FakeShell shell;
    // Set to false beforehand so that the last check can tell that a failed search did not switch
    // the timer on.
    shell.timerEnabled = false;
    ctx->Log = &log;
    ctx->Boxes = &boxes;
    ctx->Ports = &list;
    ctx->Shell = &shell;
    platform::QtSerialPort port;
    ctx->Channel(1).Port = &port;
    list.entries = {"/nonexistent/kelvor-port"};
    ctx->SelectedPortName = "/nonexistent/kelvor-port";

    link::BitBtnFindDevClick(*ctx, 1, NoWait);
    EXPECT_FALSE(port.IsOpen());
    ASSERT_EQ(boxes.errors.size(), 1u);
    // The box has to name the port, so the check looks for the path and leaves the rest of the
    // wording, which may come from the system, open.
    EXPECT_NE(boxes.errors[0].find("/nonexistent/kelvor-port"), std::string::npos);
    // The search line is logged even though the port can't be opened, and the failure itself goes
    // to the box and not to the log.
    EXPECT_EQ(log.lines, std::vector<std::string>{"> Find Device............"});
    EXPECT_FALSE(shell.timerEnabled);
}

}  // namespace
}  // namespace kelvor::testing
