// The bash completion installed with the package, run by bash against the program built here.

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include "cli/cli_support.h"

namespace kelvor::testing::cli {
namespace {

// The words bash would offer for the command line typed so far (its last word being
// completed).
std::string Complete(const std::string& typed) {
    // The typed text travels in the environment, so its quotes and spaces need no escaping inside
    // the script. read drops the blank at the end, so a line that ends in a space gets an empty
    // last word: "kelvor840gpx-cli --port " gives three words and COMP_CWORD 2. With nothing to
    // offer, printf still prints one empty line.
    const QString script =
        QStringLiteral(
            "source '%1'; read -r -a COMP_WORDS <<< \"$TYPED\"; "
            "[[ $TYPED == *' ' ]] && COMP_WORDS+=(''); "
            "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _kelvor840gpx_cli; "
            "printf '%s\\n' \"${COMPREPLY[@]}\"")
            .arg(QStringLiteral(KELVOR_SOURCE_DIR "/resources/completion/kelvor840gpx-cli"));
    QProcessEnvironment env = CliEnvironment();
    env.insert(QStringLiteral("TYPED"), QString::fromStdString(typed));
    // The build folder goes in front, so a program looked up by name is found there before an
    // installed one.
    env.insert(QStringLiteral("PATH"),
               QStringLiteral(KELVOR_BINARY_DIR ":") + env.value(QStringLiteral("PATH")));
    QProcess bash;
    bash.setProcessEnvironment(env);
    bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
    // A bash that does not start or hangs gives an empty string, which the comparisons with
    // expected words then report.
    if (!bash.waitForFinished(kPatienceMs)) return {};
    return bash.readAllStandardOutput().toStdString();
}

TEST(CliCompletion, OffersCommandsOptionsChipsAndPorts) {
    if (QStandardPaths::findExecutable(QStringLiteral("bash")).isEmpty()) GTEST_SKIP();
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLICOMP1"));
    EXPECT_EQ(Complete("kelvor840gpx-cli ver"), "verify\n");
    EXPECT_EQ(Complete("kelvor840gpx-cli --ch"), "--chip\n");
    EXPECT_NE(Complete("kelvor840gpx-cli --").find("--sn-start\n"), std::string::npos);
    // The prefix has to filter: the first check proves that a list came back at all, without which
    // the absence of Si4010xx would prove nothing.
    const std::string chips = Complete("kelvor840gpx-cli --chip C8051F34");
    EXPECT_NE(chips.find("C8051F340-GQ\n"), std::string::npos) << chips;
    EXPECT_EQ(chips.find("Si4010xx"), std::string::npos) << chips;
    // The port offered belongs to the simulator started above, so it must still be running here.
    EXPECT_NE(Complete("kelvor840gpx-cli --port ").find("CLICOMP1\n"), std::string::npos);
    EXPECT_EQ(Complete("kelvor840gpx-cli --voltage "), "3.3\n5\n");
}

}  // namespace
}  // namespace kelvor::testing::cli
