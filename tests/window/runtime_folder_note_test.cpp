// A folder of simulated programmers that is not the operator's own is named in the window's
// log when the port list is made, and nothing from it is listed.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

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
    {
        testing::FakeDialogs boxes;
        TSilabProgrammer w;
        w.Context().Boxes = &boxes;
        w.show();
        QCoreApplication::processEvents();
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
