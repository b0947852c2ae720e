// The window's line database: File > Line Database... with its Test Connection, the settings
// it keeps (never a URI with a password), and the status bar's state, which is there only
// when a database is configured.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>

#include "linedb/LineDatabase.h"
#include "linedb/StationSettings.h"
#include "operations/widgets/JobControl.h"
#include "operations/widgets/LineDatabaseControl.h"
#include "operations/widgets/LineDatabaseDialog.h"
#include "operations/widgets/TSilabProgrammer.h"
#include "production/ProductionRecorder.h"
#include "support/Fakes.h"
#include "support/PgServer.h"
#include "support/SimProcess.h"
#include "support/WaitUntil.h"

namespace kelvor::testing {
namespace {

using ops::LineDatabaseDialog;

void Type(LineDatabaseDialog& d, const char* name, const QString& text) {
    auto* edit = d.findChild<QLineEdit*>(QString::fromLatin1(name));
    ASSERT_NE(edit, nullptr) << name;
    edit->setText(text);
}

TEST(LineDbWindow, TestConnectionSaysWhatItFound) {
    std::string why;
    PgServer& server = SharedPgServer();
    ASSERT_TRUE(server.Start(&why)) << why;
    const QString database = server.NewDatabase(&why);
    ASSERT_FALSE(database.isEmpty()) << why;
    struct Case {
        QString Uri;
        const char* Says;
    };
    const Case cases[] = {
        {server.Uri(database, PgServer::kOwner), "no schema yet"},
        {PgServer::AbsentUri(), "cannot be reached"},
        {QStringLiteral("postgresql://a:secret@127.0.0.1/line"), "never kept"},
        {QStringLiteral("not a uri"), "postgresql:// connection URI"},
    };
    for (const Case& c : cases) {
        LineDatabaseDialog d(linedb::StationSettings{});
        Type(d, "DatabaseUri", c.Uri);
        d.findChild<QPushButton*>(QStringLiteral("TestConnection"))->click();
        EXPECT_TRUE(d.TestResult().contains(QLatin1String(c.Says)))
            << c.Uri.toStdString() << ": " << d.TestResult().toStdString();
        EXPECT_FALSE(d.TestResult().contains(QLatin1String("secret")));
    }
}

TEST(LineDbWindow, OkKeepsTheSettingsButNeverAPassword) {
    {
        LineDatabaseDialog d(linedb::StationSettings{});
        Type(d, "DatabaseUri", QStringLiteral("postgresql://a:secret@127.0.0.1/line"));
        d.accept();
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_TRUE(linedb::LoadStationSettings().Uri.isEmpty());
    }
    LineDatabaseDialog d(linedb::StationSettings{});
    Type(d, "DatabaseUri", QStringLiteral("postgresql://station1@db.line/line"));
    Type(d, "StationName", QStringLiteral("bench-3"));
    d.findChild<QSpinBox*>(QStringLiteral("ReserveAhead"))->setValue(25);
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const linedb::StationSettings kept = linedb::LoadStationSettings();
    EXPECT_EQ(kept.Uri.toStdString(), "postgresql://station1@db.line/line");
    EXPECT_EQ(kept.Station.toStdString(), "bench-3");
    EXPECT_EQ(kept.ReserveAhead, 25u);
}

TEST(LineDbWindow, TheStatusBarShowsTheStateOnlyWithADatabase) {
    SimProcess noSim;
    {
        ops::TSilabProgrammer w;
        auto* entry = w.findChild<QAction*>(QStringLiteral("LineDatabase1"));
        ASSERT_NE(entry, nullptr);
        auto* state = w.findChild<QLabel*>(QStringLiteral("LineDatabaseState"));
        ASSERT_NE(state, nullptr);
        EXPECT_TRUE(state->isHidden());
    }
    std::string why;
    PgServer& server = SharedPgServer();
    ASSERT_TRUE(server.Start(&why)) << why;
    const QString database = server.NewDatabase(&why);
    linedb::LineDatabase owner;
    int applied = 0;
    ASSERT_TRUE(owner.Open(server.Uri(database, PgServer::kOwner), &why) &&
                owner.Init(&applied, &why))
        << why;
    struct Case {
        QString Uri;
        const char* Shows;
        const char* Tip;
    };
    const Case cases[] = {
        {server.Uri(database, PgServer::kStation), "Line database: connected", ""},
        {PgServer::AbsentUri(), "not reachable, 0 records waiting", "cannot be reached"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(linedb::SaveStationSettings({c.Uri, QStringLiteral("bench-7"), 0}, &why))
            << why;
        ops::TSilabProgrammer w;
        w.show();
        // The window's records name the station as the database knows it.
        EXPECT_EQ(w.Jobs->Recorder().Station(), "bench-7");
        auto* state = w.findChild<QLabel*>(QStringLiteral("LineDatabaseState"));
        ASSERT_NE(state, nullptr);
        EXPECT_TRUE(WaitUntil([&] {
            return state->text().contains(QLatin1String(c.Shows)) &&
                   state->toolTip().contains(QLatin1String(c.Tip));
        })) << state->text().toStdString()
            << " / " << state->toolTip().toStdString();
        EXPECT_TRUE(state->isVisible());
        // Settings changed in the dialog: the records name the new station.
        ASSERT_TRUE(linedb::SaveStationSettings({c.Uri, QStringLiteral("bench-8"), 0}, &why));
        auto* control = w.findChild<ops::LineDatabaseControl*>();
        ASSERT_NE(control, nullptr);
        control->UseSettings();
        EXPECT_EQ(w.Jobs->Recorder().Station(), "bench-8");
    }
}

}  // namespace
}  // namespace kelvor::testing
