#pragma once

// Reads a text file line by line through one fixed chunk buffer; no allocation.

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace kelvor::loader {

// Lines longer than this (after their line end is taken off) are reported as too long.
inline constexpr size_t kMaxLineLength = 1024;

class LineReader {
  public:
    explicit LineReader(std::FILE* file) : file_(file) {}
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line without its line end and trailing blanks. Returns false at the end of
    // the file or on a read error (see Failed). *tooLong is set for a line over
    // kMaxLineLength characters, whose text is then not given.
    bool Next(const char** text, size_t* length, bool* tooLong);

    [[nodiscard]] bool Failed() const { return failed_; }
    // 1-based number of the line last returned.
    [[nodiscard]] uint32_t LineNumber() const { return lineNumber_; }

  private:
    bool Refill();

    std::FILE* file_;
    bool failed_ = false;
    bool eof_ = false;
    uint32_t lineNumber_ = 0;
    size_t pos_ = 0;
    size_t fill_ = 0;
    char chunk_[32768];
    char line_[kMaxLineLength + 1];
};

}  // namespace kelvor::loader
