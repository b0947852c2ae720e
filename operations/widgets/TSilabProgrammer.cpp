#include "operations/widgets/TSilabProgrammer.h"
#include "operations/ChannelEvents.h"
#include "operations/widgets/JobControl.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "editions/WindowTexts.h"
#include "job/ChipSetup.h"
#include "job/ImageJob.h"
#include "job/widgets/ChipSettingGroup.h"
#include "job/widgets/HexViewer.h"
#include "job/widgets/ImageViewWidgets.h"
#include "job/widgets/OptionViewWidgets.h"
#include "job/widgets/ProgramSettingGroup.h"
#include "job/widgets/TChipSelectForm.h"
#include "job/widgets/WidgetPlacement.h"
#include "link/ChannelLink.h"
#include "link/Identify.h"
#include "link/SerialPort.h"
#include "operations/Commands.h"
#include "operations/OperationTimer.h"
#include "operations/Startup.h"
#include "operations/widgets/FileFilter.h"
#include "operations/widgets/GaugeBar.h"
#include "operations/widgets/PacedLog.h"
#include "operations/widgets/TAboutForm.h"
#include "operations/widgets/ToolbarIcons.h"
#include "platform/Beep.h"
#include "platform/PortDiscovery.h"
#include "platform/PortWatcher.h"
#include "platform/QtSerialPort.h"

// The resource initialiser lives in the global namespace.
static void InitResources() {
    Q_INIT_RESOURCE(resources);
}

namespace kelvor::ops {

namespace {

QString Q(const char* text) {
    return QString::fromUtf8(text);
}
QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
void Place(QWidget* w, const editions::Rect& r) {
    w->setGeometry(r.left, r.top, r.width, r.height);
}

}  // namespace

TSilabProgrammer::TSilabProgrammer(QWidget* parent)
    : QMainWindow(parent),
      ctx_(std::make_unique<AppContext>()),
      // An untrusted folder of simulated programmers is named in the operator's log.
      discovery_(std::make_unique<platform::PortDiscovery>(platform::PortDiscovery::Options{
          {}, [this](const std::string& line) { AppendLine("> " + line); }})) {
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

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(10);
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, &TSilabProgrammer::Timer1Timer);
    // Timer1 runs only while a tick has something to do (see KeepTimerForWork).

    AboutForm = new TAboutForm(this);

    using Receive = void (TSilabProgrammer::*)(const uint8_t*, size_t);
    using Hangup = void (TSilabProgrammer::*)();
    const Receive receivers[4] = {
        &TSilabProgrammer::Comm1ReceiveData, &TSilabProgrammer::Comm2ReceiveData,
        &TSilabProgrammer::Comm3ReceiveData, &TSilabProgrammer::Comm4ReceiveData};
    const Hangup hangups[4] = {
        &TSilabProgrammer::Comm1RequestHangup, &TSilabProgrammer::Comm2RequestHangup,
        &TSilabProgrammer::Comm3RequestHangup, &TSilabProgrammer::Comm4RequestHangup};
    for (size_t i = 0; i < Comms.size(); ++i) {
        auto* comm = new platform::QtSerialPort(this);
        comm->setObjectName(QStringLiteral("Comm%1").arg(i + 1));
        comm->OnReceive = [this, r = receivers[i]](const uint8_t* bytes, size_t count) {
            (this->*r)(bytes, count);
        };
        comm->OnHangup = [this, h = hangups[i]] { (this->*h)(); };
        Comms[i] = comm;
    }
    imageView_ = std::make_unique<job::ImageViewWidgets>(job::ImageViewWidgets::Controls{
        EditFile, ProductEdit, VerEdit, DateEdit, FileLabel, HexViewer});
    ctx_->ImageUi = imageView_.get();

    optionView_ = std::make_unique<job::OptionViewWidgets>(*GroupBox1, *GroupBoxCfg);
    ctx_->Options = optionView_.get();
    optionView_->BindHandlers(*ctx_);

    Jobs = new JobControl(*this, menuBar()->findChild<QMenu*>(QStringLiteral("File1")), Exit1,
                          PopupMenu2);

    ChipSelectForm = new job::TChipSelectForm(*ctx_, this);
    connect(GroupBox1->DevButton, &QToolButton::clicked, this, &TSilabProgrammer::DevButtonClick);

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
    connect(LoadFile1, &QAction::triggered, this, &TSilabProgrammer::FileOpenBtnClick);
    connect(SpdBtnSave, &QToolButton::clicked, this, &TSilabProgrammer::FileSaveBtnClick);
    connect(SaveFile1, &QAction::triggered, this, &TSilabProgrammer::FileSaveBtnClick);
    connect(BitBtnFresh, &QPushButton::clicked, this, &TSilabProgrammer::BitBtnFreshClick);
    connect(BitBtnFindDev, &QPushButton::clicked, this, &TSilabProgrammer::BitBtnFindDevClick);
    connect(ComboBoxCOM, qOverload<int>(&QComboBox::activated), this,
            &TSilabProgrammer::ComboBoxCOMChange);

    adjustSize();
    setFixedSize(sizeHint());
    qApp->installEventFilter(this);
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
}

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

void TSilabProgrammer::BuildMenus() {
    const auto& t = editions::windowTexts();
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    auto add = [this](QMenu* menu, const char* name, const char* caption, const char* keys) {
        QAction* a = menu->addAction(Q(caption));
        a->setObjectName(QString::fromLatin1(name));
        if (keys) a->setShortcut(QKeySequence(QString::fromLatin1(keys)));
        addAction(a);
        return a;
    };
    QMenu* file = bar->addMenu(Q(t.MenuFile));
    file->setObjectName(QStringLiteral("File1"));
    LoadFile1 = add(file, "LoadFile1", t.MenuLoadFile, "Ctrl+L");
    SaveFile1 = add(file, "SaveFile1", t.MenuSaveFile, "Ctrl+S");
    file->addSeparator();
    Exit1 = add(file, "Exit1", t.MenuExit, "Ctrl+X");
    connect(Exit1, &QAction::triggered, this, &TSilabProgrammer::SpdBtnExitClick);

    MenuCommands = bar->addMenu(Q(t.MenuCommands));
    MenuCommands->setObjectName(QStringLiteral("Commands1"));
    Download1 = add(MenuCommands, "Download1", t.MenuDownload, "Ctrl+D");
    MenuCommands->addSeparator();
    BlankCheck1 = add(MenuCommands, "BlankCheck1", t.MenuBlankCheck, "Ctrl+B");
    EraseChip1 = add(MenuCommands, "EraseChip1", t.MenuEraseChip, "Ctrl+E");
    Programming1 = add(MenuCommands, "Programming1", t.MenuProgramming, "Ctrl+P");
    VeriufyProg1 = add(MenuCommands, "VeriufyProg1", t.MenuVerification, "Ctrl+V");
    MenuCommands->addSeparator();
    AutoProgram1 = add(MenuCommands, "AutoProgram1", t.MenuAutoProgram, "Ctrl+A");
    MenuCommands->addSeparator();
    ReadChipMemory1 = add(MenuCommands, "ReadChipMemory1", t.MenuReadChipMemory, "Ctrl+R");

    QMenu* help = bar->addMenu(Q(t.MenuHelp));
    help->setObjectName(QStringLiteral("Help1"));
    About1 = add(help, "About1", t.MenuAbout, nullptr);
    connect(About1, &QAction::triggered, this, &TSilabProgrammer::About1Click);
}

void TSilabProgrammer::BuildPages(QWidget* central) {
    const auto& t = editions::windowTexts();
    ViewPageCtrl = new QTabWidget(central);
    ViewPageCtrl->setObjectName(QStringLiteral("ViewPageCtrl"));
    ViewPageCtrl->setGeometry(0, 38, 713, 515);
    QFont tabFont = ViewPageCtrl->tabBar()->font();
    tabFont.setBold(true);
    ViewPageCtrl->tabBar()->setFont(tabFont);
    ViewPageCtrl->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { color: blue; }"));

    TabSheetChipSet = new QWidget;
    TabSheetChipSet->setObjectName(QStringLiteral("TabSheetChipSet"));
    TabSheetFlash = new QWidget;
    TabSheetFlash->setObjectName(QStringLiteral("TabSheetFlash"));
    ViewPageCtrl->addTab(TabSheetChipSet, Q(t.PageChipSetting));
    ViewPageCtrl->addTab(TabSheetFlash, Q(t.PageMainFlash));

    EditFile = new QLineEdit(central);
    EditFile->setObjectName(QStringLiteral("EditFile"));
    EditFile->setGeometry(244, 39, 469, 19);
    EditFile->setReadOnly(true);
    EditFile->setFrame(false);
    EditFile->setFocusPolicy(Qt::NoFocus);
    EditFile->setStyleSheet(QStringLiteral("QLineEdit { background: palette(window); }"));
    EditFile->raise();

    GroupBox1 = new job::ChipSettingGroup(TabSheetChipSet);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(0, 0, 361, 177);
    GroupBoxCfg = new job::ProgramSettingGroup(TabSheetChipSet);
    GroupBoxCfg->setObjectName(QStringLiteral("GroupBoxCfg"));
    GroupBoxCfg->setGeometry(0, 184, 361, 241);

    HexViewer = new job::HexViewer(TabSheetFlash);
    HexViewer->setObjectName(QStringLiteral("HexViewer"));
    // The grid fills its page whatever the page's frame leaves of the page control.
    auto* flashLayout = new QVBoxLayout(TabSheetFlash);
    flashLayout->setContentsMargins(0, 0, 0, 0);
    flashLayout->addWidget(HexViewer);

    // Communication group.
    GroupBox2 = new QGroupBox(Q(t.GroupCommunication), TabSheetChipSet);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(0, 432, 361, 54);
    Label9 = new QLabel(Q(t.SelectDevice), GroupBox2);
    Label9->setObjectName(QStringLiteral("Label9"));
    Place(Label9, t.SelectDeviceRect);
    ComboBoxCOM = new QComboBox(GroupBox2);
    ComboBoxCOM->setObjectName(QStringLiteral("ComboBoxCOM"));
    ComboBoxCOM->setEditable(true);
    ComboBoxCOM->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxCOM->lineEdit()->setReadOnly(true);
    ComboBoxCOM->setEditText(Q(t.PortListInitial));
    Place(ComboBoxCOM, t.PortListRect);
    job::FitCaption(Label9, ComboBoxCOM->x());
    // Port names (device paths, simulated programmers' paths) are longer than the field: the
    // drop-down list is as wide as its longest entry, and the hint shows the whole text.
    connect(ComboBoxCOM->model(), &QAbstractItemModel::rowsInserted, this,
            [this] { FitPortListDropDown(); });
    ComboBoxCOM->setToolTip(ComboBoxCOM->currentText());
    BitBtnFresh = new QPushButton(Q(t.FreshList), GroupBox2);
    BitBtnFresh->setObjectName(QStringLiteral("BitBtnFresh"));
    Place(BitBtnFresh, t.FreshListRect);
    BitBtnFindDev = new QPushButton(Q(t.FindDevice), GroupBox2);
    BitBtnFindDev->setObjectName(QStringLiteral("BitBtnFindDev"));
    Place(BitBtnFindDev, t.FindDeviceRect);

    // Right column.
    InfoPanel = new QLabel(Q(t.InfoPanelInitial), TabSheetChipSet);
    InfoPanel->setObjectName(QStringLiteral("InfoPanel"));
    InfoPanel->setGeometry(366, 2, 339, 25);
    InfoPanel->setFrameStyle(QFrame::Box | QFrame::Plain);
    InfoPanel->setAlignment(Qt::AlignCenter);
    QFont panelFont = InfoPanel->font();
    panelFont.setPixelSize(12);
    panelFont.setBold(true);
    InfoPanel->setFont(panelFont);
    InfoPanel->setStyleSheet(QStringLiteral("QLabel { color: red; }"));

    InfoMemo = new QPlainTextEdit(TabSheetChipSet);
    InfoMemo->setObjectName(QStringLiteral("InfoMemo"));
    InfoMemo->setGeometry(366, 32, 339, 313);
    InfoMemo->setReadOnly(true);
    InfoMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont memoFont(QStringLiteral("宋体"));
    memoFont.setPixelSize(12);
    // Log lines need no kerning or ligatures; shaping each new line was most of a log paint.
    memoFont.setStyleStrategy(QFont::PreferNoShaping);
    InfoMemo->setFont(memoFont);
    // Colours by palette rather than a style sheet: the text area then stays opaque, so new
    // lines scroll the shown ones and only they are painted, and nothing beneath is painted.
    QPalette memoColours = InfoMemo->palette();
    memoColours.setColor(QPalette::Base, memoColours.color(QPalette::Window));
    memoColours.setColor(QPalette::Text, Qt::blue);
    InfoMemo->setPalette(memoColours);
    InfoMemo->setContextMenuPolicy(Qt::CustomContextMenu);
    log_ = std::make_unique<PacedLog>(*InfoMemo);
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    ClearInformation1 = PopupMenu2->addAction(Q(t.ClearInformation));
    ClearInformation1->setObjectName(QStringLiteral("ClearInformation1"));
    connect(ClearInformation1, &QAction::triggered, this,
            &TSilabProgrammer::ClearInformation1Click);
    connect(InfoMemo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu2->popup(InfoMemo->mapToGlobal(at)); });

    const int gaugeTops[4] = {370, 399, 428, 458};
    for (int i = 0; i < 4; ++i) {
        auto* g = new GaugeBar(TabSheetChipSet);
        g->setObjectName(QStringLiteral("Gauge%1").arg(i + 1));
        g->setGeometry(366, gaugeTops[i], 339, 25);
        Gauges[static_cast<size_t>(i)] = g;
    }

    // Hidden job texts that travel in the settings block.
    auto hidden = [this](const char* name, const char* text, int maxLength) {
        auto* e = new QLineEdit(Q(text), TabSheetChipSet);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(maxLength);
        e->hide();
        return e;
    };
    ProductEdit = hidden("ProductEdit", t.ProductInitial, 20);
    VerEdit = hidden("VerEdit", t.VersionInitial, 4);
    DateEdit = hidden("DateEdit", t.DateInitial, 20);
    DateEdit->setReadOnly(true);

    FileLabel = new QLabel(central);
    FileLabel->setObjectName(QStringLiteral("FileLabel"));
    FileLabel->move(0, 193);
    QFont labelFont = FileLabel->font();
    labelFont.setPixelSize(13);
    labelFont.setBold(true);
    FileLabel->setFont(labelFont);
    FileLabel->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    // Its place crosses the first page: the text stands on its own face-coloured ground, so
    // that it stays legible over whatever caption lies beneath.
    FileLabel->setAutoFillBackground(true);
}

void TSilabProgrammer::FitPortListDropDown() {
    const QFontMetrics metrics(ComboBoxCOM->view()->font());
    int widest = 0;
    for (int i = 0; i < ComboBoxCOM->count(); ++i) {
        widest = std::max(widest, metrics.horizontalAdvance(ComboBoxCOM->itemText(i)));
    }
    // Room for the item's margins and a scroll bar.
    const int margins = 4 * metrics.averageCharWidth() +
                        ComboBoxCOM->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    ComboBoxCOM->view()->setMinimumWidth(std::max(ComboBoxCOM->width(), widest + margins));
}

void TSilabProgrammer::BuildStatusBar(QWidget* central) {
    const auto& t = editions::windowTexts();
    StatusBar1 = new QWidget(central);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setGeometry(0, 584 - 27, 716, 27);
    const int widths[6] = {140, 140, 100, 100, 100, 120};
    int left = 0;
    for (size_t i = 0; i < 6; ++i) {
        auto* panel = new QLabel(Q(t.StatusPanels[i]), StatusBar1);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        panel->setGeometry(left, 2, widths[i] - 2, 23);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        StatusPanels[i] = panel;
        left += widths[i];
    }
}

// --- InfoLog -----------------------------------------------------------------------------

void TSilabProgrammer::AppendLine(std::string_view line) {
    log_->Append(line);
}

void TSilabProgrammer::Clear() {
    log_->Clear();
}

QString TSilabProgrammer::LogText() const {
    return log_->Text();
}

// --- Dialogs -----------------------------------------------------------------------------

void TSilabProgrammer::Information(std::string_view text) {
    log_->Flush();  // the log behind a box shows what led to it
    QMessageBox::information(this, Q(editions::windowTexts().BoxInformation), Q(text),
                             QMessageBox::Ok);
}

void TSilabProgrammer::Warning(std::string_view text) {
    log_->Flush();
    QMessageBox::warning(this, Q(editions::windowTexts().BoxWarning), Q(text), QMessageBox::Ok);
}

void TSilabProgrammer::Error(std::string_view text) {
    log_->Flush();
    QMessageBox::critical(this, Q(editions::windowTexts().BoxError), Q(text), QMessageBox::Ok);
}

seam::VerifyAnswer TSilabProgrammer::VerifyDifference(std::string_view text) {
    log_->Flush();
    // A differing byte is an error the operator acknowledges, not a question.
    QMessageBox box(QMessageBox::Critical, Q(editions::windowTexts().BoxError), Q(text),
                    QMessageBox::Yes | QMessageBox::Abort, this);
    box.setObjectName(QStringLiteral("VerifyDifferenceBox"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Abort);
    return box.exec() == QMessageBox::Yes ? seam::VerifyAnswer::Yes : seam::VerifyAnswer::Abort;
}

bool TSilabProgrammer::OpenFileName(std::string_view filter, int selected, std::string* path) {
    log_->Flush();
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QStringList filters = ToQtNameFilters(filter);
    dialog.setNameFilters(filters);
    if (selected >= 1 && selected <= filters.size()) dialog.selectNameFilter(filters[selected - 1]);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    *path = dialog.selectedFiles().front().toStdString();
    return true;
}

bool TSilabProgrammer::SaveFileName(std::string_view filter, int selected, std::string* path) {
    log_->Flush();
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QStringList filters = ToQtNameFilters(filter);
    dialog.setNameFilters(filters);
    if (selected >= 1 && selected <= filters.size()) dialog.selectNameFilter(filters[selected - 1]);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    *path = dialog.selectedFiles().front().toStdString();
    return true;
}

// --- PortList ----------------------------------------------------------------------------

void TSilabProgrammer::ClearEntries() {
    const QString text = ComboBoxCOM->currentText();
    ComboBoxCOM->clear();
    ComboBoxCOM->setEditText(text);
}

void TSilabProgrammer::AddEntry(const std::string& name) {
    // The entry shows the short name; the full one, which is what is opened, is its data.
    const QString entry = QString::fromStdString(name);
    const QString text = ComboBoxCOM->currentText();
    int at = 0;
    while (at < ComboBoxCOM->count() && ComboBoxCOM->itemData(at).toString() < entry) ++at;
    ComboBoxCOM->insertItem(at, QString::fromStdString(platform::PortDiscovery::ShortName(name)),
                            entry);
    ComboBoxCOM->setItemData(at, entry, Qt::ToolTipRole);
    ComboBoxCOM->setEditText(text);
}

void TSilabProgrammer::RemoveEntry(const std::string& name) {
    for (size_t i = 0; i < EntryCount(); ++i) {
        if (Entry(i) != name) continue;
        const QString text = ComboBoxCOM->currentText();
        ComboBoxCOM->removeItem(static_cast<int>(i));
        ComboBoxCOM->setEditText(text);
        return;
    }
}

size_t TSilabProgrammer::EntryCount() const {
    return static_cast<size_t>(ComboBoxCOM->count());
}

std::string TSilabProgrammer::Entry(size_t index) const {
    return ComboBoxCOM->itemData(static_cast<int>(index)).toString().toStdString();
}

void TSilabProgrammer::SetText(const std::string& text) {
    portText_ = text;
    ComboBoxCOM->setEditText(QString::fromStdString(platform::PortDiscovery::ShortName(text)));
    ComboBoxCOM->lineEdit()->setCursorPosition(0);
    ComboBoxCOM->setToolTip(QString::fromStdString(text));
}

std::string TSilabProgrammer::Text() const {
    return portText_.empty() ? ComboBoxCOM->currentText().toStdString() : portText_;
}

// --- WindowShell -------------------------------------------------------------------------

void TSilabProgrammer::Beep() {
    platform::DefaultBeep();
}

void TSilabProgrammer::BringChipSettingToFront() {
    ViewPageCtrl->setCurrentWidget(TabSheetChipSet);
}

void TSilabProgrammer::SetInfoPanelCaption(std::string_view text) {
    InfoPanel->setText(Q(text));
}

void TSilabProgrammer::SetCounterPanel(std::string_view text) {
    StatusPanels[5]->setText(Q(text));
}

void TSilabProgrammer::SetTimerEnabled(bool enabled) {
    if (enabled && !Timer1->isActive()) Timer1->start();
    if (!enabled) Timer1->stop();
}

// --- ChipView ----------------------------------------------------------------------------

void TSilabProgrammer::SetMCUNameEditText(std::string_view text) {
    GroupBox1->MCUNameEdit->setText(Q(text));
}

void TSilabProgrammer::ApplyFamilySetup(const job::FamilySetup& setup) {
    SpdBtnErase->setVisible(setup.SpdBtnEraseVisible);
    EraseChip1->setVisible(setup.EraseChip1Visible);
    BlankCheck1->setVisible(setup.BlankCheck1Visible);
    SpdBtnBlankChk->setVisible(setup.SpdBtnBlankChkVisible);
    SpdBtnVerify->setVisible(setup.SpdBtnVerifyVisible);
    VeriufyProg1->setVisible(setup.VeriufyProg1Visible);
    AutoSpdBtn->setVisible(setup.AutoSpdBtnVisible);
    AutoProgram1->setVisible(setup.AutoProgram1Visible);
    AutoSpdBtn->setEnabled(setup.AutoSpdBtnEnabled);
    SpdBtnBlankChk->setEnabled(setup.SpdBtnBlankChkEnabled);
    SpdBtnVerify->setEnabled(setup.SpdBtnVerifyEnabled);
    GroupBox1->ApplyFamilySetup(setup);
    GroupBoxCfg->ApplyFamilySetup(setup);
}

void TSilabProgrammer::SetFlashSizeLabel(std::string_view caption, bool visible) {
    GroupBox1->lbFlashSize->setText(Q(caption));
    GroupBox1->lbFlashSize->setVisible(visible);
}

job::ChipMenuGeometry TSilabProgrammer::MenuGeometry() const {
    // The window's outer edges, as the menu position is worked out from them.
    const QPoint origin = frameGeometry().topLeft();
    return job::ChipMenuGeometry{origin.x(), origin.y(), GroupBox1->DevButton->x(),
                                 GroupBox1->DevButton->width(), ViewPageCtrl->y()};
}

void TSilabProgrammer::ShowChipSelect(job::ChipMenuPoint menuAt) {
    ChipSelectForm->SetMenuPosition(menuAt.X, menuAt.Y);
    ChipSelectForm->exec();
}

// --- Handlers ----------------------------------------------------------------------------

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

bool TSilabProgrammer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        // Key preview: the window sees the key once, on its way to the focused control.
        auto* widget = qobject_cast<QWidget*>(watched);
        const QWidget* focus = QApplication::focusWidget();
        if (widget != nullptr && widget->window() == this &&
            (widget == focus || (!focus && widget == this))) {
            FormKeyPress(static_cast<QKeyEvent*>(event)->key());
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TSilabProgrammer::FormKeyPress(int key) {
    if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    // A family without Auto hides its button but leaves it enabled: the key must not reach it.
    if (!AutoSpdBtn->isEnabled() || !AutoSpdBtn->isVisible()) return false;
    AutoSpdBtn->click();
    return true;
}

void TSilabProgrammer::SpdBtnExitClick() {
    FormClose();
    close();
}

void TSilabProgrammer::FormClose() {
    for (auto* comm : Comms) {
        if (comm->IsOpen()) comm->Close();
    }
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
    // Each channel has its own serial component and gauge; Find Device fills them in order.
    const ChannelBinding bindings[] = {{1, Comms[0], &Gauges[0]->Model()},
                                       {2, Comms[1], &Gauges[1]->Model()},
                                       {3, Comms[2], &Gauges[2]->Model()},
                                       {4, Comms[3], &Gauges[3]->Model()}};
    RunStartup(*ctx_, bindings, std::size(bindings), *discovery_);
    KeepTimerForWork();
    if (watcher_ == nullptr) {
        watcher_ = new platform::PortWatcher(this);
        connect(watcher_, &platform::PortWatcher::PortsChanged, this,
                &TSilabProgrammer::PortsChanged);
    }
}

void TSilabProgrammer::Timer1Timer() {
    OperationTimerTick(*ctx_);
    KeepTimerForWork();
}

void TSilabProgrammer::KeepTimerForWork() {
    if (TickHasWork(*ctx_)) {
        if (!Timer1->isActive()) Timer1->start();
    } else {
        Timer1->stop();
    }
}

void TSilabProgrammer::DevButtonClick() {
    job::DevButtonClick(*ctx_);
}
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

void TSilabProgrammer::BitBtnFreshClick() {
    ops::BitBtnFreshClick(*ctx_, *discovery_);
    KeepTimerForWork();
}

void TSilabProgrammer::BitBtnFindDevClick() {
    link::FindDevices(*ctx_);
    KeepTimerForWork();
}

void TSilabProgrammer::ComboBoxCOMChange(int index) {
    ops::ComboBoxCOMChange(*ctx_, index);
    if (index >= 0 && static_cast<size_t>(index) < EntryCount())
        SetText(Entry(static_cast<size_t>(index)));
}

void TSilabProgrammer::PortsChanged() {
    ops::RefreshProgrammerPorts(*ctx_, *discovery_);
}

void TSilabProgrammer::Comm1ReceiveData(const uint8_t* bytes, size_t count) {
    ops::ReceiveData(*ctx_, 1, bytes, count);
    KeepTimerForWork();
}
void TSilabProgrammer::Comm2ReceiveData(const uint8_t* bytes, size_t count) {
    ops::ReceiveData(*ctx_, 2, bytes, count);
    KeepTimerForWork();
}
void TSilabProgrammer::Comm3ReceiveData(const uint8_t* bytes, size_t count) {
    ops::ReceiveData(*ctx_, 3, bytes, count);
    KeepTimerForWork();
}
void TSilabProgrammer::Comm4ReceiveData(const uint8_t* bytes, size_t count) {
    ops::ReceiveData(*ctx_, 4, bytes, count);
    KeepTimerForWork();
}
void TSilabProgrammer::Comm1RequestHangup() {
    ops::RequestHangup(*ctx_, 1);
}
void TSilabProgrammer::Comm2RequestHangup() {
    ops::RequestHangup(*ctx_, 2);
}
void TSilabProgrammer::Comm3RequestHangup() {
    ops::RequestHangup(*ctx_, 3);
}
void TSilabProgrammer::Comm4RequestHangup() {
    ops::RequestHangup(*ctx_, 4);
}

}  // namespace kelvor::ops
