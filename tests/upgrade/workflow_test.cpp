/*
 * Drives the device search and the upgrade run tick by tick against fake USB devices, with no
 * hardware and no real waiting. A test sets a responder that turns a written frame into a reply;
 * the link and the protocol carry both, while the fake keeps what was written and a callback keeps
 * the pauses asked for. Runs need a programmer that a search has found, so their tests call
 * Identify() first. A run then goes Begin, SendTick, and PollTick until it finishes, with another
 * SendTick between blocks.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/upgrade/FakeUsbDevices.h"
#include "upgrade_tool/UpgradeWorkflow.h"

namespace kelvor::upgrade {
namespace {

using testing::Bytes;
using testing::FakeUsbDevices;

bool IsIdentify(const Bytes& payload) {
    return payload == Bytes{0xA3, 0xA5, 0x35};
}

// The members are built in the order of declaration: the link needs the fake, and the protocol
// needs the link and a place to record sleeps. Keep that order when adding one.
class WorkflowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake.devices = {{"KV1"}};
        ASSERT_EQ(link.OpenDevice("KV1"), 0);
        release = std::make_unique<ReleaseSet>();
        release->keyTableLength = 10;
        release->v3.expectedSum1 = 0x0123;
        release->v3.expectedSum2 = 0x4567;
        protocol.SetReleaseSet(release.get());
    }

    // Identifies a V3 programmer so that runs may start.
    void Identify() {
        const Bytes reply =
            testing::IdentifyReply("KL840GPX_Ep KNEL V3.0", "Kelvor840GPX Programmer");
        // The reply is captured by copy because the responder stays installed after this helper
        // returns. Frames other than an identify get an empty answer, which stands for silence.
        fake.responder = [reply](const Bytes& frame) {
            return IsIdentify(testing::Unframe(frame)) ? testing::Frame(reply) : Bytes{};
        };
        DeviceSearch search(protocol);
        search.Tick();
        ASSERT_EQ(search.Tick().event, SearchEvent::Found);
        // Drops the search's own request and its 20 ms pause, so that tests count only what their
        // run does.
        fake.writes.clear();
        sleeps.clear();
    }

    // Runs to the end, one send per NextBlock, as the dialog's timers would; counts polls.
    int RunToEnd(UpgradeRun& run, RunKind kind) {
        run.Begin(kind);
        run.SendTick();
        int polls = 0;
        for (;;) {
            ++polls;
            const RunStep step = run.PollTick();
            // The finishing poll is in the count, so a verify whose reply is there at once gives
            // 1.
            if (step == RunStep::Finished) return polls;
            if (step == RunStep::NextBlock) run.SendTick();
            // A run that never finishes gives -1 instead of hanging the test.
            if (polls > 10000) return -1;
        }
    }

    // The program packets that went out, as (address, index, count).
    std::vector<std::vector<int>> ProgramPackets() const {
        std::vector<std::vector<int>> out;
        for (const Bytes& frame : fake.writes) {
            const Bytes p = testing::Unframe(frame);
            // Other traffic, such as the identify sent before the blocks, is left out by length
            // and first byte. The address has its low byte first: 0x00, 0x24 gives 0x2400.
            if (p.size() == 2058 && p[0] == 0xB7) out.push_back({p[1] | (p[2] << 8), p[3], p[4]});
        }
        return out;
    }

    FakeUsbDevices fake;
    UpgradeLink link{fake};
    std::vector<unsigned> sleeps;
    // Records the pause instead of sleeping, so that limits counted in ticks or polls are reached
    // at full speed.
    UpgradeProtocol protocol{link, [this](unsigned ms) { sleeps.push_back(ms); }};
    std::unique_ptr<ReleaseSet> release;
};

TEST_F(WorkflowTest, SilentProgrammerEndsTheSearchAfterSeventeenTicks) {
    DeviceSearch search(protocol);
    int ticks = 0;
    SearchStep step;
    do {
        step = search.Tick();
        ++ticks;
        EXPECT_EQ(step.event, SearchEvent::None);
    } while (!step.exhausted && ticks < 100);
    // Requests and readings take turns: nine on the odd ticks 1 to 17 and eight on the even ticks
    // between, 9 + 8 = 17.
    EXPECT_EQ(ticks, 17);
    EXPECT_EQ(fake.writes.size(), 9u);                 // identify requests
    EXPECT_EQ(sleeps, std::vector<unsigned>(8, 20u));  // reply readings, each after 20 ms
}

// An event of None has two meanings, told apart by exhausted: go on with the next tick, or give
// up.
struct SearchCase {
    const char* name;
    Bytes reply;
    SearchEvent event;
    bool exhausted;
};

TEST_F(WorkflowTest, FirstReadingDecides) {
    Bytes noSignature = testing::IdentifyReply("KL840GPX_Ep KNEL V3.0", "Kelvor840GPX");
    noSignature[0] = 0x00;
    const std::vector<SearchCase> cases = {
        {"found", testing::IdentifyReply("KL840GPX_Ep KNEL V3.0", "Kelvor840GPX"),
         SearchEvent::Found, false},
        {"another model", testing::IdentifyReply("KL840GPX_Ep KNEL V3.0", "Kelvor840ABC"),
         SearchEvent::Mismatch, false},
        {"no description ends the search", testing::IdentifyReply("KL840GPX_Ep KNEL V3.0", ""),
         SearchEvent::None, true},
        {"not an identify reply: the search goes on", noSignature, SearchEvent::None, false},
    };
    for (const SearchCase& c : cases) {
        fake.responder = [&c](const Bytes&) { return testing::Frame(c.reply); };
        DeviceSearch search(protocol);
        const SearchStep sent = search.Tick();
        EXPECT_EQ(sent.event, SearchEvent::None) << c.name;
        const SearchStep read = search.Tick();
        EXPECT_EQ(read.event, c.event) << c.name;
        EXPECT_EQ(read.exhausted, c.exhausted) << c.name;
    }
}

TEST_F(WorkflowTest, FullUpgradeSendsTenBlocksInOrder) {
    Identify();
    fake.responder = [](const Bytes& frame) {
        const Bytes p = testing::Unframe(frame);
        // The run's own identify gets no answer here, and the blocks still go out.
        return p.size() == 2058 ? testing::Frame(testing::ProgramReply(0)) : Bytes{};
    };
    UpgradeRun run(protocol);
    RunToEnd(run, RunKind::Program);
    EXPECT_EQ(run.Status(), 0);
    std::vector<std::vector<int>> expected;
    // Block i goes to 0x2000 + 0x400 * i, so the last one, i = 9, goes to 0x4400.
    for (int i = 0; i < 10; ++i) expected.push_back({0x2000 + 0x400 * i, i, 10});
    EXPECT_EQ(ProgramPackets(), expected);
    EXPECT_EQ(run.BarMaximum(), 10);
    EXPECT_EQ(run.BarPosition(), 11);  // one step per block from 1
    ASSERT_FALSE(fake.writes.empty());
    EXPECT_TRUE(IsIdentify(testing::Unframe(fake.writes[0])));  // one identify first
    EXPECT_EQ(sleeps, (std::vector<unsigned>{200}));
}

TEST_F(WorkflowTest, StatusOnBlockFourEndsAfterAHundredPollsWithTimeout) {
    Identify();
    fake.responder = [](const Bytes& frame) {
        const Bytes p = testing::Unframe(frame);
        if (p.size() != 2058) return Bytes{};
        return testing::Frame(testing::ProgramReply(p[3] == 4 ? 73 : 0));
    };
    UpgradeRun run(protocol);
    // Blocks 0 to 3 take one poll each and block 4 uses up its hundred. The 73 in its reply does
    // not become the result: the run goes on polling and ends with 15.
    const int polls = RunToEnd(run, RunKind::Program);
    EXPECT_EQ(run.Status(), 15);
    EXPECT_EQ(ProgramPackets().size(), 5u);  // blocks 0 to 4, nothing re-sent
    EXPECT_EQ(run.CurrentBlockAddress(), 0x3000);
    EXPECT_EQ(polls, 4 + 100);
    EXPECT_TRUE(run.Interrupted());  // blocks 0 to 3 replaced, the rest not
}

// The device answers the first accepted blocks, then is gone: every write fails and
// nothing more arrives.
TEST_F(WorkflowTest, DeviceVanishingAfterEachBlock) {
    for (size_t accepted = 1; accepted <= 10; ++accepted) {
        Identify();
        size_t answered = 0;
        fake.writeLimit = SIZE_MAX;
        fake.responder = [&](const Bytes& frame) {
            if (testing::Unframe(frame).size() != 2058) return Bytes{};
            if (++answered == accepted) fake.writeLimit = 0;  // unplugged after this reply
            return testing::Frame(testing::ProgramReply(0));
        };
        UpgradeRun run(protocol);
        RunToEnd(run, RunKind::Program);
        const std::string what = "gone after block " + std::to_string(accepted);
        EXPECT_TRUE(run.ProgramStarted()) << what;
        if (accepted < 10) {
            EXPECT_EQ(run.Status(), 15) << what;
            EXPECT_TRUE(run.Interrupted()) << what;
            // With accepted = 3, blocks 0 to 2 are in and the run stops at block 3, address
            // 0x2C00.
            EXPECT_EQ(run.CurrentBlockAddress(), 0x2000 + 0x400 * accepted) << what;
        } else {
            // Every block was taken; only the verify that follows can tell.
            EXPECT_EQ(run.Status(), 0) << what;
            EXPECT_FALSE(run.Interrupted()) << what;
            UpgradeRun verify(protocol);
            RunToEnd(verify, RunKind::Verify);
            EXPECT_EQ(verify.Status(), 15) << what;
            EXPECT_FALSE(verify.Interrupted()) << what;  // a verify writes nothing
        }
        // Writing must work again before the next Identify(), and the responder refers to locals
        // of this pass, so both are reset here.
        fake.writeLimit = SIZE_MAX;
        fake.responder = nullptr;
    }
}

TEST_F(WorkflowTest, InterruptedOnlyOnceAProgramPacketHasGone) {
    Identify();
    UpgradeRun run(protocol);
    run.Begin(RunKind::Program);
    EXPECT_FALSE(run.ProgramStarted());
    EXPECT_FALSE(run.Interrupted());
    run.SendTick();
    // Sending is enough: no reply to the packet has been read yet.
    EXPECT_TRUE(run.ProgramStarted());
    run.Abort();
    EXPECT_TRUE(run.Aborted());
    EXPECT_TRUE(run.Interrupted());
    // A new run starts clean.
    run.Begin(RunKind::Verify);
    EXPECT_FALSE(run.Aborted());
    EXPECT_FALSE(run.ProgramStarted());
    run.SendTick();
    run.Abort();
    EXPECT_FALSE(run.Interrupted());
}

TEST_F(WorkflowTest, SlowReplyIsPolledUntilItComes) {
    Identify();
    fake.responder = nullptr;  // the reply comes late, after three empty polls
    UpgradeRun run(protocol);
    run.Begin(RunKind::Program);
    run.SendTick();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(run.PollTick(), RunStep::Polling);
    EXPECT_EQ(run.PollCount(), 3);
    fake.Queue(testing::Frame(testing::ProgramReply(0)));
    EXPECT_EQ(run.PollTick(), RunStep::NextBlock);
    // The count starts over for the next block, which gives each block its own hundred polls.
    EXPECT_EQ(run.PollCount(), 0);
    // The address already moves on when the reply is read, before the next send.
    EXPECT_EQ(run.CurrentBlockAddress(), 0x2400);
}

struct VerifyCase {
    const char* name;
    Bytes reply;
    UpgradeResult status;
    int polls;
};

TEST_F(WorkflowTest, VerifyOutcomes) {
    Bytes statusReply(28, 0);
    statusReply[0] = 0xBA;
    statusReply[6] = 1;
    statusReply[8] = 73;
    const std::vector<VerifyCase> cases = {
        {"sums as expected", testing::VerifyReply(0x0123, 0x4567), 0, 1},
        {"sums differ", testing::VerifyReply(0x0123, 0x4568), 77, 1},
        {"status 73, then silence", statusReply, 15, 100},
    };
    for (const VerifyCase& c : cases) {
        Identify();
        fake.responder = [&c](const Bytes& frame) {
            // The verify request has ten payload bytes, as checked below; anything else stays
            // unanswered.
            return testing::Unframe(frame).size() == 10 ? testing::Frame(c.reply) : Bytes{};
        };
        UpgradeRun run(protocol);
        EXPECT_EQ(RunToEnd(run, RunKind::Verify), c.polls) << c.name;
        EXPECT_EQ(run.Status(), c.status) << c.name;
        // The bar is full at the end whatever the outcome, so it says nothing about success.
        EXPECT_EQ(run.BarMaximum(), 100) << c.name;
        EXPECT_EQ(run.BarPosition(), 100) << c.name;
        EXPECT_EQ(testing::Unframe(fake.writes.back()),
                  (Bytes{0xBA, 0xFF, 0x47, 0, 0, 0, 0, 0, 0xCF, 0x3E}))
            << c.name;
    }
}

}  // namespace
}  // namespace kelvor::upgrade
