// The way from a run to its station's helper, where no helper can serve: the run is told at
// once, so that it reaches the line database itself without waiting for one.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "production/StationLink.h"

namespace kelvor::production {
namespace {

// XDG_RUNTIME_DIR set for the scope of one case, put back after.
class RuntimeFolder {
  public:
    explicit RuntimeFolder(const QString& path) : before_(qgetenv("XDG_RUNTIME_DIR")) {
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path));
    }
    ~RuntimeFolder() {
        if (before_.isNull()) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            qputenv("XDG_RUNTIME_DIR", before_);
        }
    }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

  private:
    QByteArray before_;
};

TEST(StationLink, GivesUpAtOnceWhenNoHelperCanServe) {
    struct Case {
        const char* What;
        const char* Program;  // what is started as the helper
        int Depth;            // folders of 40 characters under the scratch folder
    };
    const Case cases[] = {
        {"a helper that ends at once, serving nothing", "/bin/false", 0},
        {"a runtime folder too deep for a socket's name", "/bin/true", 3},
    };
    for (const Case& c : cases) {
        QTemporaryDir scratch;
        QString runtime = scratch.filePath(QStringLiteral("run"));
        for (int i = 0; i < c.Depth; ++i)
            runtime += QLatin1Char('/') + QString(40, QLatin1Char('d'));
        const RuntimeFolder folder(runtime);
        linedb::StationSettings settings;
        settings.Uri = QStringLiteral("postgresql://nobody@127.0.0.1:9/none");
        std::string why;
        QElapsedTimer took;
        took.start();
        const auto link = StationLink::Open(
            settings, scratch.filePath(QStringLiteral("logs")),
            HelperProgram{QString::fromLatin1(c.Program), {}, QStringLiteral("t")}, &why);
        EXPECT_EQ(link, nullptr) << c.What;
        EXPECT_LT(took.elapsed(), 1500) << c.What;
        EXPECT_FALSE(why.empty()) << c.What;
    }
}

}  // namespace
}  // namespace kelvor::production
