#pragma once

#include <string>
#include <string_view>

namespace kelvor::seam {

enum class VerifyAnswer { Yes, Abort };

// Modal boxes and file dialogs. Each call returns when the operator has answered.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual void Information(std::string_view text) = 0;
    virtual void Warning(std::string_view text) = 0;
    virtual void Error(std::string_view text) = 0;
    // The verify-difference box with Yes and Abort buttons.
    virtual VerifyAnswer VerifyDifference(std::string_view text) = 0;
    // Filter lists use the "Name|pattern;pattern|Name|pattern" form; selected is the 1-based
    // filter shown first. Return false when the operator cancels.
    virtual bool OpenFileName(std::string_view filter, int selected, std::string* path) = 0;
    virtual bool SaveFileName(std::string_view filter, int selected, std::string* path) = 0;
};

}  // namespace kelvor::seam
