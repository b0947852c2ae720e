// The main window's pages: the chip and programming settings, the communication group, the
// information log and gauges, the flash grid; and the status bar.
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "job/widgets/ChipSettingGroup.h"
#include "job/widgets/HexViewer.h"
#include "job/widgets/ProgramSettingGroup.h"
#include "job/widgets/WidgetPlacement.h"
#include "operations/widgets/GaugeBar.h"
#include "operations/widgets/PacedLog.h"
#include "operations/widgets/TSilabProgrammer.h"
#include "operations/widgets/WindowText.h"

namespace kelvor::ops {

using window::Place;
using window::Q;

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

}  // namespace kelvor::ops
