/*
 * Drives a run by events: received bytes, hang-ups and timer ticks are handed to the ops code, and
 * each then calls Step, which decides whether the current phase can end. Identification ends once
 * every bound channel has connected or has a closed port, or when the time limit is reached; the
 * command is then started for the channels together, and the run concludes when no started channel
 * is busy. Channel numbers count from 1, while channels_ and the context's Channels are indexed
 * from 0. The views hold a current channel, set around work for one channel and put back to 0
 * afterwards.
 */
#include "cli/RunController.h"

#include <cstdio>

#include "cli/RunSupport.h"
#include "editions/CliTexts.h"
#include "job/ImageJob.h"
#include "link/ChannelLink.h"
#include "operations/AppContext.h"
#include "operations/ChannelEvents.h"
#include "operations/Commands.h"
#include "operations/OperationTimer.h"
#include "platform/PortDiscovery.h"
#include "platform/QtSerialPort.h"

namespace kelvor::cli {

using link::ChannelIndex;

void RunController::Receive(ChannelIndex channel, const uint8_t* bytes, size_t count) {
    if (phase_ == Phase::Finished) return;
    channels_[channel - 1].Received += count;
    out_.Traffic(channel, false, bytes, count);
    views_->SetChannel(channel);
    ops::ReceiveData(*ctx_, channel, bytes, count);
    views_->SetChannel(0);
    Step();
}

void RunController::Hangup(ChannelIndex channel) {
    if (phase_ == Phase::Finished) return;
    // Noted before Step, which may end identification at once; EndIdentification picks the hung-up
    // or the silent message by this flag.
    channels_[channel - 1].HungUp = true;
    views_->SetChannel(channel);
    ops::RequestHangup(*ctx_, channel);
    views_->SetChannel(0);
    Step();
}

// A silent port brings no receive event, so it is the Step called from here that notices the
// identification time limit.
void RunController::Tick() {
    if (phase_ == Phase::Finished) return;
    views_->SetChannel(0);
    ops::OperationTimerTick(*ctx_);
    views_->FlushPending(1);
    Step();
}

void RunController::Step() {
    if (phase_ == Phase::Identifying) {
        // Nothing more can come from a port that is closed (it never opened, or hung up).
        bool settled = true;
        // One open port without an answer holds up the rest: with channels 1 and 2 connected, 3
        // closed and 4 open but silent, settled stays false until kIdentifyWaitMs has passed.
        for (size_t i = 0; i < bound_; ++i) {
            settled = settled && (ctx_->Channels[i].Connected || !channels_[i].Serial->IsOpen());
        }
        if (settled || identifyClock_.elapsed() >= kIdentifyWaitMs) EndIdentification();
        return;
    }
    if (phase_ != Phase::Running) return;
    bool running = false;
    for (size_t i = 0; i < bound_; ++i) {
        Channel& ch = channels_[i];
        // Channels that never took the command are idle too; without the Started test they would
        // be handled as finished ones.
        if (!ch.Started || ch.Done) continue;
        if (ctx_->Channels[i].Busy) {
            running = true;
        } else {
            ChannelFinished(static_cast<ChannelIndex>(i + 1));
        }
    }
    if (running) return;
    Conclude();
}

void RunController::ChannelLine(ChannelIndex channel, const std::string& line) {
    // list shows no log: there the line is a warning on standard error.
    if (args_.Command == CliCommand::List) {
        out_.Message("warning", line);
        return;
    }
    views_->SetChannel(channel);
    views_->AppendLine(line);
    views_->SetChannel(0);
}

void RunController::EndIdentification() {
    const auto& t = editions::cliTexts();
    views_->FlushPending(1);
    size_t found = 0;
    // Differs from found when there is a gap: answers on channels 1 and 3 give found 2 but highest
    // 3, and a count of 2 would leave channel 3 out.
    ChannelIndex highest = 0;
    for (size_t i = 0; i < bound_; ++i) {
        const auto index = static_cast<ChannelIndex>(i + 1);
        Channel& ch = channels_[i];
        if (ctx_->Channels[i].Connected) {
            ++found;
            highest = index;
            // The identity this channel's own programmer answered.
            const std::string& identity = ctx_->Channels[i].Identity;
            const std::string serial = platform::PortDiscovery::UsbSerialNumber(ch.PortName);
            out_.Found(index, ch.PortName, identity, serial);
            if (args_.Command == CliCommand::List) {
                char line[512];
                std::snprintf(line, sizeof line, t.ListLine, ch.PortName.c_str(),
                              static_cast<int>(index), identity.c_str());
                // The serial number is joined after formatting, so the limit of the line buffer
                // cannot cut it off.
                out_.TableLine(serial.empty() ? std::string(line) : line + ("\t" + serial));
            }
        } else {
            // A channel without a programmer never starts: one line says why (a port that
            // did not open has said so already), and no result claims it failed.
            if (ch.Opened) {
                ChannelLine(index, PrintfChannel(ch.HungUp ? t.PortHungUp : t.PortSilent, index,
                                                 ch.PortName));
            }
            ch.Done = true;
            // Silence counts only when ports were named in the arguments. A list of two named
            // ports with one answer therefore exits with kExitNoProgrammer, although one
            // programmer was found.
            if (!args_.Ports.empty()) ++unanswered_;
        }
    }
    if (found == 0) {
        out_.Problem(t.NoProgrammer);
        Finish(kExitNoProgrammer);
        return;
    }
    if (args_.Command == CliCommand::List) {
        Finish(unanswered_ > 0 ? kExitNoProgrammer : kExitOk);
        return;
    }
    // The commands run on the slots up to the number found; a channel that stayed silent
    // in between must not hide the ones after it.
    ctx_->FoundDeviceCount = highest;
    StartCommand();
}

void RunController::StartCommand() {
    // Set before the command starts, so that a following Step looks at busy channels and does not
    // end identification a second time.
    phase_ = Phase::Running;
    // Capture begins before the command, so that a refusal can be fetched below with
    // CapturedProblem.
    views_->BeginCapture();
    for (size_t i = 0; i < bound_; ++i) {
        channels_[i].Clock.start();
        // Restarted here, so the bytes exchanged during identification are not counted for the
        // command.
        channels_[i].Sent = 0;
        channels_[i].Received = 0;
        channels_[i].SerialWritten.reset();
    }
    SetVerifySerial();
    views_->SetChannel(0);
    switch (args_.Command) {
        case CliCommand::Auto:
            ops::AutoCommand(*ctx_);
            break;
        case CliCommand::Download:
            ops::DownloadCommand(*ctx_);
            break;
        case CliCommand::Blank:
            ops::BlankCheckCommand(*ctx_);
            break;
        case CliCommand::Erase:
            ops::EraseCommand(*ctx_);
            break;
        case CliCommand::Program:
            ops::ProgramCommand(*ctx_);
            break;
        case CliCommand::Verify:
            ops::VerifyCommand(*ctx_);
            break;
        case CliCommand::Read:
            ops::ReadChipMemoryCommand(*ctx_);
            break;
        case CliCommand::List:
        case CliCommand::SaveJob:
        case CliCommand::Chips:
            break;
    }
    views_->FlushPending(1);
    const auto& t = editions::cliTexts();
    bool any = false;
    for (size_t i = 0; i < bound_; ++i) {
        Channel& ch = channels_[i];
        if (ch.Done) continue;
        const auto index = static_cast<ChannelIndex>(i + 1);
        // Being busy right after the call is the sign that a channel took the command.
        if (ctx_->Channels[i].Busy) {
            ch.Started = true;
            any = true;
        } else if (ctx_->Channels[i].Connected && args_.Command == CliCommand::Read && i > 0) {
            // The read image is channel 1's; the others are told so and left alone.
            ChannelLine(index, PrintfChannel(t.ReadChannelOne, index));
            ch.Done = true;
        } else if (ctx_->Channels[i].Connected) {
            const std::string line = PrintfChannel(t.NotRun, index);
            ChannelLine(index, line);
            // Its result is reported right here, and Done keeps Step from passing the channel to
            // ChannelFinished.
            ch.Started = ch.Done = true;
            out_.Result(index, std::nullopt, false, line, 0, 0, 0);
        }
    }
    // With no channel busy there is nothing to wait for, so the run ends here as failed, even if a
    // channel was only told that it takes no part in a read.
    if (!any) {
        const std::string refusal = views_->CapturedProblem();
        if (!refusal.empty()) out_.Problem(Printf(t.Refused, refusal));
        Finish(kExitChannelFailed);
        return;
    }
    Step();
}

}  // namespace kelvor::cli
