#pragma once

#include <QMainWindow>
#include <QString>

#include <memory>
#include <string>

#include "platform/UsbSerialDevices.h"
#include "upgrade_tool/ReleaseSet.h"
#include "upgrade_tool/UpgradeLink.h"
#include "upgrade_tool/UpgradeProtocol.h"
#include "upgrade_tool/UpgradeWorkflow.h"
#include "upgrade_tool/widgets/NeedsUpgradeMarks.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace kelvor::upgrade {

class TAboutForm;
class TProgressForm;

// The upgrade tool's main window: pick the programmer by the serial number of its USB
// interface, search for it, then upgrade or verify its firmware.
class TFirmWareUG : public QMainWindow {
    Q_OBJECT

  public:
    // releasePath names the release set; it is read once, here. marksPath names the file
    // that keeps which programmers need an upgrade (empty: kept for this run only).
    TFirmWareUG(platform::UsbSerialDevices& devices, const QString& releasePath,
                const QString& marksPath = QString(), QWidget* parent = nullptr);
    ~TFirmWareUG() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private slots:
    void SpdBtnExitClick();
    void SpdBtnDownLoadClick();
    void SpdBtnVerifyClick();
    void BitBtnFreshClick();
    void BitBtnFindClick();
    void ComboBoxCOMChange(int index);
    void Timer1Timer();
    void About1Click();
    void ClearInfo1Click();
    void InfoMemoContextMenu(const QPoint& at);

  private:
    void BuildWidgets();
    void BuildMenus();
    void FormShow();
    void FillDeviceList();
    void AppendInfo(const std::string& line);
    void SetRunButtons(bool enabled);
    void RunOperation(RunKind kind);
    void ShowResult(UpgradeResult code);
    void ShowBox(bool success, const QString& text);
    void LoadRelease(const QString& releasePath);
    [[nodiscard]] bool MayProgram();
    void FinishUpgrade(UpgradeResult status);
    void ReportIncomplete();
    void ShowMark(int index);

    UpgradeLink link_;
    UpgradeProtocol protocol_;
    DeviceSearch search_;
    UpgradeRun run_;
    std::unique_ptr<ReleaseSet> release_;
    ReleaseSetStatus releaseStatus_ = ReleaseSetStatus::Missing;
    std::string releaseMessage_;  // the set in use, or why none is
    std::string releasePath_;
    NeedsUpgradeMarks marks_;
    bool deviceFound_ = false;
    bool shownOnce_ = false;
    bool closeAfterRun_ = false;
    qreal wideGlyphPadding_ = 0.0;  // letter spacing that makes a wide character two columns

    QToolButton* SpdBtnExit = nullptr;
    QToolButton* SpdBtnDownLoad = nullptr;
    QToolButton* SpdBtnVerify = nullptr;
    QLabel* DevLabel = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label9 = nullptr;
    QComboBox* ComboBoxCOM = nullptr;
    QPushButton* BitBtnFresh = nullptr;
    QPushButton* BitBtnFind = nullptr;
    QPlainTextEdit* InfoMemo = nullptr;
    QTimer* Timer1 = nullptr;
    QAction* ClearInfo1 = nullptr;
    TProgressForm* ProgressForm = nullptr;
    TAboutForm* AboutForm = nullptr;
};

}  // namespace kelvor::upgrade
