#pragma once

// The paced sequences of the upgrade tool, one step per timer tick: the search for the
// programmer and a program or verify run. The window owns the timers and applies what a
// step decides.

#include <cstdint>

#include "upgrade_tool/UpgradeProtocol.h"
#include "upgrade_tool/UpgradeResult.h"

namespace kelvor::upgrade {

inline constexpr int kSearchLastTick = 16;
inline constexpr int kSearchNoDescriptionTick = 20;
inline constexpr unsigned kSearchReadWaitMs = 20;
inline constexpr unsigned kRunStartPauseMs = 200;
inline constexpr uint8_t kPollLimit = 100;
inline constexpr int kVerifyBarMaximum = 100;

enum class SearchEvent {
    None,
    Found,     // a programmer of this model was identified
    Mismatch,  // a device answered that is not one
};

struct SearchStep {
    SearchEvent event = SearchEvent::None;
    bool exhausted = false;  // the search has run out of ticks: not found
};

class DeviceSearch {
  public:
    explicit DeviceSearch(UpgradeProtocol& protocol) : protocol_(protocol) {}

    void Restart() { tick_ = 0; }
    // One tick: even ticks send the identify request, odd ones read its reply.
    SearchStep Tick();
    [[nodiscard]] int TickCounter() const { return tick_; }

  private:
    UpgradeProtocol& protocol_;
    int tick_ = 0;
};

enum class RunKind { Program, Verify };

enum class RunStep {
    Polling,    // keep polling for the reply
    NextBlock,  // the block was taken: send the next one
    Finished,   // the run is over; Status() holds its result
};

class UpgradeRun {
  public:
    explicit UpgradeRun(UpgradeProtocol& protocol) : protocol_(protocol) {}

    // The dialog has been shown: identify once, pause, set up the bar.
    void Begin(RunKind kind);
    // The send timer: the current block, or the verify command.
    void SendTick();
    // The poll timer: one reply check.
    RunStep PollTick();

    // The operator stopped the run; it ends as it stands.
    void Abort() { aborted_ = true; }

    [[nodiscard]] RunKind Kind() const { return kind_; }
    [[nodiscard]] bool Aborted() const { return aborted_; }
    // A program packet has gone out: from here on the region may hold part of the firmware.
    [[nodiscard]] bool ProgramStarted() const { return programStarted_; }
    // The run ended after its first program packet without programming every block.
    [[nodiscard]] bool Interrupted() const {
        return kind_ == RunKind::Program && programStarted_ && (aborted_ || status_ != kUpgradeOk);
    }
    [[nodiscard]] UpgradeResult Status() const { return status_; }
    [[nodiscard]] int BarPosition() const { return barPosition_; }
    [[nodiscard]] int BarMaximum() const { return barMaximum_; }
    [[nodiscard]] uint16_t CurrentBlockAddress() const { return address_; }
    [[nodiscard]] uint8_t PollCount() const { return pollCount_; }

  private:
    RunStep ProgramPoll();
    RunStep VerifyPoll();

    UpgradeProtocol& protocol_;
    RunKind kind_ = RunKind::Program;
    UpgradeResult status_ = kUpgradeCommError;
    uint8_t pollCount_ = 0;
    bool programStarted_ = false;
    bool aborted_ = false;
    uint16_t address_ = kRegionStart;
    uint16_t blockCount_ = kBlockCount;
    int barPosition_ = 1;
    int barMaximum_ = kBlockCount;
};

}  // namespace kelvor::upgrade
