#pragma once

#include <cstdint>

namespace kelvor::loader {

// A reader's result: the code in the low byte, the 1-based line above it.
inline constexpr uint32_t kMaxReportedLine = 0x7FFFFF;

[[nodiscard]] inline int WithLine(int code, uint32_t line) {
    if (code == 0) return 0;
    const uint32_t shown = line > kMaxReportedLine ? kMaxReportedLine : line;
    return static_cast<int>(shown << 8 | static_cast<uint32_t>(code));
}

}  // namespace kelvor::loader
