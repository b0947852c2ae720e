// The window's production records with several programmers: each names its own channel's
// port and programmer (never the panel's caption), and a part running when the window closes
// ends with its record.

#include <gtest/gtest.h>

#include <QDate>

#include <QCheckBox>
#include <QLineEdit>
#include <QToolButton>

#include "job/widgets/ProgramSettingGroup.h"
#include "operations/widgets/JobControl.h"
#include "production/JobFile.h"
#include "production/ProductionLog.h"
#include "production/SerialSource.h"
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
    explicit RecordsRig(int n, const std::vector<std::string>& simArgs = {}) : programmers(n) {
        for (int k = 1; k <= n; ++k) started = started && farm.Start(k, simArgs);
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
    // Paced, so that the run is still going when the window closes.
    RecordsRig rig(2, {"--baud", "115200"});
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

// Saved again, a job keeps its series and never moves it back; saved as another job, it gets
// a series of its own.
TEST(WindowJobSeries, SaveKeepsTheSeriesSaveAsStartsANewOne) {
    RecordsRig rig(1);
    ASSERT_TRUE(rig.Ready());
    auto* group = rig.window->GroupBoxCfg;
    group->CheckBoxSN->setChecked(true);
    group->ChkBoxPCSN->setChecked(true);
    group->SNEdit->setText(QStringLiteral("100"));
    group->AddrEdit->setText(QStringLiteral("0x0100"));
    const QString a = rig.logs.filePath(QStringLiteral("a.kjob"));
    const QString b = rig.logs.filePath(QStringLiteral("b.kjob"));
    const auto read = [](const QString& path) {
        job::JobRecord job;
        production::JobFileProblem problem;
        EXPECT_TRUE(production::ReadJobFile(path, &job, &problem)) << problem.Detail;
        return job.Serial;
    };
    ASSERT_TRUE(rig.window->Jobs->SaveJob(a));
    const job::SerialState first = read(a);
    EXPECT_EQ(first.NextSerial, 100u);
    ASSERT_TRUE(production::IsSeriesId(first.SeriesId));
    // Another program takes numbers of the series meanwhile.
    production::JobFileSerialSource other(a);
    production::Reservation r;
    std::string reason;
    ASSERT_TRUE(other.Reserve(50, 1, &r, &reason)) << reason;
    group->SNEdit->setText(QStringLiteral("100"));
    ASSERT_TRUE(rig.window->Jobs->SaveJob(a));
    EXPECT_EQ(read(a).SeriesId, first.SeriesId);
    EXPECT_EQ(read(a).NextSerial, 150u) << "the series went back";
    ASSERT_TRUE(rig.window->Jobs->SaveJob(b));
    EXPECT_NE(read(b).SeriesId, first.SeriesId);
    EXPECT_TRUE(production::IsSeriesId(read(b).SeriesId));
}

// A log that cannot be written stops the command before its first request, with a box that
// says why.
TEST(WindowRecords, NoPartIsProgrammedThatCouldNotBeTraced) {
    RecordsRig rig(1);
    ASSERT_TRUE(rig.Ready());
    const QString blocker = rig.logs.filePath(QStringLiteral("file"));
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    rig.window->Jobs->SetLogFolder(blocker + QStringLiteral("/logs"));
    const size_t before = rig.farm.Requests(1).size();
    rig.window->SpdBtnProg->click();
    EXPECT_FALSE(testing::AnyBusy(rig.window->Context()));
    EXPECT_EQ(rig.farm.Requests(1).size(), before) << "a request went out";
    ASSERT_FALSE(rig.dialogs.texts.empty());
    EXPECT_NE(rig.dialogs.texts.back().find("cannot be written"), std::string::npos)
        << rig.dialogs.texts.back();
}

// A part programmed with an on-line number before the window started is verified against
// the number the S/N edit names.
TEST(WindowRecords, AVerifyComparesTheNumberTheSerialEditNames) {
    RecordsRig rig(1);
    ASSERT_TRUE(rig.Ready());
    auto* group = rig.window->GroupBoxCfg;
    group->CheckBoxSN->setChecked(true);
    group->ChkBoxPCSN->setChecked(true);
    group->SNEdit->setText(QStringLiteral("4242"));
    group->AddrEdit->setText(QStringLiteral("0x0100"));
    const auto run = [&](QToolButton* button) {
        button->click();
        EXPECT_TRUE(WaitFor([&] { return !testing::AnyBusy(rig.window->Context()); }, 60000));
        return rig.window->LogText();
    };
    (void)run(rig.window->SpdBtnErase);
    ASSERT_TRUE(run(rig.window->SpdBtnProg).endsWith(QStringLiteral("Programming Success!")));
    // A fresh window, as after a restart: the edit names the part's number again.
    rig.window = std::make_unique<TSilabProgrammer>();
    rig.window->Jobs->SetLogFolder(rig.logs.path());
    ASSERT_TRUE(rig.Ready());
    group = rig.window->GroupBoxCfg;
    group->CheckBoxSN->setChecked(true);
    group->ChkBoxPCSN->setChecked(true);
    group->AddrEdit->setText(QStringLiteral("0x0100"));
    group->SNEdit->setText(QStringLiteral("4242"));
    EXPECT_TRUE(run(rig.window->SpdBtnVerify).contains(QStringLiteral("Do Data Verify Success!")));
    group->SNEdit->setText(QStringLiteral("4243"));
    EXPECT_FALSE(run(rig.window->SpdBtnVerify).endsWith(QStringLiteral("Do Data Verify Success!")));
}

}  // namespace
}  // namespace kelvor::ops
