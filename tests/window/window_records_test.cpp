// The window's production records with several programmers: each names its own channel's
// port and programmer (never the panel's caption), and a part running when the window closes
// ends with its record.

#include <gtest/gtest.h>

#include <QDate>

#include "operations/widgets/JobControl.h"
#include "production/ProductionLog.h"
#include "window/several_support.h"

namespace kelvor::ops {
namespace {

using testing::SimFarm;
using testing::WaitFor;

std::vector<std::vector<std::string>> Records(const QString& folder) {
    std::vector<std::vector<std::string>> out;
    QFile f(production::ProductionLog(folder).FileFor(QDate::currentDate()));
    if (!f.open(QIODevice::ReadOnly)) return out;
    production::CsvRecordReader reader;
    const QByteArray bytes = f.readAll();
    reader.Feed(bytes.constData(), static_cast<size_t>(bytes.size()),
                [&](const std::vector<std::string>& fields, uint64_t) { out.push_back(fields); });
    if (!out.empty()) out.erase(out.begin());  // the header
    return out;
}

struct RecordsRig {
    explicit RecordsRig(int n) : programmers(n) {
        for (int k = 1; k <= n; ++k) started = started && farm.Start(k, {"--baud", "115200"});
        window = std::make_unique<TSilabProgrammer>();
        window->Jobs->SetLogFolder(logs.path());
    }
    bool Ready() {
        window->show();
        window->Context().Boxes = &dialogs;
        return started &&
               WaitFor([&] { return window->Context().FoundDeviceCount == programmers; }) &&
               testing::ChooseChipAndLoad(*window, testing::kSampleChip);
    }
    SimFarm farm;
    QTemporaryDir logs;
    int programmers;
    bool started = true;
    testing::CountingDialogs dialogs{testing::SamplePath()};
    std::unique_ptr<TSilabProgrammer> window;
};

TEST(WindowRecords, EachRecordNamesItsChannelsOwnProgrammer) {
    RecordsRig rig(3);
    ASSERT_TRUE(rig.Ready());
    rig.window->SpdBtnBlankChk->click();
    ASSERT_TRUE(WaitFor([&] { return !testing::AnyBusy(rig.window->Context()); }, 60000));
    const auto records = Records(rig.logs.path());
    ASSERT_EQ(records.size(), 3u);
    for (const auto& r : records) {
        const int channel = std::stoi(r[2]);
        EXPECT_EQ(r[3], rig.farm.Path(channel));
        EXPECT_EQ(r[4], "Kelvor840GPX V4.0");
    }
}

TEST(WindowRecords, APartRunningWhenTheWindowClosesGetsItsRecord) {
    RecordsRig rig(2);
    ASSERT_TRUE(rig.Ready());
    rig.window->AutoSpdBtn->click();
    ASSERT_TRUE(WaitFor(
        [&] { return rig.window->LogText().contains(QStringLiteral("Start Chip Programming")); }));
    ASSERT_TRUE(testing::AnyBusy(rig.window->Context()));
    rig.window->close();
    const auto records = Records(rig.logs.path());
    ASSERT_EQ(records.size(), 2u);
    for (const auto& r : records) {
        EXPECT_EQ(r[6], "auto");
        EXPECT_EQ(r[11], "256");
        EXPECT_NE(r[12].find("the window was closed"), std::string::npos) << r[12];
        EXPECT_EQ(r[15], "0");
    }
}

}  // namespace
}  // namespace kelvor::ops
