#include "simulator/LinkEndpoint.h"

#include <algorithm>
#include <cstring>

#include "link/LinkFrame.h"

namespace kelvor::sim {

LineFaults MakeLineFaults(const SimOptions& o) {
    LineFaults f;
    f.BadChecksumAt = o.BadChecksumAt;
    f.BadFrameAt = o.BadFrameAt;
    f.NoReplyAt = o.NoReplyAt;
    f.HangUpAfter = o.HangUpAfter;
    return f;
}

LinkEndpoint::LinkEndpoint(Firmware& firmware, LineFaults faults, RequestLog* log,
                           std::FILE* diagnostics)
    : firmware_(firmware), faults_(std::move(faults)), log_(log), diagnostics_(diagnostics) {}

bool LinkEndpoint::Listed(const std::vector<uint32_t>& list, uint32_t number) {
    return number != 0 && std::find(list.begin(), list.end(), number) != list.end();
}

void LinkEndpoint::ConsumeOutput(size_t count) {
    outBegin_ += std::min(count, OutputSize());
    if (outBegin_ == outEnd_) outBegin_ = outEnd_ = 0;
}

void LinkEndpoint::Append(const uint8_t* bytes, size_t count) {
    if (outBegin_ > 0 && outEnd_ + count > kOutputCapacity) {
        std::memmove(output_, output_ + outBegin_, outEnd_ - outBegin_);
        outEnd_ -= outBegin_;
        outBegin_ = 0;
    }
    if (outEnd_ + count > kOutputCapacity) {
        // Nobody reads the line; the reply is lost as it would be on a full wire.
        if (log_ != nullptr) log_->Note("reply of %zu bytes dropped: output full", count);
        return;
    }
    std::memcpy(output_ + outEnd_, bytes, count);
    outEnd_ += count;
}

void LinkEndpoint::Receive(const uint8_t* bytes, size_t count) {
    while (count > 0 && !hangUp_) {
        const size_t room = kRxCapacity - rxCount_;
        const size_t n = std::min(room, count);
        std::memcpy(rx_ + rxCount_, bytes, n);
        rxCount_ = static_cast<uint16_t>(rxCount_ + n);
        bytes += n;
        count -= n;
        ProcessFrames();
        if (rxCount_ == kRxCapacity) {
            // A full buffer without a whole frame is noise.
            if (log_ != nullptr) log_->Note("%u bytes without a frame discarded", rxCount_);
            rxCount_ = 0;
        }
    }
}

void LinkEndpoint::ProcessFrames() {
    while (!hangUp_) {
        // Bytes before the first delimiter never belong to a frame.
        const uint8_t* first =
            static_cast<const uint8_t*>(std::memchr(rx_, link::kFrameDelimiter, rxCount_));
        if (first == nullptr) {
            rxCount_ = 0;
            return;
        }
        // Where the frame closes, with a doubled opening delimiter counted once.
        size_t open = static_cast<size_t>(first - rx_) + 1;
        if (open < rxCount_ && rx_[open] == link::kFrameDelimiter) ++open;
        const void* closing = open < rxCount_
                                  ? std::memchr(rx_ + open, link::kFrameDelimiter, rxCount_ - open)
                                  : nullptr;
        if (closing == nullptr) return;  // wait for the rest
        const auto frameEnd = static_cast<size_t>(static_cast<const uint8_t*>(closing) - rx_);

        // Only the trailer of the frame before lies between these delimiters: after a sender
        // stopped mid-frame, its next frame's delimiters pair up the wrong way round. Keep the
        // second delimiter as the opening of the next frame, so the link falls back in step.
        bool trailerOnly = true;
        for (size_t i = open; i < frameEnd && trailerOnly; ++i) trailerOnly = rx_[i] == 0xFF;
        if (trailerOnly && frameEnd > open) {
            std::memmove(rx_, rx_ + frameEnd, rxCount_ - frameEnd);
            rxCount_ = static_cast<uint16_t>(rxCount_ - frameEnd);
            if (log_ != nullptr) log_->Note("frame trailer between frames skipped");
            continue;
        }

        const uint16_t before = rxCount_;
        uint16_t length = 0;
        const uint8_t result =
            link::DecodeLinkFrame(rx_, &rxCount_, packet_, sizeof packet_, &length);
        const size_t consumed = before - rxCount_;
        if (result == link::kResultOk || (length > 0 && consumed == frameEnd + 1)) {
            HandlePacket(length);
            continue;
        }
        if (consumed == frameEnd + 1) {
            if (consumed > kHeaderSize) {
                // Longer than any request: a request that cannot be accepted.
                HandleBrokenFrame("frame longer than any request");
            } else if (log_ != nullptr) {
                log_->Note("empty frame ignored");
            }
            continue;
        }
        // A bad escape pair: drop the rest of that frame as well, through its delimiter.
        const size_t rest = std::min<size_t>(frameEnd + 1 - consumed, rxCount_);
        std::memmove(rx_, rx_ + rest, rxCount_ - rest);
        rxCount_ = static_cast<uint16_t>(rxCount_ - rest);
        HandleBrokenFrame("frame with a bad escape pair");
    }
}

void LinkEndpoint::HandlePacket(uint16_t length) {
    ++framesHandled_;
    if (log_ != nullptr) log_->Frame(packet_, length);
    const bool identify = Firmware::IsIdentifyRequest(packet_, length);
    if (length < kHeaderSize && !identify) {
        if (log_ != nullptr) log_->Note("frame of %u bytes is no request; ignored", length);
        return;
    }
    if (!identify && faults_.HangUpAfter >= 0 &&
        firmware_.RequestCount() >= static_cast<uint64_t>(faults_.HangUpAfter)) {
        if (log_ != nullptr) log_->Note("hang-up after %u requests", firmware_.RequestCount());
        hangUp_ = true;
        return;
    }
    last_ = firmware_.Handle(packet_, length, reply_);
    Report(last_);
    SendReply(last_);
}

void LinkEndpoint::HandleBrokenFrame(const char* reason) {
    ++framesHandled_;
    if (log_ != nullptr) log_->Note("undecodable frame");
    last_ = firmware_.HandleBrokenFrame(reason, reply_);
    Report(last_);
    SendReply(last_);
}

void LinkEndpoint::Report(const Outcome& o) {
    if (o.Injected) {
        if (log_ != nullptr) {
            log_->Note("request %u (%s): status %u injected", o.Number, RequestKindName(o.Kind),
                       o.Status);
        }
        return;
    }
    if (o.Why.Ok()) return;
    if (o.Accepted) {
        // The chip's own answer, such as a flash that is not erased.
        if (log_ != nullptr) {
            log_->Note("request %u (%s) answered with status %u: %s", o.Number,
                       RequestKindName(o.Kind), o.Status, o.Why.Reason);
        }
        return;
    }
    if (log_ != nullptr) {
        log_->Note("request %u (%s) refused with status %u: %s", o.Number, RequestKindName(o.Kind),
                   o.Status, o.Why.Reason);
    }
    if (diagnostics_ != nullptr) {
        std::fprintf(diagnostics_, "kelvor840gpx-sim: request %u (%s) refused with status %u: %s\n",
                     o.Number, RequestKindName(o.Kind), o.Status, o.Why.Reason);
        std::fflush(diagnostics_);
    }
}

void LinkEndpoint::SendReply(const Outcome& o) {
    if (o.ReplyLength == 0) return;
    if (Listed(faults_.NoReplyAt, o.Number)) {
        if (log_ != nullptr) log_->Note("request %u: reply withheld", o.Number);
        return;
    }
    uint16_t length = o.ReplyLength;
    if (Listed(faults_.BadChecksumAt, o.Number) && length >= kChecksumSize) {
        reply_[length - 2] = static_cast<uint8_t>(reply_[length - 2] ^ 0x5Au);
        if (log_ != nullptr) log_->Note("request %u: reply checksum spoilt", o.Number);
    }
    uint16_t frameLength = link::EncodeLinkFrame(reply_, length, frame_);
    if (Listed(faults_.BadFrameAt, o.Number)) {
        // An escape byte followed by a byte that no escape pair has.
        const size_t at = std::min<size_t>(4, frameLength - 7u);
        std::memmove(frame_ + at + 2, frame_ + at, frameLength - at);
        frame_[at] = link::kFrameEscape;
        frame_[at + 1] = 0x41;
        frameLength = static_cast<uint16_t>(frameLength + 2);
        if (log_ != nullptr) log_->Note("request %u: reply framing broken", o.Number);
    }
    Append(frame_, frameLength);
}

}  // namespace kelvor::sim
