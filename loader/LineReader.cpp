#include "loader/LineReader.h"

#include <cstring>

namespace kelvor::loader {
namespace {

size_t TrimEnd(const char* text, size_t length) {
    while (length > 0) {
        const char c = text[length - 1];
        if (c != '\r' && c != ' ' && c != '\t') break;
        --length;
    }
    return length;
}

}  // namespace

bool LineReader::Refill() {
    if (eof_) return false;
    fill_ = std::fread(chunk_, 1, sizeof chunk_, file_);
    pos_ = 0;
    if (fill_ < sizeof chunk_) {
        if (std::ferror(file_)) failed_ = true;
        eof_ = true;
    }
    return fill_ > 0;
}

bool LineReader::Next(const char** text, size_t* length, bool* tooLong) {
    *tooLong = false;
    if (failed_) return false;
    if (pos_ == fill_ && !Refill()) return false;

    // Fast path: the whole line lies inside the chunk.
    const char* begin = chunk_ + pos_;
    const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', fill_ - pos_));
    if (newline != nullptr) {
        const auto raw = static_cast<size_t>(newline - begin);
        pos_ += raw + 1;
        ++lineNumber_;
        const size_t trimmed = TrimEnd(begin, raw);
        *tooLong = trimmed > kMaxLineLength;
        *text = begin;
        *length = *tooLong ? 0 : trimmed;
        return true;
    }

    // The line runs past the chunk: gather it in line_, keeping at most one character more
    // than the longest line allowed so that an over-long line is still seen as one.
    size_t kept = 0;
    bool overflow = false;
    for (;;) {
        if (pos_ == fill_ && !Refill()) {
            if (failed_) return false;
            break;  // last line without a line end
        }
        const char* from = chunk_ + pos_;
        const size_t available = fill_ - pos_;
        const auto* end = static_cast<const char*>(std::memchr(from, '\n', available));
        const size_t take = end ? static_cast<size_t>(end - from) : available;
        if (!overflow) {
            const size_t room = sizeof line_ - kept;
            const size_t copy = take < room ? take : room;
            std::memcpy(line_ + kept, from, copy);
            kept += copy;
            if (copy < take) overflow = true;
        }
        pos_ += take;
        if (end) {
            ++pos_;
            break;
        }
    }
    ++lineNumber_;
    const size_t trimmed = TrimEnd(line_, kept);
    *tooLong = overflow || trimmed > kMaxLineLength;
    *text = line_;
    *length = *tooLong ? 0 : trimmed;
    return true;
}

}  // namespace kelvor::loader
