// The main window's toolbar and menus, and the commands they start.
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

#include "job/ImageJob.h"
#include "operations/Commands.h"
#include "operations/widgets/JobControl.h"
#include "operations/widgets/LineDatabaseControl.h"
#include "operations/widgets/TSilabProgrammer.h"
#include "operations/widgets/ToolbarIcons.h"
#include "operations/widgets/WindowText.h"
#include "stats/widgets/StatisticsEntry.h"

namespace kelvor::ops {

using window::Q;

void TSilabProgrammer::BuildToolbar(QWidget* central) {
    const auto& t = editions::windowTexts();
    Panel1 = new QWidget(central);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 716, 35);
    struct ButtonDef {
        QToolButton** button;
        const char* name;
        int left, width;
        const char* caption;
        const char* hint;
        ToolIcon icon;
    };
    const ButtonDef defs[] = {
        {&SpdBtnExit, "SpdBtnExit", 3, 70, t.ExitCaption, t.ExitHint, ToolIcon::Exit},
        {&SpdBtnOpen, "SpdBtnOpen", 72, 70, t.LoadCaption, t.LoadHint, ToolIcon::Load},
        {&SpdBtnSave, "SpdBtnSave", 142, 70, t.SaveCaption, t.SaveHint, ToolIcon::Save},
        {&SpdBtnDownLoad, "SpdBtnDownLoad", 216, 97, t.DownloadCaption, t.DownloadHint,
         ToolIcon::Download},
        {&AutoSpdBtn, "AutoSpdBtn", 320, 89, t.AutoCaption, t.AutoHint, ToolIcon::Auto},
        {&SpdBtnBlankChk, "SpdBtnBlankChk", 420, 70, t.BlankCaption, t.BlankHint, ToolIcon::Blank},
        {&SpdBtnErase, "SpdBtnErase", 492, 70, t.EraseCaption, t.EraseHint, ToolIcon::Erase},
        {&SpdBtnProg, "SpdBtnProg", 564, 70, t.ProgCaption, t.ProgHint, ToolIcon::Program},
        {&SpdBtnVerify, "SpdBtnVerify", 637, 76, t.VerifyCaption, t.VerifyHint, ToolIcon::Verify},
    };
    for (const auto& d : defs) {
        auto* b = new QToolButton(Panel1);
        b->setObjectName(QString::fromLatin1(d.name));
        b->setGeometry(d.left, 2, d.width, 32);
        b->setText(Q(d.caption));
        b->setToolTip(Q(d.hint));
        b->setIcon(MakeToolIcon(d.icon));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        // Speed buttons never take the keyboard focus, so a typed spin value stays as typed.
        b->setFocusPolicy(Qt::NoFocus);
        *d.button = b;
    }
    connect(SpdBtnExit, &QToolButton::clicked, this, &TSilabProgrammer::SpdBtnExitClick);
}

QAction* TSilabProgrammer::AddMenuEntry(QMenu* menu, const char* name, const char* caption,
                                        const char* keys) {
    QAction* a = menu->addAction(Q(caption));
    a->setObjectName(QString::fromLatin1(name));
    if (keys) a->setShortcut(QKeySequence(QString::fromLatin1(keys)));
    // The window holds the entry too, so its shortcut works while the menu is closed.
    addAction(a);
    return a;
}

void TSilabProgrammer::BuildMenus() {
    const auto& t = editions::windowTexts();
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // The File menu stands first; its entries come in BuildFileMenu, once the parts they
    // reach exist.
    MenuFile = bar->addMenu(Q(t.MenuFile));
    MenuFile->setObjectName(QStringLiteral("File1"));

    MenuCommands = bar->addMenu(Q(t.MenuCommands));
    MenuCommands->setObjectName(QStringLiteral("Commands1"));
    Download1 = AddMenuEntry(MenuCommands, "Download1", t.MenuDownload, "Ctrl+D");
    MenuCommands->addSeparator();
    BlankCheck1 = AddMenuEntry(MenuCommands, "BlankCheck1", t.MenuBlankCheck, "Ctrl+B");
    EraseChip1 = AddMenuEntry(MenuCommands, "EraseChip1", t.MenuEraseChip, "Ctrl+E");
    Programming1 = AddMenuEntry(MenuCommands, "Programming1", t.MenuProgramming, "Ctrl+P");
    VeriufyProg1 = AddMenuEntry(MenuCommands, "VeriufyProg1", t.MenuVerification, "Ctrl+V");
    MenuCommands->addSeparator();
    AutoProgram1 = AddMenuEntry(MenuCommands, "AutoProgram1", t.MenuAutoProgram, "Ctrl+A");
    MenuCommands->addSeparator();
    ReadChipMemory1 = AddMenuEntry(MenuCommands, "ReadChipMemory1", t.MenuReadChipMemory, "Ctrl+R");

    QMenu* help = bar->addMenu(Q(t.MenuHelp));
    help->setObjectName(QStringLiteral("Help1"));
    About1 = AddMenuEntry(help, "About1", t.MenuAbout, nullptr);
    connect(About1, &QAction::triggered, this, &TSilabProgrammer::About1Click);
}

void TSilabProgrammer::BuildFileMenu() {
    // The whole File menu, top to bottom: a new entry is added here, in its place.
    const auto& t = editions::windowTexts();
    LoadFile1 = AddMenuEntry(MenuFile, "LoadFile1", t.MenuLoadFile, "Ctrl+L");
    SaveFile1 = AddMenuEntry(MenuFile, "SaveFile1", t.MenuSaveFile, "Ctrl+S");
    MenuFile->addSeparator();
    // Open, Save and Save As of jobs, the recent jobs, the log folder, then a separator.
    Jobs = new JobControl(*this, MenuFile, nullptr, PopupMenu2);
    stats::widgets::AddStatisticsEntry(this, MenuFile, [this] { return Jobs->LogFolder(); });
    LineDb = new LineDatabaseControl(*this, MenuFile, nullptr, Jobs->Recorder());
    Exit1 = AddMenuEntry(MenuFile, "Exit1", t.MenuExit, "Ctrl+X");
    connect(LoadFile1, &QAction::triggered, this, &TSilabProgrammer::FileOpenBtnClick);
    connect(SaveFile1, &QAction::triggered, this, &TSilabProgrammer::FileSaveBtnClick);
    connect(Exit1, &QAction::triggered, this, &TSilabProgrammer::SpdBtnExitClick);
}

void TSilabProgrammer::BindCommands() {
    struct CommandDef {
        QToolButton* button;
        QAction* entry;
        void (TSilabProgrammer::*handler)();
    };
    const CommandDef commands[] = {
        {SpdBtnDownLoad, Download1, &TSilabProgrammer::SpdBtnDownLoadClick},
        {SpdBtnBlankChk, BlankCheck1, &TSilabProgrammer::SpdBtnBlankChkClick},
        {SpdBtnErase, EraseChip1, &TSilabProgrammer::SpdBtnEraseClick},
        {SpdBtnProg, Programming1, &TSilabProgrammer::SpdBtnProgClick},
        {SpdBtnVerify, VeriufyProg1, &TSilabProgrammer::SpdBtnVerifyClick},
        // "&Auto Program" runs Auto, as the toolbar button does.
        {AutoSpdBtn, AutoProgram1, &TSilabProgrammer::AutoSpdBtnClick},
        {nullptr, ReadChipMemory1, &TSilabProgrammer::ReadChipMemory1Click},
    };
    for (const auto& c : commands) {
        if (c.button) connect(c.button, &QToolButton::clicked, this, c.handler);
        connect(c.entry, &QAction::triggered, this, c.handler);
    }
    connect(SpdBtnOpen, &QToolButton::clicked, this, &TSilabProgrammer::FileOpenBtnClick);
    connect(SpdBtnSave, &QToolButton::clicked, this, &TSilabProgrammer::FileSaveBtnClick);
}

// --- Commands ----------------------------------------------------------------------------

void TSilabProgrammer::SpdBtnDownLoadClick() {
    if (!Jobs->ConfirmFreshImage()) return;
    DownloadCommand(*ctx_);
    KeepTimerForWork();
}
void TSilabProgrammer::SpdBtnBlankChkClick() {
    BlankCheckCommand(*ctx_);
    KeepTimerForWork();
}
void TSilabProgrammer::SpdBtnEraseClick() {
    EraseCommand(*ctx_);
    KeepTimerForWork();
}
void TSilabProgrammer::SpdBtnProgClick() {
    if (!Jobs->ConfirmFreshImage()) return;
    ProgramCommand(*ctx_);
    KeepTimerForWork();
}
void TSilabProgrammer::SpdBtnVerifyClick() {
    VerifyCommand(*ctx_);
    KeepTimerForWork();
}
void TSilabProgrammer::AutoSpdBtnClick() {
    if (!Jobs->ConfirmFreshImage()) return;
    AutoCommand(*ctx_);
    KeepTimerForWork();
}
void TSilabProgrammer::ReadChipMemory1Click() {
    ReadChipMemoryCommand(*ctx_);
    KeepTimerForWork();
}

void TSilabProgrammer::FileOpenBtnClick() {
    job::OpenObjectFile(*ctx_);
    Jobs->ObjectFileLoaded();
}

void TSilabProgrammer::FileSaveBtnClick() {
    job::SaveImageAsBinary(*ctx_);
}

}  // namespace kelvor::ops
