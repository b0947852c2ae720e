#include "upgrade_tool/UpgradeWorkflow.h"

namespace kelvor::upgrade {

SearchStep DeviceSearch::Tick() {
    SearchStep step;
    if (tick_ % 2 == 0) {
        protocol_.SendIdentify();
    } else if (protocol_.ReadIdentifyReply(kSearchReadWaitMs) == kUpgradeOk) {
        switch (protocol_.ApplyIdentify()) {
            case IdentifyOutcome::Ignored:
                break;
            case IdentifyOutcome::NoDescription:
                tick_ = kSearchNoDescriptionTick;
                break;
            case IdentifyOutcome::Mismatch:
                step.event = SearchEvent::Mismatch;
                break;
            case IdentifyOutcome::Matched:
                step.event = SearchEvent::Found;
                break;
        }
    }
    ++tick_;
    step.exhausted = tick_ > kSearchLastTick;
    return step;
}

void UpgradeRun::Begin(RunKind kind) {
    kind_ = kind;
    status_ = kUpgradeCommError;
    barPosition_ = 1;
    pollCount_ = 0;
    programStarted_ = false;
    aborted_ = false;
    const Identification& id = protocol_.Id();
    blockCount_ = ComputeBlockCount(id.regionStart, id.regionEnd);
    address_ = id.regionStart;
    protocol_.SendIdentify();  // its reply plays no part
    protocol_.Pause(kRunStartPauseMs);
    barMaximum_ = kind == RunKind::Program ? blockCount_ : kVerifyBarMaximum;
    barPosition_ = 1;
}

void UpgradeRun::SendTick() {
    if (kind_ == RunKind::Program) {
        // A packet that went out only in part may still have reached the flash.
        if (protocol_.Release() != nullptr) programStarted_ = true;
        protocol_.SendProgramBlock(address_, blockCount_);
    } else {
        protocol_.SendCommand(kVerifyCommand, protocol_.Id().regionEnd);
    }
}

RunStep UpgradeRun::PollTick() {
    return kind_ == RunKind::Program ? ProgramPoll() : VerifyPoll();
}

RunStep UpgradeRun::ProgramPoll() {
    status_ = protocol_.CheckProgramReply();
    if (status_ != kUpgradeOk) {
        ++pollCount_;
        return pollCount_ >= kPollLimit ? RunStep::Finished : RunStep::Polling;
    }
    pollCount_ = 0;
    address_ = static_cast<uint16_t>(address_ + kBlockUnits);
    ++barPosition_;
    // The address may wrap to 0 past the top of a region that ends near 0xFFFF.
    if (address_ == 0 || protocol_.Id().regionEnd <= address_) return RunStep::Finished;
    return RunStep::NextBlock;
}

RunStep UpgradeRun::VerifyPoll() {
    status_ = protocol_.CheckVerifyReply();
    if (status_ != kUpgradeOk) {
        ++pollCount_;
        barPosition_ = pollCount_;
        return pollCount_ >= kPollLimit ? RunStep::Finished : RunStep::Polling;
    }
    barPosition_ = barMaximum_;
    status_ = protocol_.EvaluateVerify();
    return RunStep::Finished;
}

}  // namespace kelvor::upgrade
