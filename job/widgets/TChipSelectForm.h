#pragma once

#include <cstdint>

#include <QDialog>
#include <QString>

class QAction;
class QLabel;
class QMenu;

namespace kelvor::job {

struct JobContext;

// The chip window: a small modal window whose only content is the nested chip menu
// PopupMenuSilab, built from the catalog. The menu pops up when the window is shown and
// again on a click on the window or its label. Choosing an entry applies it to the job,
// writes its caption into MCUNameEdit through the chip view (which runs the family set-up
// when the text changes), reports the caption and closes the window.
class TChipSelectForm : public QDialog {
    Q_OBJECT

  public:
    explicit TChipSelectForm(JobContext& ctx, QWidget* parent = nullptr);

    // The screen point where the menu opens; the window itself stands at (x + 5, y + 10).
    void SetMenuPosition(int32_t x, int32_t y);

    [[nodiscard]] QMenu* PopupMenuSilab() const { return popupMenuSilab_; }
    // The chip entry of that caption anywhere in the nested menu; null when there is none.
    [[nodiscard]] QAction* EntryAction(const QString& caption) const;

  signals:
    // An entry was chosen; emitted after the job and MCUNameEdit have been updated.
    void chipChosen(const QString& caption);

  protected:
    void showEvent(QShowEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildMenu();
    void FormShow();
    void FormClick();
    void EntryClick(int entryIndex);

    JobContext& ctx_;
    QLabel* label1_ = nullptr;
    QMenu* popupMenuSilab_ = nullptr;
    int32_t menuX_ = 0;
    int32_t menuY_ = 0;
};

}  // namespace kelvor::job
