// The live port list's watcher: a serial port that comes or goes (an entry of the terminal
// devices' folder) and a simulated programmer that comes or goes (an entry of the runtime
// folder) are told once; nothing is told while nothing changes.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include "platform/PortWatcher.h"
#include "platform_support.h"

namespace kelvor::testing::platform_tests {
namespace {

constexpr int kIntervalMs = 20;
constexpr int kPatienceMs = 3000;

void Touch(const std::string& path) {
    std::ofstream(path).put('\n');
}

// A terminal devices' folder and a runtime folder of the watcher's own.
struct WatchedFolders {
    WatchedFolders() : runtime(base.Path()), folder(base.Sub("kelvor840gpx")) {}
    bool Made() const {
        return !ttys.Path().empty() && !base.Path().empty() && ::mkdir(folder.c_str(), 0700) == 0;
    }
    PrivateFolder ttys;
    PrivateFolder base;
    ScopedRuntimeBase runtime;
    std::string folder;
};

TEST(PortWatcher, TellsEachPortAndSimulatorThatComesOrGoesAndNothingElse) {
    WatchedFolders watched;
    ASSERT_TRUE(watched.Made());
    const PrivateFolder& ttys = watched.ttys;
    const std::string& folder = watched.folder;
    Touch(ttys.Sub("ttyS0"));

    platform::PortWatcher watcher(nullptr, kIntervalMs, QString::fromStdString(ttys.Path()));
    QSignalSpy changed(&watcher, &platform::PortWatcher::PortsChanged);
    QTest::qWait(10 * kIntervalMs);
    EXPECT_EQ(changed.count(), 0) << "told of a change while nothing changed";

    struct Step {
        const char* what;
        void (*act)(const std::string& ttys, const std::string& folder);
    };
    const Step steps[] = {
        {"a port plugged in",
         [](const std::string& t, const std::string&) { Touch(t + "/ttyUSB0"); }},
        {"the port removed",
         [](const std::string& t, const std::string&) { std::remove((t + "/ttyUSB0").c_str()); }},
        {"a simulator started",
         [](const std::string&, const std::string& f) { Touch(f + "/SIM1"); }},
        {"the simulator gone",
         [](const std::string&, const std::string& f) { std::remove((f + "/SIM1").c_str()); }},
    };
    for (const Step& step : steps) {
        changed.clear();
        step.act(ttys.Path(), folder);
        EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0; }, kPatienceMs)) << step.what;
        QTest::qWait(10 * kIntervalMs);
        EXPECT_EQ(changed.count(), 1) << step.what << ": told more than once";
    }
}

// Unplugged and plugged back under the same name between two looks: a new entry all the same.
TEST(PortWatcher, TellsAnEntryGoneAndBackBetweenTwoLooks) {
    WatchedFolders watched;
    ASSERT_TRUE(watched.Made());
    const PrivateFolder& ttys = watched.ttys;
    const std::string& folder = watched.folder;
    Touch(ttys.Sub("ttyUSB0"));
    Touch(folder + "/SIM1");
    constexpr int kSlowLookMs = 300;
    for (const std::string& entry : {ttys.Sub("ttyUSB0"), folder + "/SIM1"}) {
        SCOPED_TRACE(entry);
        platform::PortWatcher watcher(nullptr, kSlowLookMs, QString::fromStdString(ttys.Path()));
        QSignalSpy changed(&watcher, &platform::PortWatcher::PortsChanged);
        std::remove(entry.c_str());
        QTest::qWait(30);  // a replug takes a moment, far less than a look's interval
        Touch(entry);
        EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0; }, 3 * kSlowLookMs));
    }
}

}  // namespace
}  // namespace kelvor::testing::platform_tests
