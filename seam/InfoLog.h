#pragma once

#include <cstdint>
#include <string_view>

// The window's side of the seam: the logic below the window talks to it through these
// interfaces only (the window implements them; the tests and the command line fake them).
namespace kelvor::seam {

// What a line of the log tells, so that a failure stands out among the steps.
enum class LineKind : uint8_t { Step, Success, Error };

// The information log: the system's single output for progress, results and errors.
class InfoLog {
  public:
    virtual ~InfoLog() = default;
    virtual void AppendLine(std::string_view line) = 0;
    // A line of the given kind; a log that shows no kinds takes it as any other.
    virtual void AppendMarkedLine(std::string_view line, LineKind kind) {
        (void)kind;
        AppendLine(line);
    }
    virtual void Clear() = 0;
};

}  // namespace kelvor::seam
