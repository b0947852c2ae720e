// A folder of simulated programmers that is not the operator's own is named in the window's
// log when the port list is made, and nothing from it is listed.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <cstdio>

#include "operations/widgets/TSilabProgrammer.h"
#include "support/Fakes.h"

namespace kelvor::ops {
namespace {

TEST(RuntimeFolderNote, AFolderOthersMayWriteToIsNamedInTheLog) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0700), 0);
    const QString folder = base.filePath("kelvor840gpx");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/ptmx"), folder + "/PLANTED"));
    const bool wasSet = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", base.path().toLocal8Bit());
    // Standard error goes to a file while the window makes its list.
    const QString errFile = base.filePath("stderr.txt");
    std::fflush(stderr);
    const int savedErr = ::dup(2);
    FILE* err = std::fopen(QFile::encodeName(errFile).constData(), "w");
    ASSERT_NE(err, nullptr);
    ::dup2(::fileno(err), 2);
    {
        testing::FakeDialogs boxes;
        TSilabProgrammer w;
        w.Context().Boxes = &boxes;
        w.show();
        QCoreApplication::processEvents();
        std::fflush(stderr);
        ::dup2(savedErr, 2);
        ::close(savedErr);
        std::fclose(err);
        QFile written(errFile);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QString onStderr = QString::fromUtf8(written.readAll());
        EXPECT_TRUE(onStderr.contains(QStringLiteral("Simulated devices in ") + folder))
            << onStderr.toStdString();
        const QString log = w.LogText();
        EXPECT_TRUE(log.contains(QStringLiteral("> Simulated devices in ") + folder))
            << log.toStdString();
        for (int i = 0; i < w.ComboBoxCOM->count(); ++i) {
            EXPECT_FALSE(w.ComboBoxCOM->itemText(i).contains(QStringLiteral("PLANTED")));
        }
    }
    if (wasSet) {
        qputenv("XDG_RUNTIME_DIR", saved);
    } else {
        qunsetenv("XDG_RUNTIME_DIR");
    }
}

}  // namespace
}  // namespace kelvor::ops
