#pragma once

#include <QMainWindow>
#include <QStringList>

#include <array>
#include <memory>

#include "job/ChipView.h"
#include "link/ChannelSession.h"
#include "operations/AppContext.h"
#include "seam/Dialogs.h"
#include "seam/InfoLog.h"
#include "seam/PortList.h"
#include "seam/WindowShell.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolButton;
class QWidget;

namespace kelvor::job {
class ChipSettingGroup;
class HexViewer;
class ImageViewWidgets;
class OptionViewWidgets;
class ProgramSettingGroup;
class TChipSelectForm;
}  // namespace kelvor::job

namespace kelvor::platform {
class QtSerialPort;
class PortDiscovery;
class PortWatcher;
}  // namespace kelvor::platform

namespace kelvor::ops {

class GaugeBar;
class JobControl;
class LineDatabaseControl;
class PacedLog;
class TAboutForm;

// The programmer's main window. Handlers are thin: they turn widget events into calls on
// the logic, which owns the state (AppContext) and talks back through the seam interfaces
// this window implements.
class TSilabProgrammer : public QMainWindow,
                         public seam::InfoLog,
                         public seam::Dialogs,
                         public seam::PortList,
                         public seam::WindowShell,
                         public job::ChipView {
    Q_OBJECT
  public:
    explicit TSilabProgrammer(QWidget* parent = nullptr);
    ~TSilabProgrammer() override;

    AppContext& Context() { return *ctx_; }

    // The information log's text with every line so far; read the log through this, as
    // InfoMemo takes the lines of a frame when it ends.
    [[nodiscard]] QString LogText() const;

    // InfoLog
    void AppendLine(std::string_view line) override;
    void AppendMarkedLine(std::string_view line, seam::LineKind kind) override;
    void Clear() override;
    // Dialogs
    void Information(std::string_view text) override;
    void Warning(std::string_view text) override;
    void Error(std::string_view text) override;
    seam::VerifyAnswer VerifyDifference(std::string_view text) override;
    bool OpenFileName(std::string_view filter, int selected, std::string* path) override;
    bool SaveFileName(std::string_view filter, int selected, std::string* path) override;
    // PortList
    void ClearEntries() override;
    void AddEntry(const std::string& name) override;
    void RemoveEntry(const std::string& name) override;
    [[nodiscard]] size_t EntryCount() const override;
    [[nodiscard]] std::string Entry(size_t index) const override;
    void SetText(const std::string& text) override;
    [[nodiscard]] std::string Text() const override;
    // WindowShell
    void Beep() override;
    void BringChipSettingToFront() override;
    void SetInfoPanelCaption(std::string_view text) override;
    void SetCounterPanel(std::string_view text) override;
    void SetTimerEnabled(bool enabled) override;
    // ChipView
    void SetMCUNameEditText(std::string_view text) override;
    void ApplyFamilySetup(const job::FamilySetup& setup) override;
    void SetFlashSizeLabel(std::string_view caption, bool visible) override;
    [[nodiscard]] job::ChipMenuGeometry MenuGeometry() const override;
    void ShowChipSelect(job::ChipMenuPoint menuAt) override;

  public slots:
    void SpdBtnExitClick();
    void About1Click();
    void ClearInformation1Click();
    void Timer1Timer();
    void DevButtonClick();
    void SpdBtnDownLoadClick();
    void SpdBtnBlankChkClick();
    void SpdBtnEraseClick();
    void SpdBtnProgClick();
    void SpdBtnVerifyClick();
    void AutoSpdBtnClick();
    void ReadChipMemory1Click();
    void FileOpenBtnClick();
    void FileSaveBtnClick();
    void BitBtnFreshClick();
    void BitBtnFindDevClick();
    void ComboBoxCOMChange(int index);
    // Receive and hang-up entries of the four serial components.
    void Comm1ReceiveData(const uint8_t* bytes, size_t count);
    void Comm2ReceiveData(const uint8_t* bytes, size_t count);
    void Comm3ReceiveData(const uint8_t* bytes, size_t count);
    void Comm4ReceiveData(const uint8_t* bytes, size_t count);
    void Comm1RequestHangup();
    void Comm2RequestHangup();
    void Comm3RequestHangup();
    void Comm4RequestHangup();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormShow();
    void FormClose();
    bool FormKeyPress(int key);
    void BuildToolbar(QWidget* central);
    void BuildMenus();
    void BuildFileMenu();
    // A menu entry the window holds too, so its shortcut works with the menu closed.
    QAction* AddMenuEntry(QMenu* menu, const char* name, const char* caption, const char* keys);
    void BuildPages(QWidget* central);
    void BuildStatusBar(QWidget* central);
    // The serial components, Timer1 and the port list's buttons.
    void BuildChannels();
    // The toolbar's and the menus' commands.
    void BindCommands();
    // At the first show: the channels bound to their components and gauges, the port list
    // filled and watched.
    void StartChannels();
    void CentreOnScreen();
    // An untrusted folder of simulated programmers was left out of the port list.
    void TellIgnoredFolder(const std::string& line);
    void FitPortListDropDown();
    // The live list: ports came or went; the connected channels keep theirs.
    void PortsChanged();
    // A channel's port hung up: the logic hears of it, and the port list looks again.
    void ChannelHungUp(link::ChannelIndex channel);
    // Starts Timer1 when a channel is busy or a countdown is armed, stops it otherwise.
    void KeepTimerForWork();

    std::unique_ptr<AppContext> ctx_;
    std::unique_ptr<platform::PortDiscovery> discovery_;
    platform::PortWatcher* watcher_ = nullptr;
    // The port list's text as the logic set it: the full name, while the field shows the
    // short one.
    std::string portText_;
    std::unique_ptr<job::ImageViewWidgets> imageView_;
    std::unique_ptr<job::OptionViewWidgets> optionView_;
    std::unique_ptr<PacedLog> log_;  // InfoMemo's lines, added and painted once per frame
    bool shown_ = false;

  public:
    // Controls, by their names in the system (tests reach them through these).
    QWidget* Panel1 = nullptr;
    QToolButton* SpdBtnExit = nullptr;
    QToolButton* SpdBtnOpen = nullptr;
    QToolButton* SpdBtnSave = nullptr;
    QToolButton* SpdBtnDownLoad = nullptr;
    QToolButton* AutoSpdBtn = nullptr;
    QToolButton* SpdBtnBlankChk = nullptr;
    QToolButton* SpdBtnErase = nullptr;
    QToolButton* SpdBtnProg = nullptr;
    QToolButton* SpdBtnVerify = nullptr;

    JobControl* Jobs = nullptr;             // job files, recent jobs, Save Log, dropped files
    LineDatabaseControl* LineDb = nullptr;  // the line database's menu entry and state

    QAction* LoadFile1 = nullptr;
    QAction* SaveFile1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* Download1 = nullptr;
    QAction* BlankCheck1 = nullptr;
    QAction* EraseChip1 = nullptr;
    QAction* Programming1 = nullptr;
    QAction* VeriufyProg1 = nullptr;
    QAction* AutoProgram1 = nullptr;
    QAction* ReadChipMemory1 = nullptr;
    QAction* About1 = nullptr;
    QMenu* MenuFile = nullptr;
    QMenu* MenuCommands = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* ClearInformation1 = nullptr;

    QTabWidget* ViewPageCtrl = nullptr;
    QWidget* TabSheetChipSet = nullptr;
    QWidget* TabSheetFlash = nullptr;
    QLineEdit* EditFile = nullptr;
    QLabel* FileLabel = nullptr;

    job::ChipSettingGroup* GroupBox1 = nullptr;
    job::ProgramSettingGroup* GroupBoxCfg = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* Label9 = nullptr;
    QComboBox* ComboBoxCOM = nullptr;
    QPushButton* BitBtnFresh = nullptr;
    QPushButton* BitBtnFindDev = nullptr;

    QLabel* InfoPanel = nullptr;
    QPlainTextEdit* InfoMemo = nullptr;
    std::array<GaugeBar*, 4> Gauges{};
    QLineEdit* ProductEdit = nullptr;
    QLineEdit* VerEdit = nullptr;
    QLineEdit* DateEdit = nullptr;
    job::HexViewer* HexViewer = nullptr;

    QWidget* StatusBar1 = nullptr;
    std::array<QLabel*, 6> StatusPanels{};
    QTimer* Timer1 = nullptr;
    std::array<platform::QtSerialPort*, 4> Comms{};  // Comm1..Comm4
    TAboutForm* AboutForm = nullptr;
    job::TChipSelectForm* ChipSelectForm = nullptr;
};

// At start, once the window is shown: the file given (the file manager's "open with"), else
// the job the window had when it was last closed.
void OpenAtStart(TSilabProgrammer& window, const QStringList& files);

}  // namespace kelvor::ops
