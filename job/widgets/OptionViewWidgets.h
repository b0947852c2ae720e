#pragma once

#include "job/OptionView.h"

namespace kelvor::job {

struct JobContext;

class ChipSettingGroup;
class ProgramSettingGroup;

// job::OptionView over the two setting groups: the window creates both groups, hands them
// over here and sets JobContext::Options to this object.
class OptionViewWidgets : public OptionView {
  public:
    OptionViewWidgets(ChipSettingGroup& chip, ProgramSettingGroup& program)
        : chip_(chip), program_(program) {}

    [[nodiscard]] OptionState ReadOptions() const override;
    [[nodiscard]] bool LockAfterVerify() const override;
    void SetSerialText(std::string_view text) override;
    void SetLockCaption(LockPanel panel, uint8_t bit, std::string_view caption) override;
    void SetLockSiM3Checked(bool checked) override;
    void SetSerialControlsEnabled(bool enabled) override;
    void SetQuantityLimitEnabled(bool enabled) override;
    void SetStableTimesEnabled(bool enabled) override;
    bool ShowOptions(const OptionState& state) override;

    // Connects the operator's clicks on the groups to the option logic on ctx:
    // CheckBoxSN, CheckBoxCtrl, ChkBoxAuto, ChkBoxSNDP and the lock cells. Programmatic
    // changes of the boxes run no handler.
    void BindHandlers(JobContext& ctx);

  private:
    ChipSettingGroup& chip_;
    ProgramSettingGroup& program_;
};

}  // namespace kelvor::job
