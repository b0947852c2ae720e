#pragma once

#include <QDialog>

#include "upgrade_tool/UpgradeResult.h"
#include "upgrade_tool/UpgradeWorkflow.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kelvor::upgrade {

// The modal dialog that runs one upgrade or verification: a send timer and a poll timer
// drive the run, and its end closes the dialog. Closing it otherwise asks first, since a
// stopped upgrade leaves the programmer's firmware incomplete.
class TProgressForm : public QDialog {
    Q_OBJECT

  public:
    TProgressForm(UpgradeRun& run, QWidget* parent);

    // Shows the dialog modally until the run has finished; gives the run's result.
    UpgradeResult Execute(RunKind kind);
    // A run is going (the dialog is up and has not finished).
    [[nodiscard]] bool Running() const { return begun_ && !finishing_; }
    // Asks the operator whether to stop the run going; stops it when confirmed. True when no
    // run is going any more.
    bool AskToStop();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}  // Escape does not end a run

  private slots:
    void TimerTxTimer();
    void TimerRxTimer();

  private:
    void FinishRun();
    void ShowBar();

    UpgradeRun& run_;
    RunKind kind_ = RunKind::Program;
    bool begun_ = false;
    bool finishing_ = false;

    QLabel* Label1 = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* BitBtnOK = nullptr;
    QTimer* TimerTx = nullptr;
    QTimer* TimerRx = nullptr;
};

}  // namespace kelvor::upgrade
