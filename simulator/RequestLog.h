#pragma once

// The log of received frames: one line of hex bytes per decoded frame, and notes that
// start with '#'. Every line is flushed at once so that a reader sees it while the
// simulator runs.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kelvor::sim {

class RequestLog {
  public:
    RequestLog() = default;
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;
    ~RequestLog();

    // Opens (truncates) the file; false with errno set when it cannot be written.
    [[nodiscard]] bool Open(const std::string& path);
    // Writes to a stream the caller owns (tests use a memory stream).
    void Attach(std::FILE* stream);
    [[nodiscard]] bool IsOpen() const { return stream_ != nullptr; }

    void Frame(const uint8_t* bytes, size_t count);
    void Note(const char* format, ...) __attribute__((format(printf, 2, 3)));

  private:
    std::FILE* stream_ = nullptr;
    bool owned_ = false;
};

// "01 C0 FF" for the bytes 0x01 0xC0 0xFF, written into out (3 * count bytes at least);
// returns the text length.
size_t FormatHexLine(const uint8_t* bytes, size_t count, char* out);

}  // namespace kelvor::sim
