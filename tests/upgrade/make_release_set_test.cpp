#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "tests/upgrade/ReleaseSigning.h"
#include "upgrade_tool/ReleaseSet.h"

namespace kelvor::upgrade {
namespace {

const QString kTool = QStringLiteral(KELVOR_MAKE_RELEASE_SET_PATH);
const QString kDemoKey = QStringLiteral(KELVOR_SOURCE_DIR "/releases/demo.key");
const QString kDemoSet = QStringLiteral(KELVOR_SOURCE_DIR "/releases/demo.krs");

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ToolRun RunTool(const QStringList& args) {
    QProcess process;
    process.start(kTool, args);
    ToolRun run;
    if (!process.waitForFinished(30000)) return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString Hex2(unsigned value) {
    return QString("0x%1").arg(value, 0, 16);
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class MakeReleaseSet : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        demo = std::make_unique<ReleaseSet>();
        const QByteArray path = kDemoSet.toLocal8Bit();
        ASSERT_EQ(LoadReleaseSet(path.constData(), demo.get()), ReleaseSetStatus::Ok);
        for (const auto& [name, image] : {std::pair{"v3", &demo->v3}, std::pair{"v1", &demo->v1}}) {
            const std::vector<uint8_t> bytes(image->bytes.begin(), image->bytes.end());
            ASSERT_TRUE(testing::WriteBytes(dir.filePath(QString(name) + ".bin"), bytes));
        }
    }

    // The arguments that remake the demo set from its own parts, into out.
    QStringList DemoArguments(const QString& out) const {
        QByteArray table(reinterpret_cast<const char*>(demo->keyTable.data()),
                         demo->keyTableLength);
        QStringList args = {"--key",         kDemoKey,
                            "--kind",        "demo",
                            "--version",     QString::fromStdString(VersionText(demo->version)),
                            "--common-mask", Hex2(demo->commonMask),
                            "--key-table",   QString::fromLatin1(table.toHex()),
                            "--out",         out};
        for (const auto& [name, image] : {std::pair{"v3", &demo->v3}, std::pair{"v1", &demo->v1}}) {
            args << QString("--%1-image").arg(name) << dir.filePath(QString(name) + ".bin")
                 << QString("--%1-masks").arg(name)
                 << Hex2(image->evenMask) + "," + Hex2(image->oddMask)
                 << QString("--%1-sums").arg(name)
                 << Hex2(image->expectedSum1) + "," + Hex2(image->expectedSum2);
        }
        return args;
    }

    QTemporaryDir dir;
    std::unique_ptr<ReleaseSet> demo;
};

TEST_F(MakeReleaseSet, RemakesTheDemoSetByteForByte) {
    const QString out = dir.filePath("again.krs");
    const ToolRun run = RunTool(DemoArguments(out));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(ReadAll(out), ReadAll(kDemoSet));
    EXPECT_FALSE(QFileInfo::exists(out + ".part"));
}

struct BadInput {
    const char* name;
    QString option;
    QString value;
};

TEST_F(MakeReleaseSet, RefusesWhatWouldNotMakeAUsableSet) {
    const QString shortImage = dir.filePath("short.bin");
    ASSERT_TRUE(testing::WriteBytes(shortImage, std::vector<uint8_t>(kReleaseImageBytes - 1)));
    const std::vector<BadInput> cases = {
        {"demo key for a production set", "--kind", "production"},
        {"unknown kind", "--kind", "beta"},
        {"version not a version", "--version", "1.x"},
        {"key table of nine bytes", "--key-table", "000102030405060708"},
        {"key table not hexadecimal", "--key-table", "zz0102030405060708090a"},
        {"image one byte short", "--v1-image", shortImage},
        {"mask past a byte", "--v3-masks", "0x100,0"},
        {"sums without a comma", "--v1-sums", "12"},
        {"not a key file", "--key", shortImage},
    };
    for (const BadInput& c : cases) {
        const QString out = dir.filePath("refused.krs");
        QStringList args = DemoArguments(out);
        args[args.indexOf(c.option) + 1] = c.value;
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_FALSE(run.err.isEmpty()) << c.name;
        EXPECT_FALSE(QFileInfo::exists(out)) << c.name;
    }
    QStringList missing = DemoArguments(dir.filePath("refused.krs"));
    missing.removeAt(missing.indexOf("--v3-sums") + 1);
    missing.removeAll("--v3-sums");
    EXPECT_NE(RunTool(missing).exitCode, 0);
}

TEST_F(MakeReleaseSet, NewKeysArePrivateAndNeverReplaceOne) {
    const QString key = dir.filePath("fresh.key");
    const ToolRun made = RunTool({"--new-key", key});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QByteArray text = ReadAll(key);
    EXPECT_EQ(text.size(), 65);  // 64 hexadecimal digits and a line end
    EXPECT_EQ(QFileInfo(key).permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_NE(RunTool({"--new-key", key}).exitCode, 0);
    EXPECT_EQ(ReadAll(key), text);
    // A key the tool does not hold signs nothing, whatever the kind.
    for (const char* kind : {"production", "demo"}) {
        QStringList args = DemoArguments(dir.filePath("stranger.krs"));
        args[args.indexOf("--key") + 1] = key;
        args[args.indexOf("--kind") + 1] = kind;
        EXPECT_EQ(RunTool(args).exitCode, 1) << kind;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("stranger.krs"))) << kind;
    }
    // The public half printed is the one the tool holds for the demo key.
    const ToolRun shown = RunTool({"--public-key", kDemoKey});
    ASSERT_EQ(shown.exitCode, 0);
    QByteArray hex = QByteArray(reinterpret_cast<const char*>(kBuiltInReleaseKeys.demo.data()),
                                kReleasePublicKeyBytes)
                         .toHex();
    EXPECT_TRUE(shown.out.contains(QString::fromLatin1(hex))) << shown.out.toStdString();
}

}  // namespace
}  // namespace kelvor::upgrade
