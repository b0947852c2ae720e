#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace {

// Settings, recent jobs and production logs of the programs under test stay in a folder of
// the test run's own, never in the user's; and each case gets a fresh one, so a case sees
// none of what the cases before it in the same process saved.
void UseHome(const QTemporaryDir& home) {
    if (!home.isValid()) return;
    const QString config = home.filePath(QStringLiteral("config"));
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    // QSettings keeps the folder it found first.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
}

class FreshHomePerCase : public ::testing::EmptyTestEventListener {
  public:
    void OnTestStart(const ::testing::TestInfo&) override {
        home_ = std::make_unique<QTemporaryDir>();
        UseHome(*home_);
    }
    void OnTestEnd(const ::testing::TestInfo&) override { home_.reset(); }

  private:
    std::unique_ptr<QTemporaryDir> home_;
};

}  // namespace

// Window tests need an application object; logic tests do not mind one.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    UseHome(home);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshHomePerCase);
    return RUN_ALL_TESTS();
}
