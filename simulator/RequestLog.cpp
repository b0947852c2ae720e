/*
 * Writes received frames as hex lines, and notes between them, to a file it opened or to a stream
 * lent by the caller. The owned_ flag records which of the two it is and so decides whether the
 * stream is closed on replacement or destruction. Without a stream, Frame and Note do nothing.
 */
#include "simulator/RequestLog.h"

#include <cstdarg>

namespace kelvor::sim {

RequestLog::~RequestLog() {
    if (owned_ && stream_ != nullptr) std::fclose(stream_);
}

bool RequestLog::Open(const std::string& path) {
    // Opened before the old stream is closed, so a failure keeps the current log running.
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    if (owned_ && stream_ != nullptr) std::fclose(stream_);
    stream_ = f;
    owned_ = true;
    return true;
}

void RequestLog::Attach(std::FILE* stream) {
    if (owned_ && stream_ != nullptr) std::fclose(stream_);
    stream_ = stream;
    owned_ = false;
}

size_t FormatHexLine(const uint8_t* bytes, size_t count, char* out) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) out[n++] = ' ';
        out[n++] = kDigits[bytes[i] >> 4];
        out[n++] = kDigits[bytes[i] & 0x0F];
    }
    return n;
}

void RequestLog::Frame(const uint8_t* bytes, size_t count) {
    if (stream_ == nullptr) return;
    // Written in pieces through a small buffer, so a frame of any length fits.
    char line[3 * 256];
    // A full piece of 256 bytes makes 767 characters, as FormatHexLine puts no space at the end;
    // the space between pieces is written separately.
    for (size_t done = 0; done < count; done += 256) {
        const size_t n = count - done < 256 ? count - done : 256;
        const size_t length = FormatHexLine(bytes + done, n, line);
        if (done > 0) std::fputc(' ', stream_);
        std::fwrite(line, 1, length, stream_);
    }
    std::fputc('\n', stream_);
    std::fflush(stream_);
}

void RequestLog::Note(const char* format, ...) {
    if (stream_ == nullptr) return;
    std::fputs("# ", stream_);
    va_list args;
    va_start(args, format);
    std::vfprintf(stream_, format, args);
    va_end(args);
    std::fputc('\n', stream_);
    std::fflush(stream_);
}

}  // namespace kelvor::sim
