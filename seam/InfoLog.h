#pragma once

#include <string_view>

// The window's side of the seam: the logic below the window talks to it through these
// interfaces only (the window implements them; the tests and the command line fake them).
namespace kelvor::seam {

// The information log: the system's single output for progress, results and errors.
class InfoLog {
  public:
    virtual ~InfoLog() = default;
    virtual void AppendLine(std::string_view line) = 0;
    virtual void Clear() = 0;
};

}  // namespace kelvor::seam
