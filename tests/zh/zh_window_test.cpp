// The Chinese window offscreen: its captions, hints and moved controls, the serial-number
// notation at start, and a screenshot to look at (screenshots-out/main-window-zh.png).

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <string>
#include <vector>

#include "job/widgets/ChipSettingGroup.h"
#include "job/widgets/HexViewer.h"
#include "job/widgets/ProgramSettingGroup.h"
#include "operations/widgets/TAboutForm.h"
#include "operations/widgets/TSilabProgrammer.h"
#include "support/SimProcess.h"
#include "window/CaptionChecks.h"

namespace kelvor::ops {
namespace {

// One text to check. The actual text is read from its widget when the list is built, so later
// changes to the window do not reach it.
struct TextCase {
    const char* what;
    QString actual;
    const char* expected;
};

// Compares as UTF-8, byte for byte, so spaces, full-width colons and the & of a shortcut all
// count. A mismatch does not end the loop, and one run reports every wrong caption. The expected
// text must not be null, because a std::string is built from it.
void ExpectTexts(const std::vector<TextCase>& cases) {
    for (const TextCase& c : cases) {
        EXPECT_EQ(c.actual.toStdString(), std::string(c.expected)) << c.what;
    }
}

TEST(ZhWindow, OpensWithTheChineseCaptions) {
    testing::SimProcess noSim;  // a private, empty runtime folder: no programmer
    // The text comparisons do not need a font, but the screenshot at the end does: without one the
    // Chinese characters could not be drawn.
    ASSERT_FALSE(QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty())
        << "no Chinese font: install fonts-wqy-microhei";

    TSilabProgrammer w;
    // Before the start-up lists the ports.
    EXPECT_EQ(w.ComboBoxCOM->currentText().toStdString(), std::string("请选择通讯口......"));
    // Showing the window and handling its events must come before the list below is built, because
    // the list describes the state after start-up. ComboBoxCOM, for instance, has by then changed
    // from the Chinese prompt checked above to its English text.
    w.show();
    QCoreApplication::processEvents();

    const auto* g1 = w.GroupBox1;
    const auto* cfg = w.GroupBoxCfg;
    // The English entries are expected values too: the window caption, the Exit hint, the command
    // menu and the page titles keep their English text in this edition. The spaces around some
    // titles and after some colons belong to the captions.
    ExpectTexts({
        {"window caption", w.windowTitle(), "Kelvor840GPX Programmer Wizard"},
        {"SpdBtnExit", w.SpdBtnExit->text(), "退出"},
        {"SpdBtnExit hint", w.SpdBtnExit->toolTip(), "Exit Application"},
        {"SpdBtnOpen", w.SpdBtnOpen->text(), "&加载"},
        {"SpdBtnSave", w.SpdBtnSave->text(), "保存"},
        {"SpdBtnDownLoad", w.SpdBtnDownLoad->text(), "下载"},
        {"SpdBtnDownLoad hint", w.SpdBtnDownLoad->toolTip(), "下载目标程序到编程器的FLASH中"},
        {"AutoSpdBtn", w.AutoSpdBtn->text(), "自动"},
        {"AutoSpdBtn hint", w.AutoSpdBtn->toolTip(), "编程、校验并写入Option Bytes"},
        {"SpdBtnBlankChk", w.SpdBtnBlankChk->text(), "查空"},
        {"SpdBtnBlankChk hint", w.SpdBtnBlankChk->toolTip(), "目标MCU Flash查空"},
        {"SpdBtnErase", w.SpdBtnErase->text(), "擦除"},
        {"SpdBtnErase hint", w.SpdBtnErase->toolTip(), "在线擦除目标MCU Flash"},
        {"SpdBtnProg", w.SpdBtnProg->text(), "编程"},
        {"SpdBtnProg hint", w.SpdBtnProg->toolTip(), "将目标代码写入到MCU的Flash中"},
        {"SpdBtnVerify", w.SpdBtnVerify->text(), "校验"},
        {"SpdBtnVerify hint", w.SpdBtnVerify->toolTip(), "编程数据的校验"},
        {"command menu", w.MenuCommands->title(), "&Execute"},
        {"Download1", w.Download1->text(), "&Download"},
        {"ReadChipMemory1", w.ReadChipMemory1->text(), "Read Chip Memory"},
        {"first page", w.ViewPageCtrl->tabText(0), "Chip Setting"},
        {"second page", w.ViewPageCtrl->tabText(1), "Main Flash"},
        {"GroupBox1", g1->title(), "芯片设置"},
        {"Label5", g1->Label5->text(), "请选择MCU的型号："},
        {"MCUNameEdit", g1->MCUNameEdit->text(), "请选择目标MCU的型号..."},
        {"Label8", g1->Label8->text(), "Flash 容量："},
        {"EnSecuChkBox", g1->EnSecuChkBox->text(), "校验成功后写入Security Lock Byte!"},
        {"RadioGpVolt", g1->RadioGpVolt->title(), " 接口电平 "},
        {"RadioGroupIF", g1->RadioGroupIF->title(), " 编程接口 "},
        {"LabelNote", g1->LabelNote->text(), "注：双击鼠标更改设置！"},
        {"SecuLabel", g1->SecuLabel->text(), "Security Lock Byte:"},
        {"GroupBoxCfg", cfg->title(), "烧写功能配置"},
        {"CheckBoxPIO", cfg->CheckBoxPIO->text(), "使用PIO2/PIO3进行状态检查"},
        {"LabelSNC", cfg->LabelSNC->text(), "序列号初值："},
        {"LabelSnGain", cfg->LabelSnGain->text(), "序列号增量："},
        {"LabelSNAddr", cfg->LabelSNAddr->text(), "序列号地址："},
        {"CheckBoxSN", cfg->CheckBoxSN->text(), "添加序列号功能"},
        {"ChkBoxPCSN", cfg->ChkBoxPCSN->text(), "允许联机序列号"},
        {"ChkBoxSnOrd", cfg->ChkBoxSnOrd->text(), "大端模式存储"},
        {"ChkBoxSNDP", cfg->ChkBoxSNDP->text(), "序列号十进制显示"},
        {"LabelMaxNum", cfg->LabelMaxNum->text(), "最大烧写数量："},
        {"CheckBoxCtrl", cfg->CheckBoxCtrl->text(), "限制烧写总数"},
        {"Label1", cfg->Label1->text(), "上电时间(ms)： "},
        {"CheckBox1", cfg->CheckBox1->text(), "编程完成后关闭电源输出"},
        {"ChkBoxAuto", cfg->ChkBoxAuto->text(), "自动芯片检测"},
        {"LabelTimIn", cfg->LabelTimIn->text(), "稳定时间(ms)： "},
        {"LabelTimOut", cfg->LabelTimOut->text(), "拿开时间(ms)：  "},
        {"GroupBox2", w.GroupBox2->title(), "通讯配置"},
        {"Label9", w.Label9->text(), "选择设备："},
        {"BitBtnFresh", w.BitBtnFresh->text(), "刷新列表"},
        {"BitBtnFindDev", w.BitBtnFindDev->text(), "查找设备"},
        // The empty list keeps its English text.
        {"ComboBoxCOM after start-up", w.ComboBoxCOM->currentText(),
         "Please Connect Device......."},
        {"InfoPanel", w.InfoPanel->text(), "Device = ??????"},
        {"status panel 1", w.StatusPanels[0]->text(), "文件校验和："},
        {"status panel 2", w.StatusPanels[1]->text(), "芯片校验和："},
        {"status panel 3", w.StatusPanels[2]->text(), "已烧数量：--"},
        {"status panel 4", w.StatusPanels[3]->text(), "剩余数量：--"},
        {"status panel 5", w.StatusPanels[4]->text(), "设定数量：--"},
        {"status panel 6", w.StatusPanels[5]->text(), "联机计数器：0"},
    });
    // Start-up writes nothing, in either edition, without a programmer.
    EXPECT_TRUE(w.LogText().isEmpty());

    // KELVOR_SOURCE_DIR is joined to the path at compile time, so it must be defined as a string
    // literal. The folder does not depend on the directory the test is run from.
    const QString folder = QStringLiteral(KELVOR_SOURCE_DIR "/screenshots-out");
    // mkpath also succeeds when the folder already exists, so the test can be repeated.
    ASSERT_TRUE(QDir().mkpath(folder));
    // Only the writing of the picture is checked; how it looks is left to the person who opens it.
    EXPECT_TRUE(w.grab().save(folder + QStringLiteral("/main-window-zh.png")));
}

// The About form can be searched without being opened, since the main window already holds it. The
// label is found by its object name, so renaming it makes the null check fail.
TEST(ZhWindow, AboutBoxShowsTheOlderRelease) {
    testing::SimProcess noSim;
    TSilabProgrammer w;
    const auto* version = w.AboutForm->findChild<QLabel*>(QStringLiteral("Version"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("Version V2.9"));
}

// The positions are read before show(), so they must already be in place once the window is
// constructed. Only the grid check at the end needs the window shown.
TEST(ZhWindow, ControlsMovedForTheChineseCaptions) {
    testing::SimProcess noSim;
    TSilabProgrammer w;
    // Expected rectangles are x, y, width and height within the parent widget. With positionOnly
    // set, just x and y count, and the 0, 0 size in those rows is not compared.
    struct Case {
        const char* name;
        const QWidget* widget;
        QRect expected;
        bool positionOnly;
    };
    const auto* cfg = w.GroupBoxCfg;
    // The first rows sit side by side without overlap: Label9 covers 9 to 68, ComboBoxCOM 78 to
    // 208, BitBtnFresh 216 to 280, and BitBtnFindDev starts at 288. Widening one of them means
    // checking its neighbour.
    const Case cases[] = {
        {"Label9", w.Label9, {9, 24, 60, 13}, false},
        {"ComboBoxCOM", w.ComboBoxCOM, {78, 20, 131, 21}, false},
        {"BitBtnFresh", w.BitBtnFresh, {216, 16, 65, 25}, false},
        {"BitBtnFindDev", w.BitBtnFindDev, {288, 16, 65, 25}, false},
        {"MCUNameEdit", w.GroupBox1->MCUNameEdit, {135, 24, 178, 24}, false},
        {"Label8", w.GroupBox1->Label8, {8, 52, 64, 13}, false},
        {"Label1", cfg->Label1, {8, 154, 82, 13}, false},
        {"SpinEditPow", cfg->SpinEditPow, {106, 147, 95, 22}, false},
        {"CheckBoxCtrl", cfg->CheckBoxCtrl, {223, 111, 113, 17}, false},
        {"SpinEditNum", cfg->SpinEditNum, {103, 110, 0, 0}, true},
        {"LabelTimIn", cfg->LabelTimIn, {8, 214, 82, 13}, false},
        {"SpinEditIn", cfg->SpinEditIn, {98, 210, 0, 0}, true},
        {"LabelTimOut", cfg->LabelTimOut, {192, 214, 85, 13}, false},
    };
    for (const Case& c : cases) {
        if (c.positionOnly) {
            EXPECT_EQ(c.widget->pos(), c.expected.topLeft()) << c.name;
        } else {
            EXPECT_EQ(c.widget->geometry(), c.expected) << c.name;
        }
    }
    // The grid fills its page, whatever height the page control leaves it.
    w.show();
    // The flash page is made current and pending events are handled first, so that the page and
    // its grid have their final size when compared.
    w.ViewPageCtrl->setCurrentWidget(w.TabSheetFlash);
    QCoreApplication::processEvents();
    // geometry() is relative to the parent and rect() starts at 0, 0, so they are equal only if
    // the grid covers the whole page.
    EXPECT_EQ(w.HexViewer->geometry(), w.TabSheetFlash->rect());
}

// The Chinese captions are wider than the English ones: each still shows whole, the colon of
// "序列号增量：" included, next to its edit.
TEST(ZhWindow, CaptionsShowTheirWholeText) {
    testing::SimProcess noSim;
    TSilabProgrammer w;
    w.show();
    QCoreApplication::processEvents();
    testing::ExpectCaptionsWhole(w);
    const QRect gainInk = testing::CaptionInk(*w.GroupBoxCfg->LabelSnGain);
    // x() is relative to the parent of GainEdit, so the ink rectangle must use the same
    // coordinates. right() is the last column inside the rectangle, so the ink has to end before
    // the first column of the edit.
    EXPECT_LT(gainInk.right(), w.GroupBoxCfg->GainEdit->x());
}

// Ticked at start, yet SNEdit keeps its hexadecimal text until the box is clicked.
TEST(ZhWindow, DecimalNotationBoxTickedWhileTheTextStaysHex) {
    testing::SimProcess noSim;
    TSilabProgrammer w;
    w.show();
    QCheckBox* box = w.GroupBoxCfg->ChkBoxSNDP;
    QLineEdit* serial = w.GroupBoxCfg->SNEdit;
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(serial->text(), QStringLiteral("0x00000000"));

    // One action and the state expected after it. The steps share the same box and edit, so each
    // starts from where the one before ended and their order matters.
    struct Step {
        const char* before;  // SNEdit before the click; nullptr keeps it
        bool ticked;
        const char* after;
    };
    // After 0x1F is set, the box is still ticked and the text stays as entered. The next click
    // unticks it and pads the value to eight digits, 0x0000001F; the last one ticks it again and
    // gives 1 x 16 + 15 = 31.
    const Step steps[] = {
        {nullptr, false, "0x00000000"}, {nullptr, true, "0"},
        {"0x1F", true, "0x1F"},  // no click in this step: typing does not convert
        {nullptr, false, "0x0000001F"}, {nullptr, true, "31"},
    };
    for (const Step& s : steps) {
        if (s.before != nullptr) {
            serial->setText(QString::fromUtf8(s.before));
        } else {
            // click() toggles the box and also emits clicked, as a user's click would;
            // setChecked() would change the tick without that signal.
            box->click();
        }
        EXPECT_EQ(box->isChecked(), s.ticked) << s.after;
        EXPECT_EQ(serial->text().toStdString(), std::string(s.after));
    }
}

}  // namespace
}  // namespace kelvor::ops
