#include "cli/RunController.h"

#include "cli/RunSupport.h"
#include "editions/CliTexts.h"
#include "job/ImageJob.h"
#include "operations/AppContext.h"
#include "operations/ChannelStatus.h"

namespace kelvor::cli {

using link::ChannelIndex;

std::optional<int> RunController::ResultCodeOf(ChannelIndex channel) const {
    // The code whose result line (or burn error line) the channel ended with.
    const std::string& last = views_->LastLine(channel);
    char line[256];
    for (int code = 0; code < 256; ++code) {
        const size_t n =
            ops::FormatResultLine(channel, static_cast<uint8_t>(code), line, sizeof line);
        if (last == std::string_view(line, n)) return code;
    }
    for (int code = 128; code < 256; ++code) {
        const size_t n = ops::FormatBurnErrorLine(static_cast<uint8_t>(code), line, sizeof line);
        if (last == std::string_view(line, n)) return code;
    }
    return std::nullopt;
}

void RunController::ChannelFinished(ChannelIndex channel) {
    Channel& ch = channels_[channel - 1];
    ch.Done = true;
    // A part whose record was not written is no good part: a line must trace every part.
    ch.Ok = ch.Gauge.Colour() != link::GaugeColour::Red && !ch.Unrecorded;
    if (ch.Ok && (args_.Command == CliCommand::Auto || args_.Command == CliCommand::Program)) {
        ++programmed_;
    }
    const std::optional<int> code = ch.Ok ? std::optional<int>(0) : ResultCodeOf(channel);
    out_.Result(channel, code, ch.Ok, views_->LastLine(channel), ch.Clock.nsecsElapsed() / 1000,
                ch.Sent, ch.Received, ch.SerialWritten);
}

void RunController::Conclude() {
    // Every channel that started has ended: the run's exit status follows their results.
    // Only a channel that ran can fail the run; one that never started has said why.
    bool ok = true;
    for (size_t i = 0; i < bound_; ++i) {
        if (channels_[i].Started) ok = ok && channels_[i].Ok;
    }
    if (ok && args_.Command == CliCommand::Read) {
        // The Save command, with the output file as the operator's answer.
        views_->BeginCapture();
        if (!job::SaveImageAsBinary(*ctx_)) {
            views_->FlushPending(0);
            out_.Problem(Printf(editions::cliTexts().OutputFailed, *args_.Output,
                                views_->CapturedProblem()));
            ok = false;
        } else {
            views_->AppendLine(Printf(editions::cliTexts().OutputWritten, *args_.Output));
            views_->FlushPending(0);
        }
    }
    Finish(!ok ? kExitChannelFailed : unanswered_ > 0 ? kExitNoProgrammer : kExitOk);
}

}  // namespace kelvor::cli
