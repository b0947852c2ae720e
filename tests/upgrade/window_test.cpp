#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/UsbSerialDevices.h"
#include "tests/upgrade/FakeUsbDevices.h"
#include "upgrade_tool/UpgradeLink.h"
#include "upgrade_tool/UpgradeTexts.h"
#include "upgrade_tool/widgets/TFirmWareUG.h"

namespace kelvor::upgrade {
namespace {

const QString kDemoRelease = QStringLiteral(KELVOR_SOURCE_DIR "/releases/demo.krs");

QString Utf(const char* text) {
    return QString::fromUtf8(text);
}

QString Utf(const std::string& text) {
    return QString::fromStdString(text);
}

// The line that names the set in use.
QString InUse(const QString& path, const char* kind, const char* version) {
    return Utf(FormatTexts(upgradeTexts().releaseInUseFormat,
                           {QDir::cleanPath(path).toStdString(), kind, version}));
}

bool WaitUntil(const std::function<bool()>& done, int limitMs = 15000) {
    for (int waited = 0; waited < limitMs; waited += 10) {
        if (done()) return true;
        QTest::qWait(10);
    }
    return done();
}

// One simulated upgrade device in its own process, announced in the test's runtime folder.
class SimulatedDevice {
  public:
    SimulatedDevice(const QString& runtimeDir, const QString& serial, QStringList extra)
        : logPath_(runtimeDir + "/" + serial + ".log") {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtimeDir);
        process_.setProcessEnvironment(env);
        QStringList args = {"--upgrade",  "--serial", serial,  "--release",
                            kDemoRelease, "--log",    logPath_};
        args += extra;
        process_.start(QStringLiteral(KELVOR_SIM_PATH), args);
        ready_ = process_.waitForStarted(10000);
        QByteArray out;
        while (ready_ && !out.contains('\n') && process_.waitForReadyRead(10000)) {
            out += process_.readAllStandardOutput();
        }
        ready_ = ready_ && out.startsWith("READY");
    }
    ~SimulatedDevice() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
    }
    [[nodiscard]] bool Ready() const { return ready_; }
    [[nodiscard]] QStringList Log() const {
        QFile file(logPath_);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    [[nodiscard]] int Count(const QString& prefix) const {
        int n = 0;
        for (const QString& line : Log()) n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }

  private:
    QString logPath_;
    QProcess process_;
    bool ready_ = false;
};

struct SeenBox {
    QString text;
    QMessageBox::Icon icon;
};

// Answers every modal box that comes up (also inside the progress dialog's loop) and keeps
// what it saw: Ok where a box has it, otherwise `answer`. With stopWhen set, it closes
// `stopTarget` (the progress dialog when null) once, as soon as stopWhen() holds while a
// run is going.
class ModalWatcher : public QObject {
  public:
    ModalWatcher() {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
        timer_.start();
    }
    std::vector<SeenBox> boxes;
    QStringList dialogTitles;
    QStringList dialogLabels;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    std::function<bool()> stopWhen;
    QWidget* stopTarget = nullptr;

  private:
    void Look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes.push_back({box->text(), box->icon()});
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            (ok != nullptr ? ok : box->button(answer))->click();
        } else if (modal->objectName() == "AboutForm") {
            dialogTitles << modal->windowTitle();
            modal->findChild<QPushButton*>("OKButton")->click();
        } else if (modal->objectName() == "ProgressForm") {
            if (!dialogTitles.contains(modal->windowTitle())) {
                dialogTitles << modal->windowTitle();
                dialogLabels << modal->findChild<QLabel*>("Label1")->text();
            }
            if (stopWhen && !stopped_ && stopWhen()) {
                stopped_ = true;
                QWidget* target = stopTarget != nullptr ? stopTarget : modal;
                // Outside this slot, so that the question's own loop lets this timer run.
                QTimer::singleShot(0, target, [target] { target->close(); });
            }
        }
    }
    QTimer timer_;
    bool stopped_ = false;
};

QStringList Texts(const std::vector<SeenBox>& boxes) {
    QStringList out;
    for (const SeenBox& b : boxes) out << b.text;
    return out;
}

class UpgradeWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        runtime = dir.path();
        platform::UsbSerialOptions options;
        options.listHardware = false;  // only the devices of this test
        options.simulatedFolder = (runtime + "/kelvor840gpx/upgrade").toStdString();
        devices = platform::CreateUsbSerialDevices(options);
    }
    void TearDown() override { window.reset(); }

    std::unique_ptr<SimulatedDevice> Device(const QString& serial, QStringList extra = {}) {
        auto device = std::make_unique<SimulatedDevice>(runtime, serial, extra);
        EXPECT_TRUE(device->Ready()) << serial.toStdString();
        return device;
    }

    void Open(const QString& release = kDemoRelease) { OpenOn(*devices, release); }
    void OpenOn(platform::UsbSerialDevices& on, const QString& release = kDemoRelease) {
        window = std::make_unique<TFirmWareUG>(on, release, runtime + "/marks.ini");
        window->show();
    }

    template <typename T>
    T* Child(const char* name) const {
        T* child = window->findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QStringList Memo() const {
        return Child<QPlainTextEdit>("InfoMemo")->toPlainText().split('\n');
    }
    bool ButtonsEnabled() const {
        return Child<QToolButton>("SpdBtnDownLoad")->isEnabled() &&
               Child<QToolButton>("SpdBtnVerify")->isEnabled();
    }
    bool ButtonsDisabled() const {
        return !Child<QToolButton>("SpdBtnDownLoad")->isEnabled() &&
               !Child<QToolButton>("SpdBtnVerify")->isEnabled();
    }
    bool Searching() const { return Child<QTimer>("Timer1")->isActive(); }
    QString DevLabel() const { return Child<QLabel>("DevLabel")->text(); }
    bool MemoHas(const char* text) const { return Memo().contains(Utf(text)); }

    QTemporaryDir dir;
    QString runtime;
    std::unique_ptr<platform::UsbSerialDevices> devices;
    std::unique_ptr<TFirmWareUG> window;
};

TEST_F(UpgradeWindow, StartUpWithoutDevice) {
    Open();
    const UpgradeTexts& t = upgradeTexts();
    EXPECT_EQ(window->windowTitle(), Utf(t.caption));
    EXPECT_EQ(Child<QComboBox>("ComboBoxCOM")->currentText(), Utf(t.noUsbDevice));
    EXPECT_TRUE(ButtonsDisabled());
    EXPECT_FALSE(Searching());
    const QStringList expected = {
        Utf(" *        Add SiM3Uxx ARM Chip Support         *"),
        Utf(" *---------------------------------------------*"),
        Utf(" *  Kelvor840GPX Firmware Upgrade, 2019-04-10  *"),
        Utf(" * Modify Compatible for different Version and *"),
        Utf(" *  Modify Si4010 when More Nbf large than 8K  *"),
        Utf(" *                                             *"),
        Utf(" *         更新区 CheckSum 1 = 0x0000          *"),
        Utf(" *         更新区 CheckSum 2 = 0x0000          *"),
        Utf(" *---------------------------------------------*"),
        InUse(kDemoRelease, t.releaseKindDemo, "1.0.0"),
    };
    EXPECT_EQ(Memo(), expected);

    // Both menu entries refuse without a device; Verification runs the Verify action.
    for (const char* action : {"Upgrade1", "Verification1"}) {
        ModalWatcher watcher;
        Child<QAction>(action)->trigger();
        ASSERT_EQ(watcher.boxes.size(), 1u) << action;
        EXPECT_EQ(watcher.boxes[0].text, Utf("初始化串口错误！")) << action;
        EXPECT_EQ(watcher.boxes[0].icon, QMessageBox::Critical) << action;
        EXPECT_EQ(Memo().last(), Utf("初始化串口错误！")) << action;
    }
}

// A ragged banner means a proportional face or CJK characters not two Latin ones wide.
TEST_F(UpgradeWindow, BannerLinesUpInTheLogFont) {
    Open();
    auto* memo = Child<QPlainTextEdit>("InfoMemo");
    EXPECT_EQ(memo->font().pixelSize(), 12);
    const QFontInfo info(memo->font());
    const QStringList preferred = {"WenQuanYi Micro Hei Mono", "Noto Sans Mono CJK SC",
                                   "DejaVu Sans Mono"};
    EXPECT_TRUE(preferred.contains(info.family())) << info.family().toStdString();
    // The laid-out width of each banner line, with the formats the log gave its characters.
    QTextBlock block = memo->document()->firstBlock();
    std::vector<qreal> widths;
    for (int i = 0; i < 9 && block.isValid(); ++i, block = block.next()) {
        ASSERT_NE(block.layout(), nullptr);
        ASSERT_GE(block.layout()->lineCount(), 1);
        widths.push_back(block.layout()->lineAt(0).naturalTextWidth());
    }
    ASSERT_EQ(widths.size(), 9u);
    for (size_t i = 0; i < widths.size(); ++i) {
        EXPECT_NEAR(widths[i], widths[0], 0.5) << "banner line " << i;
    }
    const QFontMetricsF metrics(memo->font());
    EXPECT_NEAR(widths[0], 48 * metrics.horizontalAdvance(QChar(u'*')), 1.0);
}

TEST_F(UpgradeWindow, SearchFindsTheDeviceThenUpgradeAndVerifySucceed) {
    auto device = Device("KV840A01");
    Open();
    ASSERT_TRUE(WaitUntil([&] { return ButtonsEnabled(); }));
    EXPECT_EQ(DevLabel(), QString("KNV3: Kelvor840GPX USB Programmer"));
    EXPECT_EQ(Child<QComboBox>("ComboBoxCOM")->currentText(), QString("KV840A01"));
    EXPECT_FALSE(Searching());

    {
        ModalWatcher watcher;
        Child<QToolButton>("SpdBtnDownLoad")->click();
        ASSERT_EQ(watcher.boxes.size(), 1u);
        EXPECT_EQ(watcher.boxes[0].text, Utf("操作成功！"));
        EXPECT_EQ(watcher.boxes[0].icon, QMessageBox::Information);
        EXPECT_EQ(Memo().last(), Utf("操作成功！"));
        // The upgrade is verified at once; its success is the verify's.
        EXPECT_EQ(Memo()[Memo().size() - 2], Utf(upgradeTexts().upgradeVerifying));
        EXPECT_EQ(watcher.dialogTitles,
                  (QStringList{"Firmware Program Dialog", "Firmware Verification Dialog"}));
        EXPECT_EQ(watcher.dialogLabels,
                  (QStringList{"Programming the Block...", "Verify the Program Block..."}));
        EXPECT_EQ(device->Count("VERIFY address=0x47FF status=0"), 1);
        const QStringList log = device->Log();
        ASSERT_FALSE(log.isEmpty());
        EXPECT_TRUE(log.last().startsWith("VERIFY"));  // after the last block
    }
    auto* bar = window->findChild<QProgressBar*>("ProgressBar");
    ASSERT_NE(bar, nullptr);
    // The bar last showed the verify that followed, full.
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 100);

    QStringList programmed;
    for (const QString& line : device->Log()) {
        if (line.startsWith("PROGRAM")) programmed << line;
    }
    QStringList expected;
    for (int i = 0; i < 10; ++i) {
        expected << QString("PROGRAM address=0x%1 index=%2 count=10 status=0")
                        .arg(QString::number(0x2000 + 0x400 * i, 16).toUpper())
                        .arg(i);
    }
    EXPECT_EQ(programmed, expected);
    EXPECT_EQ(device->Count("FRAMING") + device->Count("JUNK"), 0);

    ModalWatcher verify;
    Child<QToolButton>("SpdBtnVerify")->click();
    ASSERT_EQ(verify.boxes.size(), 1u);
    EXPECT_EQ(verify.boxes[0].text, Utf("操作成功！"));
    EXPECT_EQ(verify.dialogTitles, QStringList{"Firmware Verification Dialog"});
    EXPECT_EQ(device->Count("VERIFY address=0x47FF status=0"), 2);
}

struct RunFault {
    const char* name;
    QStringList options;
    const char* button;
    QStringList boxes;
    int programmed;
    bool marked;  // the device entry needs an upgrade afterwards
};

TEST_F(UpgradeWindow, RunsThatFail) {
    const UpgradeTexts& t = upgradeTexts();
    const QString incomplete = Utf(t.firmwareIncomplete);
    const std::vector<RunFault> faults = {
        {"verify of a region never programmed",
         {},
         "SpdBtnVerify",
         {Utf("总数据校验和不一致！")},
         0,
         false},
        {"status 73 on block 4: a hundred polls, then time-out, firmware incomplete",
         {"--status-on-block", "4:73"},
         "SpdBtnDownLoad",
         {Utf("串口接收超时！"), incomplete},
         5,
         true},
        {"every block taken, the verify after the upgrade fails",
         {"--verify-status", "73"},
         "SpdBtnDownLoad",
         {Utf("串口接收超时！"), incomplete},
         10,
         true},
    };
    int n = 0;
    for (const RunFault& f : faults) {
        const QString serial = QString("KVF%1").arg(n++);
        auto device = Device(serial, f.options);
        Open();
        ASSERT_TRUE(WaitUntil([&] { return ButtonsEnabled(); })) << f.name;
        ModalWatcher watcher;
        Child<QToolButton>(f.button)->click();
        EXPECT_EQ(Texts(watcher.boxes), f.boxes) << f.name;
        for (const SeenBox& b : watcher.boxes) EXPECT_EQ(b.icon, QMessageBox::Critical) << f.name;
        EXPECT_EQ(Memo().last(), f.boxes.last()) << f.name;
        EXPECT_EQ(device->Count("PROGRAM"), f.programmed) << f.name;
        auto* combo = Child<QComboBox>("ComboBoxCOM");
        const QString tip = combo->itemData(combo->findText(serial), Qt::ToolTipRole).toString();
        EXPECT_EQ(tip.isEmpty(), !f.marked) << f.name;
        window.reset();
    }
}

struct SearchFault {
    const char* name;
    QStringList options;
    int identifyRequests;
    bool notFound;
    QString label;
};

TEST_F(UpgradeWindow, SearchesThatFindNoProgrammer) {
    const std::vector<SearchFault> faults = {
        {"never answers: seventeen ticks", {"--silent"}, 9, true, Utf("设备......")},
        {"no description ends the search at once",
         {"--no-description"},
         1,
         true,
         Utf("设备......")},
        {"another model",
         {"--description", "Kelvor840ABC Programmer"},
         1,
         false,
         Utf("设备不匹配，请检查并确认")},
    };
    int n = 0;
    for (const SearchFault& f : faults) {
        auto device = Device(QString("KVS%1").arg(n++), f.options);
        Open();
        ASSERT_TRUE(WaitUntil([&] { return !Searching(); })) << f.name;
        ASSERT_TRUE(WaitUntil([&] { return device->Count("IDENTIFY") >= f.identifyRequests; }))
            << f.name;
        QTest::qWait(100);  // nothing more may follow
        EXPECT_EQ(device->Count("IDENTIFY"), f.identifyRequests) << f.name;
        EXPECT_EQ(MemoHas("未发现设备!，请检查连接！"), f.notFound) << f.name;
        EXPECT_EQ(DevLabel(), f.label) << f.name;
        EXPECT_TRUE(ButtonsDisabled()) << f.name;
        window.reset();
    }
}

struct ReleaseProblem {
    const char* name;
    bool present;
    const char* format;
};

TEST_F(UpgradeWindow, MissingOrDamagedReleaseSetRefusesUpgradeAndVerify) {
    QFile demo(kDemoRelease);
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    QByteArray bytes = demo.readAll();
    bytes[1000] = static_cast<char>(bytes[1000] ^ 0x40);
    const QString damaged = runtime + "/damaged.krs";
    {
        QFile out(damaged);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    const QString truncated = runtime + "/truncated.krs";
    {
        QFile out(truncated);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes.left(bytes.size() / 2));
    }
    const UpgradeTexts& t = upgradeTexts();
    const std::vector<ReleaseProblem> problems = {
        {"one byte changed: the signature fails", true, t.releaseUnsignedFormat},
        {"cut short", true, t.releaseDamagedFormat},
        {"missing", false, t.releaseMissingFormat},
    };
    const QStringList paths = {damaged, truncated, runtime + "/absent.krs"};
    auto device = Device("KVR1");
    for (size_t i = 0; i < problems.size(); ++i) {
        const ReleaseProblem& p = problems[i];
        const QString path = paths[static_cast<int>(i)];
        const QString message = Utf(FormatText(p.format, path.toStdString()).c_str());
        Open(path);
        EXPECT_EQ(Memo().last(), message) << p.name;
        ASSERT_TRUE(WaitUntil([&] { return ButtonsEnabled(); })) << p.name;
        for (const char* button : {"SpdBtnDownLoad", "SpdBtnVerify"}) {
            ModalWatcher watcher;
            Child<QToolButton>(button)->click();
            ASSERT_EQ(watcher.boxes.size(), 1u) << p.name;
            EXPECT_EQ(watcher.boxes[0].text, message) << p.name;
            EXPECT_TRUE(watcher.dialogTitles.isEmpty()) << p.name;
        }
        window.reset();
    }
    EXPECT_EQ(device->Count("PROGRAM") + device->Count("VERIFY"), 0);
}

// A device behind the fake device layer that answers like a healthy programmer holding
// the demo set's firmware, until it is unplugged after `blocksBeforeGone` program blocks.
struct FakeProgrammer {
    explicit FakeProgrammer(const std::string& serial, bool simulated) {
        fake.devices = {{serial}};
        fake.devices[0].simulated = simulated;
        auto set = std::make_unique<ReleaseSet>();
        const QByteArray path = kDemoRelease.toLocal8Bit();
        ok = LoadReleaseSet(path.constData(), set.get()) == ReleaseSetStatus::Ok;
        const testing::Bytes verify =
            testing::VerifyReply(set->v3.expectedSum1, set->v3.expectedSum2);
        fake.responder = [this, verify](const testing::Bytes& frame) {
            const testing::Bytes p = testing::Unframe(frame);
            if (p == testing::Bytes{0xA3, 0xA5, 0x35}) {
                return testing::Frame(
                    testing::IdentifyReply("KL840GPX_Ep KNEL V3.2", "Kelvor840GPX USB Programmer"));
            }
            if (p.size() == 2058) {
                ++programmed;
                if (programmed == blocksBeforeGone) fake.writeLimit = 0;
                return testing::Frame(testing::ProgramReply(0));
            }
            return p.size() == 10 ? testing::Frame(verify) : testing::Bytes{};
        };
    }
    testing::FakeUsbDevices fake;
    int programmed = 0;
    int blocksBeforeGone = -1;
    bool ok = false;
};

TEST_F(UpgradeWindow, DemoSetIsWrittenOnlyToASimulatedDevice) {
    const UpgradeTexts& t = upgradeTexts();
    FakeProgrammer real("FT0REAL1", false);
    ASSERT_TRUE(real.ok);
    OpenOn(real.fake);
    ASSERT_TRUE(WaitUntil([&] { return ButtonsEnabled(); }));
    const QString refusal =
        Utf(FormatText(t.demoOnRealDeviceFormat, QDir::cleanPath(kDemoRelease).toStdString()));
    {
        ModalWatcher watcher;
        Child<QToolButton>("SpdBtnDownLoad")->click();
        EXPECT_EQ(Texts(watcher.boxes), QStringList{refusal});
        EXPECT_TRUE(watcher.dialogTitles.isEmpty());
    }
    EXPECT_EQ(Memo().last(), refusal);
    EXPECT_EQ(real.programmed, 0);
    // Verify writes nothing: it may still compare.
    {
        ModalWatcher watcher;
        Child<QToolButton>("SpdBtnVerify")->click();
        EXPECT_EQ(Texts(watcher.boxes), QStringList{Utf("操作成功！")});
    }
    window.reset();

    FakeProgrammer simulated("FT0SIM1", true);
    OpenOn(simulated.fake);
    ASSERT_TRUE(WaitUntil([&] { return ButtonsEnabled(); }));
    ModalWatcher watcher;
    Child<QToolButton>("SpdBtnDownLoad")->click();
    EXPECT_EQ(Texts(watcher.boxes), QStringList{Utf("操作成功！")});
    EXPECT_EQ(simulated.programmed, 10);
    window.reset();  // before the fake device it uses
}

TEST_F(UpgradeWindow, OlderSetIsWrittenOnlyWhenConfirmed) {
    const UpgradeTexts& t = upgradeTexts();
    const QString question =
        Utf(FormatTexts(t.rollbackQuestionFormat, {std::string("2.0.0"), std::string("1.0.0")}));
    struct Case {
        QMessageBox::StandardButton answer;
        QStringList boxes;
        int programmed;
    };
    const std::vector<Case> cases = {
        {QMessageBox::No, {question}, 0},
        {QMessageBox::Yes, {question, Utf("操作成功！")}, 10},
    };
    int n = 0;
    for (const Case& c : cases) {
        auto device = Device(QString("KVO%1").arg(n++),
                             {"--description", "Kelvor840GPX USB Programmer FW 2.0.0"});
        Open();
        ASSERT_TRUE(WaitUntil([&] { return ButtonsEnabled(); }));
        ModalWatcher watcher;
        watcher.answer = c.answer;
        Child<QToolButton>("SpdBtnDownLoad")->click();
        EXPECT_EQ(Texts(watcher.boxes), c.boxes);
        EXPECT_EQ(watcher.boxes[0].icon, QMessageBox::Warning);
        EXPECT_EQ(device->Count("PROGRAM"), c.programmed);
        if (c.programmed == 0) {
            EXPECT_EQ(Memo().last(), Utf(t.rollbackDeclined));
        }
        window.reset();
    }
    // The same version again needs no confirmation.
    auto same = Device("KVO9", {"--description", "Kelvor840GPX USB Programmer FW 1.0.0"});
    Open();
    ASSERT_TRUE(WaitUntil([&] { return ButtonsEnabled(); }));
    ModalWatcher watcher;
    Child<QToolButton>("SpdBtnDownLoad")->click();
    EXPECT_EQ(Texts(watcher.boxes), QStringList{Utf("操作成功！")});
}

TEST_F(UpgradeWindow, ClosingDuringAnUpgradeAsksFirst) {
    const UpgradeTexts& t = upgradeTexts();
    const QString question = Utf(t.closeRunQuestion);
    const QString stopped = Utf(t.runStopped);
    const QString incomplete = Utf(t.firmwareIncomplete);
    struct Case {
        const char* name;
        bool closeWindow;  // the main window rather than the progress dialog
        QMessageBox::StandardButton answer;
        QStringList boxes;
    };
    const std::vector<Case> cases = {
        {"dialog, carry on", false, QMessageBox::No, {question, Utf("操作成功！")}},
        {"dialog, stop", false, QMessageBox::Yes, {question, stopped, incomplete}},
        {"window, stop", true, QMessageBox::Yes, {question, stopped, incomplete}},
    };
    int n = 0;
    for (const Case& c : cases) {
        auto device = Device(QString("KVC%1").arg(n++));
        Open();
        ASSERT_TRUE(WaitUntil([&] { return ButtonsEnabled(); })) << c.name;
        ModalWatcher watcher;
        watcher.answer = c.answer;
        watcher.stopWhen = [&] { return device->Count("PROGRAM") >= 2; };
        if (c.closeWindow) watcher.stopTarget = window.get();
        Child<QToolButton>("SpdBtnDownLoad")->click();
        EXPECT_EQ(Texts(watcher.boxes), c.boxes) << c.name;
        const bool stoppedRun = c.answer == QMessageBox::Yes;
        if (stoppedRun) {
            EXPECT_LT(device->Count("PROGRAM"), 10) << c.name;
            EXPECT_EQ(Memo().last(), incomplete) << c.name;
        } else {
            EXPECT_EQ(device->Count("PROGRAM"), 10) << c.name;
        }
        EXPECT_EQ(window->isVisible(), !c.closeWindow) << c.name;
        window.reset();
    }
}

TEST_F(UpgradeWindow, AnInterruptedDeviceStaysMarkedUntilAnUpgradePassesVerify) {
    const UpgradeTexts& t = upgradeTexts();
    const QString marked = Utf(FormatText(t.needsUpgradeFormat, "FT0GONE"));
    const auto tip = [&] {
        auto* combo = Child<QComboBox>("ComboBoxCOM");
        return combo->itemData(0, Qt::ToolTipRole).toString();
    };
    {
        FakeProgrammer gone("FT0GONE", true);
        gone.blocksBeforeGone = 3;
        OpenOn(gone.fake);
        ASSERT_TRUE(WaitUntil([&] { return ButtonsEnabled(); }));
        EXPECT_FALSE(Memo().contains(marked));
        ModalWatcher watcher;
        Child<QToolButton>("SpdBtnDownLoad")->click();
        EXPECT_EQ(Texts(watcher.boxes),
                  (QStringList{Utf("串口接收超时！"), Utf(t.firmwareIncomplete)}));
        EXPECT_EQ(gone.programmed, 3);  // the fourth packet no longer reached it
        EXPECT_EQ(tip(), marked);
        window.reset();
    }
    FakeProgrammer back("FT0GONE", true);
    for (int round = 0; round < 2; ++round) {
        // A later start of the tool still knows; a verify alone does not clear the mark.
        OpenOn(back.fake);
        ASSERT_TRUE(WaitUntil([&] { return ButtonsEnabled(); }));
        EXPECT_EQ(tip(), marked);
        EXPECT_EQ(Memo().last(), marked);
        ModalWatcher verify;
        Child<QToolButton>("SpdBtnVerify")->click();
        EXPECT_EQ(Texts(verify.boxes), QStringList{Utf("操作成功！")});
        window.reset();
    }
    OpenOn(back.fake);
    ASSERT_TRUE(WaitUntil([&] { return ButtonsEnabled(); }));
    {
        ModalWatcher watcher;
        Child<QToolButton>("SpdBtnDownLoad")->click();
        EXPECT_EQ(Texts(watcher.boxes), QStringList{Utf("操作成功！")});
    }
    EXPECT_TRUE(tip().isEmpty());
    window.reset();
    OpenOn(back.fake);
    ASSERT_TRUE(WaitUntil([&] { return ButtonsEnabled(); }));
    EXPECT_TRUE(tip().isEmpty());
    EXPECT_FALSE(Memo().contains(marked));
    window.reset();  // before the fake device it uses
}

TEST_F(UpgradeWindow, FindRefreshAndChoosingADevice) {
    auto b = Device("KVB", {"--silent"});
    auto a = Device("KVA");
    Open();
    // The first serial in sorted order is opened and searched at start-up.
    ASSERT_TRUE(WaitUntil([&] { return ButtonsEnabled(); }));
    auto* combo = Child<QComboBox>("ComboBoxCOM");
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QString("KVA"));
    EXPECT_EQ(combo->itemText(1), QString("KVB"));
    EXPECT_GE(a->Count("IDENTIFY"), 1);
    EXPECT_EQ(b->Count("IDENTIFY"), 0);

    // Choose KVB, which never answers: the search fails, the buttons stay on, and pressing
    // one reports that no device was found.
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    Child<QPushButton>("BitBtnFind")->click();
    EXPECT_TRUE(Searching());
    ASSERT_TRUE(WaitUntil([&] { return !Searching(); }));
    EXPECT_EQ(Memo().last(), Utf("未发现设备!，请检查连接！"));
    EXPECT_GE(b->Count("IDENTIFY"), 1);
    EXPECT_TRUE(ButtonsEnabled());
    {
        ModalWatcher watcher;
        Child<QToolButton>("SpdBtnDownLoad")->click();
        ASSERT_EQ(watcher.boxes.size(), 1u);
        EXPECT_EQ(watcher.boxes[0].text, Utf("初始化串口错误！"));
        EXPECT_TRUE(watcher.dialogTitles.isEmpty());
    }

    // A typed serial that names no device.
    combo->setEditText("NOPE");
    Child<QPushButton>("BitBtnFind")->click();
    EXPECT_EQ(Memo().last(), Utf("串口错误!"));
    EXPECT_FALSE(Searching());
    EXPECT_TRUE(ButtonsEnabled());  // Find leaves an earlier search's outcome alone

    // Refresh: no search, buttons off, the list filled again, the first device open.
    const int before = a->Count("IDENTIFY");
    Child<QPushButton>("BitBtnFresh")->click();
    EXPECT_TRUE(ButtonsDisabled());
    EXPECT_FALSE(Searching());
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), QString("KVA"));
    UpgradeLink probe(*devices);
    EXPECT_EQ(probe.OpenDevice("KVA"), 5);  // held by the window
    EXPECT_EQ(probe.OpenDevice("KVB"), 0);
    probe.CloseDevice();
    QTest::qWait(100);
    EXPECT_EQ(a->Count("IDENTIFY"), before);
    // The buttons are off now; the menu entry still reaches the refusal.
    ModalWatcher watcher;
    Child<QAction>("Upgrade1")->trigger();
    ASSERT_EQ(watcher.boxes.size(), 1u);
    EXPECT_EQ(watcher.boxes[0].text, Utf("初始化串口错误！"));
}

TEST_F(UpgradeWindow, AboutClearInfoAndExit) {
    auto device = Device("KVE");
    Open();
    ASSERT_TRUE(WaitUntil([&] { return ButtonsEnabled(); }));
    {
        ModalWatcher watcher;
        Child<QAction>("About1")->trigger();
        EXPECT_EQ(watcher.dialogTitles, QStringList{"About"});
    }
    Child<QAction>("ClearInfo1")->trigger();
    EXPECT_EQ(Child<QPlainTextEdit>("InfoMemo")->toPlainText(), QString());

    UpgradeLink probe(*devices);
    EXPECT_EQ(probe.OpenDevice("KVE"), 5);
    Child<QToolButton>("SpdBtnExit")->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(probe.OpenDevice("KVE"), 0);  // Exit closed the device
}

}  // namespace
}  // namespace kelvor::upgrade
