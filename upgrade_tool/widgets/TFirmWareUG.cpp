#include "upgrade_tool/widgets/TFirmWareUG.h"

#include <QAction>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFontMetricsF>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <cmath>

#include "platform/Beep.h"
#include "upgrade_tool/UpgradeGuard.h"
#include "upgrade_tool/UpgradeTexts.h"
#include "upgrade_tool/widgets/TAboutForm.h"
#include "upgrade_tool/widgets/TProgressForm.h"

namespace kelvor::upgrade {

namespace {

constexpr int kClientWidth = 702;
constexpr int kClientHeight = 173;
constexpr int kSearchTickMs = 20;

QString Text(const char* text) {
    return QString::fromUtf8(text);
}

// Characters a terminal gives two columns: CJK ideographs, kana, hangul, full-width forms.
bool IsWideCharacter(char16_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6);
}

void BlockingSleep(unsigned milliseconds) {
    QThread::msleep(milliseconds);
}

}  // namespace

TFirmWareUG::TFirmWareUG(platform::UsbSerialDevices& devices, const QString& releasePath,
                         const QString& marksPath, QWidget* parent)
    : QMainWindow(parent),
      link_(devices),
      protocol_(link_, BlockingSleep),
      search_(protocol_),
      run_(protocol_),
      release_(std::make_unique<ReleaseSet>()),
      marks_(marksPath) {
    const UpgradeTexts& t = upgradeTexts();
    setObjectName("FirmWareUG");
    setWindowTitle(Text(t.designedCaption));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    BuildWidgets();
    BuildMenus();
    setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());

    LoadRelease(releasePath);

    ProgressForm = new TProgressForm(run_, this);
    AboutForm = new TAboutForm(this);
}

TFirmWareUG::~TFirmWareUG() {
    link_.CloseDevice();
}

void TFirmWareUG::LoadRelease(const QString& releasePath) {
    const UpgradeTexts& t = upgradeTexts();
    releasePath_ = QDir::cleanPath(releasePath).toStdString();
    const QByteArray path = releasePath.toLocal8Bit();
    releaseStatus_ = LoadReleaseSet(path.constData(), release_.get());
    switch (releaseStatus_) {
        case ReleaseSetStatus::Ok: {
            protocol_.SetReleaseSet(release_.get());
            const bool demo = release_->kind == ReleaseKind::Demo;
            releaseMessage_ =
                FormatTexts(t.releaseInUseFormat,
                            {releasePath_, demo ? t.releaseKindDemo : t.releaseKindProduction,
                             VersionText(release_->version)});
            break;
        }
        case ReleaseSetStatus::Missing:
            releaseMessage_ = FormatText(t.releaseMissingFormat, releasePath_);
            break;
        case ReleaseSetStatus::BadSignature:
        case ReleaseSetStatus::WrongKey:
            releaseMessage_ = FormatText(t.releaseUnsignedFormat, releasePath_);
            break;
        default:
            releaseMessage_ = FormatText(t.releaseDamagedFormat, releasePath_);
            break;
    }
}

void TFirmWareUG::BuildWidgets() {
    const UpgradeTexts& t = upgradeTexts();
    auto* client = new QWidget(this);
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);

    auto* top = new QFrame(client);
    top->setObjectName("TopPanel");
    top->setFrameShape(QFrame::StyledPanel);
    top->setGeometry(0, 0, kClientWidth, 38);
    auto makeSpeedButton = [top](const char* name, const char* text, const char* hint, int x,
                                 int width) {
        auto* button = new QToolButton(top);
        button->setObjectName(name);
        button->setText(Text(text));
        button->setToolTip(Text(hint));
        button->setAutoRaise(true);
        button->setGeometry(x, 4, width, 30);
        return button;
    };
    SpdBtnExit = makeSpeedButton("SpdBtnExit", t.exitButton, t.exitHint, 4, 60);
    SpdBtnDownLoad = makeSpeedButton("SpdBtnDownLoad", t.downloadButton, t.downloadHint, 66, 80);
    SpdBtnVerify = makeSpeedButton("SpdBtnVerify", t.verifyButton, t.verifyHint, 148, 60);
    SpdBtnDownLoad->setEnabled(false);
    SpdBtnVerify->setEnabled(false);

    DevLabel = new QLabel(Text(t.devLabelInitial), top);
    DevLabel->setObjectName("DevLabel");
    DevLabel->setFrameShape(QFrame::Panel);
    DevLabel->setFrameShadow(QFrame::Sunken);
    DevLabel->setGeometry(214, 4, kClientWidth - 218, 30);
    DevLabel->setStyleSheet("color: red; font-weight: bold;");

    GroupBox1 = new QGroupBox(Text(t.deviceGroup), client);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(4, 42, 250, 127);
    Label9 = new QLabel(Text(t.deviceLabel), GroupBox1);
    Label9->setObjectName("Label9");
    Label9->setGeometry(10, 22, 230, 18);
    ComboBoxCOM = new QComboBox(GroupBox1);
    ComboBoxCOM->setObjectName("ComboBoxCOM");
    ComboBoxCOM->setEditable(true);
    ComboBoxCOM->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxCOM->setEditText(Text(t.comboInitial));
    ComboBoxCOM->setGeometry(10, 42, 230, 24);
    BitBtnFresh = new QPushButton(Text(t.refreshButton), GroupBox1);
    BitBtnFresh->setObjectName("BitBtnFresh");
    BitBtnFresh->setGeometry(10, 80, 110, 32);
    BitBtnFind = new QPushButton(Text(t.findButton), GroupBox1);
    BitBtnFind->setObjectName("BitBtnFind");
    BitBtnFind->setGeometry(130, 80, 110, 32);

    InfoMemo = new QPlainTextEdit(client);
    InfoMemo->setObjectName("InfoMemo");
    InfoMemo->setReadOnly(true);
    InfoMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    InfoMemo->setGeometry(258, 42, kClientWidth - 262, 127);
    QFont font;
    QStringList families;
    for (const char* family : t.infoFontFamilies) families << Text(family);
    font.setFamilies(families);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(12);
    InfoMemo->setFont(font);
    // A monospaced CJK face whose Latin columns are not half its CJK width (WenQuanYi Micro
    // Hei Mono's are 0.6 of it) would still leave the banner ragged: measure and even out.
    const QFontMetricsF metrics(InfoMemo->font());
    const qreal column = metrics.horizontalAdvance(QChar(u'0'));
    const qreal wide = metrics.horizontalAdvance(QChar(u'\u66F4'));
    wideGlyphPadding_ = std::abs(2 * column - wide) < 0.05 ? 0.0 : 2 * column - wide;
    QPalette palette = InfoMemo->palette();
    palette.setColor(QPalette::Text, Qt::blue);
    InfoMemo->setPalette(palette);
    InfoMemo->setContextMenuPolicy(Qt::CustomContextMenu);
    ClearInfo1 = new QAction(Text(t.clearInfo), this);
    ClearInfo1->setObjectName("ClearInfo1");

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(kSearchTickMs);

    connect(SpdBtnExit, &QToolButton::clicked, this, &TFirmWareUG::SpdBtnExitClick);
    connect(SpdBtnDownLoad, &QToolButton::clicked, this, &TFirmWareUG::SpdBtnDownLoadClick);
    connect(SpdBtnVerify, &QToolButton::clicked, this, &TFirmWareUG::SpdBtnVerifyClick);
    connect(BitBtnFresh, &QPushButton::clicked, this, &TFirmWareUG::BitBtnFreshClick);
    connect(BitBtnFind, &QPushButton::clicked, this, &TFirmWareUG::BitBtnFindClick);
    connect(ComboBoxCOM, &QComboBox::activated, this, &TFirmWareUG::ComboBoxCOMChange);
    connect(Timer1, &QTimer::timeout, this, &TFirmWareUG::Timer1Timer);
    connect(ClearInfo1, &QAction::triggered, this, &TFirmWareUG::ClearInfo1Click);
    connect(InfoMemo, &QPlainTextEdit::customContextMenuRequested, this,
            &TFirmWareUG::InfoMemoContextMenu);
}

void TFirmWareUG::BuildMenus() {
    const UpgradeTexts& t = upgradeTexts();
    QMenu* file = menuBar()->addMenu(Text(t.menuFile));
    QAction* exit = file->addAction(Text(t.menuExit));
    exit->setObjectName("Exit1");
    connect(exit, &QAction::triggered, this, &TFirmWareUG::SpdBtnExitClick);

    QMenu* execute = menuBar()->addMenu(Text(t.menuExecute));
    QAction* upgrade = execute->addAction(Text(t.menuUpgrade));
    upgrade->setObjectName("Upgrade1");
    connect(upgrade, &QAction::triggered, this, &TFirmWareUG::SpdBtnDownLoadClick);
    // An operator choosing Verification expects a verification.
    QAction* verification = execute->addAction(Text(t.menuVerification));
    verification->setObjectName("Verification1");
    connect(verification, &QAction::triggered, this, &TFirmWareUG::SpdBtnVerifyClick);

    QMenu* help = menuBar()->addMenu(Text(t.menuHelp));
    QAction* about = help->addAction(Text(t.menuAbout));
    about->setObjectName("About1");
    connect(about, &QAction::triggered, this, &TFirmWareUG::About1Click);
}

void TFirmWareUG::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
        FormShow();
    }
    setWindowTitle(Text(upgradeTexts().caption));
}

void TFirmWareUG::FormShow() {
    const UpgradeTexts& t = upgradeTexts();
    deviceFound_ = false;
    const UpgradeResult opened = link_.RefreshAndOpenFirst();
    FillDeviceList();
    if (opened == kUpgradeOk) Timer1->start();

    for (const char* line : t.bannerHead) AppendInfo(line);
    const Identification& id = protocol_.Id();
    AppendInfo(FormatUpperHex(t.bannerSum1Format, id.expectedSum1));
    AppendInfo(FormatUpperHex(t.bannerSum2Format, id.expectedSum2));
    AppendInfo(t.bannerRule);
    AppendInfo(releaseMessage_);
}

void TFirmWareUG::FillDeviceList() {
    const QSignalBlocker block(ComboBoxCOM);
    ComboBoxCOM->clear();
    for (size_t i = 0; i < link_.DeviceCount(); ++i) {
        ComboBoxCOM->addItem(QString::fromLatin1(link_.DeviceSerial(i)));
    }
    for (int i = 0; i < ComboBoxCOM->count(); ++i) ShowMark(i);
    if (link_.DeviceCount() > 0) {
        ComboBoxCOM->setCurrentIndex(0);
        ComboBoxCOM->setEditText(QString::fromLatin1(link_.DeviceSerial(0)));
    } else {
        ComboBoxCOM->setEditText(Text(upgradeTexts().noUsbDevice));
    }
}

void TFirmWareUG::AppendInfo(const std::string& line) {
    InfoMemo->appendPlainText(QString::fromStdString(line));
    if (wideGlyphPadding_ == 0.0) return;
    // Wide characters get the spacing that makes each exactly two columns.
    const QTextBlock block = InfoMemo->document()->lastBlock();
    const QString text = block.text();
    QTextCharFormat format;
    format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    format.setFontLetterSpacing(wideGlyphPadding_);
    QTextCursor cursor(block);
    for (int i = 0; i < text.size(); ++i) {
        if (!IsWideCharacter(text[i].unicode())) continue;
        cursor.setPosition(block.position() + i);
        cursor.setPosition(block.position() + i + 1, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
}

void TFirmWareUG::SetRunButtons(bool enabled) {
    SpdBtnDownLoad->setEnabled(enabled);
    SpdBtnVerify->setEnabled(enabled);
}

void TFirmWareUG::ShowMark(int index) {
    const QString serial = ComboBoxCOM->itemText(index);
    const bool marked = marks_.Has(serial);
    ComboBoxCOM->setItemData(index, marked ? QVariant(QColor(Qt::red)) : QVariant(),
                             Qt::ForegroundRole);
    ComboBoxCOM->setItemData(
        index,
        marked ? QVariant(Text(
                     FormatText(upgradeTexts().needsUpgradeFormat, serial.toStdString()).c_str()))
               : QVariant(),
        Qt::ToolTipRole);
}

void TFirmWareUG::closeEvent(QCloseEvent* event) {
    // A run going would leave the firmware incomplete: ask, and close once it has ended
    // and its outcome has been shown.
    if (ProgressForm->Running()) {
        event->ignore();
        if (ProgressForm->AskToStop()) closeAfterRun_ = true;
        return;
    }
    Timer1->stop();
    link_.CloseDevice();
    QMainWindow::closeEvent(event);
}

void TFirmWareUG::SpdBtnExitClick() {
    link_.CloseDevice();
    close();
}

void TFirmWareUG::SpdBtnDownLoadClick() {
    RunOperation(RunKind::Program);
}

void TFirmWareUG::SpdBtnVerifyClick() {
    RunOperation(RunKind::Verify);
}

void TFirmWareUG::RunOperation(RunKind kind) {
    if (ProgressForm->Running()) return;
    if (releaseStatus_ != ReleaseSetStatus::Ok) {
        ShowBox(false, QString::fromStdString(releaseMessage_));
        AppendInfo(releaseMessage_);
        return;
    }
    if (!deviceFound_) {
        ShowResult(kUpgradeSetupRefused);
        return;
    }
    // A search still running would share the link with the run.
    Timer1->stop();
    if (kind == RunKind::Program && !MayProgram()) return;
    const UpgradeResult status = ProgressForm->Execute(kind);
    if (kind == RunKind::Program) {
        FinishUpgrade(status);
    } else if (run_.Aborted()) {
        ShowBox(false, Text(upgradeTexts().runStopped));
        AppendInfo(upgradeTexts().runStopped);
    } else {
        ShowResult(status);
    }
    if (closeAfterRun_) {
        closeAfterRun_ = false;
        close();
    }
}

bool TFirmWareUG::MayProgram() {
    const UpgradeTexts& t = upgradeTexts();
    const Identification& id = protocol_.Id();
    switch (CheckUpgradeGate(*release_, link_.IsSimulated(), id)) {
        case UpgradeGate::Go:
            return true;
        case UpgradeGate::DemoOnRealDevice: {
            const std::string message = FormatText(t.demoOnRealDeviceFormat, releasePath_);
            ShowBox(false, QString::fromStdString(message));
            AppendInfo(message);
            return false;
        }
        case UpgradeGate::OlderThanDevice: {
            const std::string question =
                FormatTexts(t.rollbackQuestionFormat,
                            {VersionText(id.reportedVersion), VersionText(release_->version)});
            QMessageBox box(QMessageBox::Warning, Text(t.boxTitle),
                            QString::fromStdString(question), QMessageBox::Yes | QMessageBox::No,
                            this);
            box.setDefaultButton(QMessageBox::No);
            if (box.exec() == QMessageBox::Yes) return true;
            AppendInfo(t.rollbackDeclined);
            return false;
        }
    }
    return false;
}

void TFirmWareUG::FinishUpgrade(UpgradeResult status) {
    const UpgradeTexts& t = upgradeTexts();
    if (run_.Interrupted()) {
        if (run_.Aborted()) {
            ShowBox(false, Text(t.runStopped));
            AppendInfo(t.runStopped);
        } else {
            ShowResult(status);
        }
        ReportIncomplete();
        return;
    }
    if (status != kUpgradeOk) {
        ShowResult(status);
        return;
    }
    // Success is what the verify says, not what the last block's reply said.
    AppendInfo(t.upgradeVerifying);
    const UpgradeResult verified = ProgressForm->Execute(RunKind::Verify);
    if (run_.Aborted()) {
        ShowBox(false, Text(t.runStopped));
        AppendInfo(t.runStopped);
        ReportIncomplete();
        return;
    }
    ShowResult(verified);
    if (verified == kUpgradeOk) {
        marks_.Set(QString::fromLatin1(link_.Serial()), false);
        for (int i = 0; i < ComboBoxCOM->count(); ++i) ShowMark(i);
    } else {
        ReportIncomplete();
    }
}

void TFirmWareUG::ReportIncomplete() {
    const UpgradeTexts& t = upgradeTexts();
    marks_.Set(QString::fromLatin1(link_.Serial()), true);
    for (int i = 0; i < ComboBoxCOM->count(); ++i) ShowMark(i);
    AppendInfo(t.firmwareIncomplete);
    ShowBox(false, Text(t.firmwareIncomplete));
}

void TFirmWareUG::ShowResult(UpgradeResult code) {
    const char* text = ResultText(code);
    if (code == kUpgradeOk) platform::DefaultBeep();
    ShowBox(code == kUpgradeOk, Text(text));
    AppendInfo(text);
}

void TFirmWareUG::ShowBox(bool success, const QString& text) {
    QMessageBox box(success ? QMessageBox::Information : QMessageBox::Critical,
                    Text(upgradeTexts().boxTitle), text, QMessageBox::Ok, this);
    box.exec();
}

void TFirmWareUG::BitBtnFreshClick() {
    // Refresh ends in no search: a search left running could re-enable the buttons.
    Timer1->stop();
    SetRunButtons(false);
    deviceFound_ = false;
    ComboBoxCOM->clear();
    link_.RefreshAndOpenFirst();
    FillDeviceList();
}

void TFirmWareUG::BitBtnFindClick() {
    // The selected item's text, or what the operator typed.
    const std::string serial = ComboBoxCOM->currentText().toStdString();
    if (link_.OpenDevice(serial) != kUpgradeOk) {
        AppendInfo(upgradeTexts().portError);
        return;
    }
    search_.Restart();
    Timer1->start();
}

void TFirmWareUG::ComboBoxCOMChange(int index) {
    if (index < 0) return;
    link_.SetSerial(ComboBoxCOM->itemText(index).toStdString());
}

void TFirmWareUG::Timer1Timer() {
    const UpgradeTexts& t = upgradeTexts();
    const SearchStep step = search_.Tick();
    if (step.event == SearchEvent::Found) {
        Timer1->stop();
        DevLabel->setText(QString::fromLatin1(DeviceLabelText(protocol_.Id()).c_str()));
        SetRunButtons(true);
        deviceFound_ = true;
        if (marks_.Has(QString::fromLatin1(link_.Serial()))) {
            AppendInfo(FormatText(t.needsUpgradeFormat, link_.Serial()));
        }
    } else if (step.event == SearchEvent::Mismatch) {
        Timer1->stop();
        DevLabel->setText(Text(t.deviceMismatch));
    }
    if (step.exhausted) {
        AppendInfo(t.deviceNotFound);
        Timer1->stop();
        deviceFound_ = false;
    }
}

void TFirmWareUG::About1Click() {
    AboutForm->exec();
}

void TFirmWareUG::ClearInfo1Click() {
    InfoMemo->clear();
}

void TFirmWareUG::InfoMemoContextMenu(const QPoint& at) {
    QMenu menu(InfoMemo);
    menu.addAction(ClearInfo1);
    menu.exec(InfoMemo->mapToGlobal(at));
}

}  // namespace kelvor::upgrade
