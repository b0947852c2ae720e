#include "operations/widgets/TSilabProgrammer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>

#include <cstdio>

#include "editions/WindowTexts.h"
#include "job/ChipSetup.h"
#include "job/widgets/ChipSettingGroup.h"
#include "job/widgets/HexViewer.h"
#include "job/widgets/ImageViewWidgets.h"
#include "job/widgets/OptionViewWidgets.h"
#include "job/widgets/ProgramSettingGroup.h"
#include "job/widgets/TChipSelectForm.h"
#include "operations/widgets/JobControl.h"
#include "operations/widgets/LineDatabaseControl.h"
#include "operations/widgets/PacedLog.h"
#include "operations/widgets/TAboutForm.h"
#include "operations/widgets/WindowText.h"
#include "platform/PortDiscovery.h"
#include "platform/PortWatcher.h"
#include "platform/QtSerialPort.h"

// The main window's construction, its showing and closing. Its parts are built and wired in
// files of their own: WindowMenus (toolbar, menus, commands), WindowPages (pages and status
// bar), WindowChannels (serial components, timer, port list), WindowKeys and WindowSeams (the
// interfaces the logic talks through).

// The resource initialiser lives in the global namespace.
static void InitResources() {
    Q_INIT_RESOURCE(resources);
}

namespace kelvor::ops {

using window::Q;

TSilabProgrammer::TSilabProgrammer(QWidget* parent)
    : QMainWindow(parent),
      ctx_(std::make_unique<AppContext>()),
      discovery_(std::make_unique<platform::PortDiscovery>(platform::PortDiscovery::Options{
          {}, [this](const std::string& line) { TellIgnoredFolder(line); }})) {
    const auto& t = editions::windowTexts();
    setObjectName(QStringLiteral("SilabProgrammer"));
    setWindowTitle(Q(t.WindowCaption));
    setToolTip(Q(t.WindowHint));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // The window's layout is drawn for a narrow 11-pixel face; where that face is missing,
    // a condensed one keeps the captions inside their controls.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("DejaVu Sans Condensed"),
                                QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial")});
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);
    InitResources();
    setWindowIcon(QIcon(QStringLiteral(":/icons/kelvor840gpx.svg")));

    ctx_->Log = this;
    ctx_->Boxes = this;
    ctx_->Ports = this;
    ctx_->Shell = this;
    ctx_->Chip = this;

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    central->setFixedSize(716, 584);
    setCentralWidget(central);

    BuildToolbar(central);
    BuildMenus();
    BuildPages(central);
    BuildStatusBar(central);
    BuildChannels();

    AboutForm = new TAboutForm(this);

    imageView_ = std::make_unique<job::ImageViewWidgets>(job::ImageViewWidgets::Controls{
        EditFile, ProductEdit, VerEdit, DateEdit, FileLabel, HexViewer});
    ctx_->ImageUi = imageView_.get();

    optionView_ = std::make_unique<job::OptionViewWidgets>(*GroupBox1, *GroupBoxCfg);
    ctx_->Options = optionView_.get();
    optionView_->BindHandlers(*ctx_);

    BuildFileMenu();

    ChipSelectForm = new job::TChipSelectForm(*ctx_, this);
    connect(GroupBox1->DevButton, &QToolButton::clicked, this, &TSilabProgrammer::DevButtonClick);
    BindCommands();

    adjustSize();
    setFixedSize(sizeHint());
    qApp->installEventFilter(this);
}

void TSilabProgrammer::TellIgnoredFolder(const std::string& line) {
    // Named in the operator's log, and on standard error for whoever started the window.
    AppendLine("> " + line);
    std::fprintf(stderr, "%s\n", line.c_str());
}

void TSilabProgrammer::CentreOnScreen() {
    // Without a window manager nothing else would move the window from the screen's corner.
    // At the first show the platform window exists, so its frame is part of the reckoning.
    const QScreen* where = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (where == nullptr) return;
    QRect frame = frameGeometry();
    frame.moveCenter(where->availableGeometry().center());
    move(frame.topLeft());
}

TSilabProgrammer::~TSilabProgrammer() {
    qApp->removeEventFilter(this);
    // Before the job control's recorder, which the line database's station is plugged into.
    delete LineDb;
}

void TSilabProgrammer::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        CentreOnScreen();
        FormShow();
    }
}

void TSilabProgrammer::closeEvent(QCloseEvent* event) {
    FormClose();
    QMainWindow::closeEvent(event);
}

void TSilabProgrammer::SpdBtnExitClick() {
    FormClose();
    close();
}

void TSilabProgrammer::About1Click() {
    AboutForm->exec();
}

void TSilabProgrammer::ClearInformation1Click() {
    Clear();
}

void TSilabProgrammer::FormShow() {
    ViewPageCtrl->setCurrentWidget(TabSheetChipSet);
    job::InitJobSetup(*ctx_);
    StartChannels();
}

void OpenAtStart(TSilabProgrammer& window, const QStringList& files) {
    if (files.isEmpty()) {
        window.Jobs->RestoreLastJob();
        return;
    }
    window.Jobs->OpenDropped(files.front());
}

void TSilabProgrammer::DevButtonClick() {
    job::DevButtonClick(*ctx_);
}

}  // namespace kelvor::ops
