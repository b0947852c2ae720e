#include "upgrade_tool/widgets/TProgressForm.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "upgrade_tool/UpgradeTexts.h"

namespace kelvor::upgrade {

namespace {
constexpr int kTxDesignedMs = 100;
constexpr int kTxMs = 40;
constexpr int kRxMs = 20;
}  // namespace

TProgressForm::TProgressForm(UpgradeRun& run, QWidget* parent) : QDialog(parent), run_(run) {
    const UpgradeTexts& t = upgradeTexts();
    setObjectName("ProgressForm");
    // No border icons: the run's end closes the dialog, never the operator.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setCursor(Qt::WaitCursor);
    setModal(true);
    setFixedSize(360, 120);

    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setTextVisible(false);
    BitBtnOK = new QPushButton(QString::fromUtf8(t.okButton), this);
    BitBtnOK->setObjectName("BitBtnOK");
    BitBtnOK->setEnabled(false);
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar);
    layout->addWidget(BitBtnOK, 0, Qt::AlignCenter);

    TimerTx = new QTimer(this);
    TimerTx->setObjectName("TimerTx");
    TimerTx->setTimerType(Qt::PreciseTimer);
    TimerTx->setInterval(kTxDesignedMs);
    TimerRx = new QTimer(this);
    TimerRx->setObjectName("TimerRx");
    TimerRx->setTimerType(Qt::PreciseTimer);
    TimerRx->setInterval(kRxMs);
    connect(TimerTx, &QTimer::timeout, this, &TProgressForm::TimerTxTimer);
    connect(TimerRx, &QTimer::timeout, this, &TProgressForm::TimerRxTimer);
}

UpgradeResult TProgressForm::Execute(RunKind kind) {
    kind_ = kind;
    begun_ = false;
    finishing_ = false;
    exec();
    return run_.Status();
}

void TProgressForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (begun_) return;
    begun_ = true;
    const UpgradeTexts& t = upgradeTexts();
    ProgressBar->setMaximum(kBlockCount);
    ProgressBar->setValue(1);
    run_.Begin(kind_);
    const bool program = kind_ == RunKind::Program;
    setWindowTitle(QString::fromUtf8(program ? t.programCaption : t.verifyCaption));
    Label1->setText(QString::fromUtf8(program ? t.programLabel : t.verifyLabel));
    ShowBar();
    TimerTx->setInterval(kTxMs);
    TimerTx->start();
}

void TProgressForm::closeEvent(QCloseEvent* event) {
    if (finishing_) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    if (begun_) AskToStop();
}

bool TProgressForm::AskToStop() {
    if (!Running()) return true;
    const UpgradeTexts& t = upgradeTexts();
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(t.boxTitle),
                    QString::fromUtf8(t.closeRunQuestion), QMessageBox::Yes | QMessageBox::No,
                    this);
    box.setDefaultButton(QMessageBox::No);
    // The run goes on while the question is up; it may end meanwhile.
    if (box.exec() != QMessageBox::Yes) return !Running();
    if (!Running()) return true;
    run_.Abort();
    FinishRun();
    return true;
}

void TProgressForm::TimerTxTimer() {
    TimerTx->stop();
    run_.SendTick();
    TimerRx->start();
}

void TProgressForm::TimerRxTimer() {
    const RunStep step = run_.PollTick();
    ShowBar();
    if (step == RunStep::Finished) {
        FinishRun();
    } else if (step == RunStep::NextBlock) {
        TimerRx->stop();
        TimerTx->start();
    }
}

void TProgressForm::FinishRun() {
    TimerTx->stop();
    TimerRx->stop();
    finishing_ = true;
    accept();
}

void TProgressForm::ShowBar() {
    // A bar position beyond the maximum shows as a full bar.
    const int maximum = std::max(1, run_.BarMaximum());
    ProgressBar->setMaximum(maximum);
    ProgressBar->setValue(std::clamp(run_.BarPosition(), 0, maximum));
}

}  // namespace kelvor::upgrade
