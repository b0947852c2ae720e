#pragma once

// Helpers shared by the channel and identification tests: a context wired to the shared
// fakes, identify replies as the programmer frames them, and a scripted port enumerator.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/ChannelLink.h"
#include "link/LinkFrame.h"
#include "operations/AppContext.h"
#include "operations/ChannelEvents.h"
#include "support/Fakes.h"

namespace kelvor::testing {

using Bytes = std::vector<uint8_t>;

// The decoded identify reply: signature, count n, filler up to the text at 27, the text and
// a checksum-sized tail (the checksum is not examined).
inline Bytes IdentifyPacket(const std::string& text, int count = -1,
                            Bytes signature = {0xA3, 0xA5, 0x35}) {
    Bytes p = signature;
    p.push_back(static_cast<uint8_t>(count >= 0 ? count : static_cast<int>(text.size()) - 1));
    p.resize(27, 0x00);
    p.insert(p.end(), text.begin(), text.end());
    p.push_back(0x00);
    p.push_back(0x12);
    p.push_back(0x34);
    return p;
}

inline Bytes Frame(const Bytes& packet) {
    Bytes frame(2 * packet.size() + 7);
    frame.resize(
        link::EncodeLinkFrame(packet.data(), static_cast<uint16_t>(packet.size()), frame.data()));
    return frame;
}

inline Bytes IdentifyFrame(const std::string& text) {
    return Frame(IdentifyPacket(text));
}

// Bytes [from, to) of b.
inline Bytes Part(const Bytes& b, size_t from, size_t to) {
    return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to));
}

inline Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Candidate names plus the ports that some other holder keeps open.
class ScriptedPorts : public link::PortEnumerator {
  public:
    std::vector<std::string> Candidates() override {
        ++listings;
        return candidates;
    }
    bool CanOpenExclusively(const std::string& name) override {
        probed.push_back(name);
        if (held.count(name) != 0) return false;
        // The channel's own port counts as held while it is open.
        for (const FakeSerialPort* port : ownPorts) {
            if (port->open && port->openedName == name) return false;
        }
        return true;
    }
    std::vector<std::string> candidates;
    std::set<std::string> held;
    std::vector<const FakeSerialPort*> ownPorts;
    std::vector<std::string> probed;
    int listings = 0;
};

// A context whose window side is the shared fakes; channel 1 is bound to port.
struct LinkWorld {
    LinkWorld() {
        ctx.Log = &log;
        ctx.Boxes = &boxes;
        ctx.Ports = &ports;
        ctx.Shell = &shell;
        ctx.Channel(1).Port = &port;
    }
    void Receive(link::ChannelIndex channel, const Bytes& bytes) {
        ops::ReceiveData(ctx, channel, bytes.data(), bytes.size());
    }
    ops::AppContext ctx;
    FakeLog log;
    FakeDialogs boxes;
    FakePortList ports;
    FakeShell shell;
    FakeSerialPort port;
};

// The channel tests' fixture: a fresh world per test.
class ChannelFixture : public ::testing::Test {
  protected:
    std::unique_ptr<LinkWorld> w = std::make_unique<LinkWorld>();
    link::ChannelSession& ch1() { return w->ctx.Channel(1); }
};

}  // namespace kelvor::testing
