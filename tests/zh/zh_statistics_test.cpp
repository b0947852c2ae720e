// The Chinese edition's production statistics: the File menu's entry and the window in its
// texts, and the HTML report in Chinese.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>

#include "operations/widgets/TSilabProgrammer.h"
#include "stats/ReportFormats.h"
#include "stats/widgets/StatisticsWindow.h"
#include "support/SimProcess.h"

namespace kelvor::stats {
namespace {

TEST(ZhStatistics, MenuEntryWindowAndReportSpeakChinese) {
    testing::SimProcess noSim;
    ops::TSilabProgrammer main;
    auto* entry = main.findChild<QAction*>(QStringLiteral("Statistics1"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text().toStdString(), "生产统计...");
    // The slots run inside trigger(), so the statistics window must already exist as a child of
    // the main window when the search below looks for it.
    entry->trigger();
    auto* window = main.findChild<widgets::StatisticsWindow*>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(), "生产统计");
    bool captioned = false;
    // The label is searched for by its text, so the test does not depend on its object name or
    // place; one match is enough.
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        captioned = captioned || label->text().toStdString() == "直通率";
    }
    EXPECT_TRUE(captioned);

    // The report is built from what the window currently shows, and the page must declare its
    // language as well as carry Chinese captions.
    const std::string page = FormatReport(window->Shown(), ReportFormat::Html);
    EXPECT_NE(page.find("<html lang=\"zh\">"), std::string::npos);
    EXPECT_NE(page.find("开始数量"), std::string::npos);
    EXPECT_NE(FormatReport(window->Shown(), ReportFormat::Text).find("直通率"), std::string::npos);
}

}  // namespace
}  // namespace kelvor::stats
