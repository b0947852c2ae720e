// What the command line says: the JSON events a script reads, the list's table, the identity
// of each channel, and how much is shown with -q and -v.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <memory>
#include <set>

#include <QProcess>

#include "cli/cli_support.h"

namespace kelvor::testing::cli {
namespace {

// A missing key or a value that is not a string reads as empty, so a comparison fails with a
// message instead of stopping the test program.
std::string Text(const QJsonObject& e, const char* key) {
    return e.value(QLatin1String(key)).toString().toStdString();
}

// Every event of a run carries the schema, and the last one is done with the exit status.
void ExpectWellFormed(const CliRun& run) {
    // The assertion on an empty list guards the back() calls below. It leaves this helper alone,
    // and the calling test goes on.
    const auto events = run.Events();
    ASSERT_FALSE(events.empty()) << run.Out;
    for (const QJsonObject& e : events) {
        EXPECT_EQ(e.value(QStringLiteral("schema")).toInt(), 1) << run.Out;
    }
    EXPECT_EQ(Text(events.back(), "event"), "done") << run.Out;
    EXPECT_EQ(events.back().value(QStringLiteral("exit")).toInt(), run.Exit) << run.Out;
}

TEST(CliEvents, EveryRunEndsWithDoneAndEveryEventHasTheSchema) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIE1"));
    // The mix is deliberate in its outcomes: jobs that talk to the programmer, an unknown option,
    // an unknown command, no command at all, two options that contradict each other, and a command
    // that needs no port. The exit status is not fixed here; it just has to match the one in the
    // done event.
    const std::vector<std::vector<std::string>> runs = {
        {"--json", "--port", sim.Port(), "--chip", kChip, "--file", Sample(), "auto"},
        {"--json", "--port", sim.Port(), "list"},
        {"--json", "--bogus", "list"},
        {"--json", "burn"},
        {"--json", "--port", sim.Port()},
        {"--json", "--no-lock", "--lock", "verify"},
        {"--json", "chips", "F34"},
    };
    for (const auto& args : runs) {
        const CliRun run = RunCli(args);
        ExpectWellFormed(run);
    }
    // At least one run must have reached the simulator, or the loop could have passed on refusals
    // alone.
    EXPECT_EQ(LoggedFrames(sim.Log).size() > 0, true);
}

TEST(CliEvents, RefusedArgumentsAreARefusalMessageThenDone) {
    const CliRun run = RunCli({"--json", "--bogus", "list"});
    EXPECT_EQ(run.Exit, 2);
    const auto events = run.Events();
    // Exactly two events: the size is asserted first because both are then read by index.
    ASSERT_EQ(events.size(), 2u) << run.Out;
    EXPECT_EQ(Text(events[0], "kind"), "refusal");
    EXPECT_EQ(Text(events[1], "event"), "done");
}

TEST(CliEvents, HangupEndsTheRunWithDone) {
    LoggedSim sim;
    // The signal has to arrive while the job is still under way, so this simulator is given a baud
    // rate of its own.
    ASSERT_TRUE(sim.Start("CLIE2", {"--baud", "38400"}));
    QProcess p;
    p.setProcessEnvironment(CliEnvironment());
    p.start(CliPath(),
            Q({"--json", "--port", sim.Port(), "--chip", kChip, "--file", Sample(), "auto"}));
    ASSERT_TRUE(p.waitForStarted(kPatienceMs));
    std::string out;
    // Waits for the first progress event, which shows that the job is running and can be
    // interrupted. What is read here is gone from the process's buffer, so it is kept in out. The
    // loop also ends when no output comes within the time allowed.
    while (out.find("\"progress\"") == std::string::npos && p.waitForReadyRead(kPatienceMs)) {
        out += p.readAllStandardOutput().toStdString();
    }
    ::kill(static_cast<pid_t>(p.processId()), SIGHUP);
    ASSERT_TRUE(p.waitForFinished(kPatienceMs));
    CliRun run;
    // Death by the signal itself becomes -1, so it cannot pass for the orderly exit 130 expected
    // below.
    run.Exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Joins the part read before the signal with the rest; the checks need the whole stream, as an
    // event may be split between the two.
    run.Out = out + p.readAllStandardOutput().toStdString();
    EXPECT_EQ(run.Exit, 130);
    ExpectWellFormed(run);
}

TEST(CliEvents, ProgressNamesItsStepAndNeverGoesBackWithinIt) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIE3"));
    const CliRun run =
        RunCli({"--json", "--port", sim.Port(), "--chip", kChip, "--file", Sample(), "auto"});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const auto progress = run.EventsOf("progress");
    // With few or no events the loop below would have next to nothing to compare.
    ASSERT_GT(progress.size(), 10u);
    int step = 0;
    int value = 0;
    std::set<std::string> names;
    for (const QJsonObject& e : progress) {
        const int s = e.value(QStringLiteral("step_number")).toInt();
        const int v = e.value(QStringLiteral("value")).toInt();
        EXPECT_FALSE(Text(e, "step").empty()) << run.Out;
        names.insert(Text(e, "step"));
        // Values are compared within one step, because a new step may start again from a low
        // value: step 1 at 100 followed by step 2 at 0 is in order, while step 2 at 40 followed by
        // step 2 at 30 is not.
        if (s == step) {
            EXPECT_GE(v, value) << "went back within step " << s;
        }
        // Step numbers may repeat or grow, but a return to an earlier step fails.
        EXPECT_GE(s, step);
        step = s;
        value = v;
    }
    EXPECT_GT(names.size(), 1u);  // more than one step, each by its name
}

TEST(CliEvents, VerifyDifferenceCarriesAddressImageAndChip) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIE4"));  // a blank chip: the first byte of the image differs
    const CliRun run =
        RunCli({"--json", "--port", sim.Port(), "--chip", kChip, "--file", Sample(), "verify"});
    EXPECT_EQ(run.Exit, 1);
    const auto messages = run.EventsOf("message");
    // The difference is reported as a message of kind "question", so it is picked by its kind and
    // not by its place among the other messages.
    const auto difference =
        std::find_if(messages.begin(), messages.end(),
                     [](const QJsonObject& e) { return Text(e, "kind") == "question"; });
    // Must stop the test when nothing was found, since the iterator is dereferenced below.
    ASSERT_NE(difference, messages.end()) << run.Out;
    EXPECT_TRUE(difference->contains(QStringLiteral("address"))) << run.Out;
    // 0xFF is what the blank chip holds at the address that differs.
    EXPECT_EQ(difference->value(QStringLiteral("chip")).toInt(), 0xFF) << run.Out;
    EXPECT_TRUE(difference->contains(QStringLiteral("image"))) << run.Out;
}

// Two programmers that answer different identities: each channel carries its own.
TEST(CliEvents, EachChannelCarriesItsOwnProgrammersIdentity) {
    LoggedSim a;
    ASSERT_TRUE(a.Start("CLID1", {"--identity", "Kelvor840GPX V4.1"}));
    LoggedSim b;
    ASSERT_TRUE(b.Start("CLID2", {"--identity", "Kelvor840GPX V4.2"}));
    // The order of the --port options decides the order of the found events: a first, then b.
    const CliRun list = RunCli({"--json", "--port", a.Port(), "--port", b.Port(), "list"});
    const auto found = list.EventsOf("found");
    ASSERT_EQ(found.size(), 2u) << list.Out;
    EXPECT_EQ(Text(found[0], "identity"), "Kelvor840GPX V4.1");
    EXPECT_EQ(Text(found[1], "identity"), "Kelvor840GPX V4.2");

    QTemporaryDir logs;
    const CliRun run = RunCli({"--port", a.Port(), "--port", b.Port(), "--chip", kChip, "--file",
                               Sample(), "--log-dir", logs.path().toStdString(), "blank"});
    EXPECT_EQ(run.Exit, 0) << run.Out << run.Err;
    // Keyed by the channel column, so the order in which the two channels finish does not matter.
    // A channel without a record reads as an empty identity and fails the comparison.
    std::map<std::string, std::string> identityOf;
    for (const auto& record : LogRecords(logs.path())) {
        identityOf[record[kChannel]] = record[kIdentity];
    }
    EXPECT_EQ(identityOf["1"], "Kelvor840GPX V4.1");
    EXPECT_EQ(identityOf["2"], "Kelvor840GPX V4.2");
}

TEST(CliEvents, ListPrintsItsTableOnly) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIT1", {"--identity", "Kelvor840GPX V4.2"}));
    const CliRun run = RunCli({"--port", sim.Port(), "list"});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    // Compares the whole output, so one extra line or a changed tab breaks it. Scripts may split
    // the line at its tabs into port, channel and identity.
    EXPECT_EQ(run.Out, sim.Port() + "\tchannel 1\tKelvor840GPX V4.2\n");
    const CliRun json = RunCli({"--json", "--port", sim.Port(), "list"});
    // With --json the same content arrives as a found event, and the table line must not be sent a
    // second time.
    EXPECT_TRUE(json.EventsOf("line").empty()) << json.Out;
    EXPECT_EQ(json.EventsOf("found").size(), 1u) << json.Out;
}

TEST(CliEvents, QuietShowsTheResultsOnlyAndVerboseTheBytes) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIQ1"));
    // The three runs share these arguments and differ by the option put in front, so what changes
    // in the output comes from -q or -v.
    const std::vector<std::string> job = {"--port", sim.Port(), "--chip", kChip, "blank"};
    const CliRun normal = RunCli(job);
    ASSERT_EQ(normal.Exit, 0) << normal.Err;
    EXPECT_TRUE(normal.Has("> Find Device")) << normal.Out;
    const CliRun quiet = RunCli(Join({"-q"}, job));
    EXPECT_EQ(quiet.Exit, 0) << quiet.Err;
    EXPECT_FALSE(quiet.Has("> Find Device")) << quiet.Out;
    // The one line left is the channel's result.
    EXPECT_EQ(std::count(quiet.Out.begin(), quiet.Out.end(), '\n'), 1) << quiet.Out;
    // The quiet line must appear word for word in the normal output: -q leaves lines out and does
    // not reword them.
    EXPECT_TRUE(normal.Has(quiet.Out)) << quiet.Out;
    const CliRun verbose = RunCli(Join({"-v"}, job));
    EXPECT_EQ(verbose.Exit, 0) << verbose.Err;
    // The bytes go to standard error, which keeps standard output for the results. The number in
    // front is the channel, and the arrow tells bytes sent from bytes received.
    EXPECT_NE(verbose.Err.find("1 > C0 A3 A5 35 C0"), std::string::npos) << verbose.Err;
    EXPECT_NE(verbose.Err.find("1 < C0"), std::string::npos) << verbose.Err;
    // Standard error is no terminal here: no escape codes, whatever is shown.
    EXPECT_EQ(verbose.Err.find('\033'), std::string::npos);
}

TEST(CliEvents, PortAndChipComeFromTheEnvironmentWhenNotGiven) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIV9"));
    // Port and chip are set in the child's environment alone, so the other tests in this process
    // do not see them.
    QProcessEnvironment env = CliEnvironment();
    env.insert(QStringLiteral("KELVOR840GPX_PORT"), QString::fromStdString(sim.Port()));
    env.insert(QStringLiteral("KELVOR840GPX_CHIP"), QString::fromLatin1(kChip));
    QProcess p;
    p.setProcessEnvironment(env);
    // No --port and no --chip here; a run that ignored the variables would lack both.
    p.start(CliPath(), {QStringLiteral("--json"), QStringLiteral("blank")});
    ASSERT_TRUE(p.waitForFinished(kPatienceMs));
    CliRun run;
    run.Exit = p.exitCode();
    run.Out = p.readAllStandardOutput().toStdString();
    EXPECT_EQ(run.Exit, 0) << run.Out << p.readAllStandardError().toStdString();
    const auto found = run.EventsOf("found");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(Text(found[0], "port"), sim.Port());
    // More than one frame shows that the job went on past its first request.
    EXPECT_GT(LoggedFrames(sim.Log).size(), 1u);
}

TEST(CliEvents, HelpAndHelpAllNameTheProgramNotItsPath) {
    for (const char* option : {"--help", "--help-all"}) {
        const CliRun run = RunCli({option});
        EXPECT_EQ(run.Exit, 0) << option << run.Err;
        // rfind with position 0 tests for a prefix: the usage line must be the very start of the
        // output, with nothing printed before it.
        EXPECT_EQ(run.Out.rfind("Usage: kelvor840gpx-cli [options] COMMAND\n", 0), 0u)
            << option << run.Out;
        EXPECT_NE(run.Out.find("--quiet"), std::string::npos) << option;
    }
}

// More programmers than channels: the four used are named.
TEST(CliEvents, MoreThanFourProgrammersSaysWhichFourAreUsed) {
    LoggedSim first;
    ASSERT_TRUE(first.Start("CLIP1"));
    // Four more in the same folder, so that the list finds five.
    std::vector<std::unique_ptr<QProcess>> more;
    // These are plain processes because every LoggedSim has a runtime folder of its own. A
    // QProcess inherits this process's environment, and with it the folder of the first simulator.
    for (int i = 2; i <= 5; ++i) {
        auto sim = std::make_unique<QProcess>();
        sim->start(QStringLiteral(KELVOR_SIM_PATH),
                   {QStringLiteral("--name"), QStringLiteral("CLIP%1").arg(i)});
        // The line is printed once the simulator has its link, so waiting for it keeps the list
        // from running before all five are there.
        ASSERT_TRUE(sim->waitForReadyRead(kPatienceMs));  // "<link> -> <terminal>"
        more.push_back(std::move(sim));
    }
    // No --port is given, so the program has to find the programmers by itself.
    const CliRun run = RunCli({"list"});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    const std::string folder = first.Sim.AnnounceFolder() + "/";
    // The names must come in this order, which makes the choice of four predictable: CLIP5 is the
    // one left out.
    EXPECT_NE(run.Err.find("5 programmers found; the first four are used: " + folder + "CLIP1, " +
                           folder + "CLIP2, " + folder + "CLIP3, " + folder + "CLIP4"),
              std::string::npos)
        << run.Err;
    // Ends the extra simulators in an orderly way. After a failed assertion above this is skipped,
    // and the QProcess destructors kill them instead.
    for (auto& sim : more) {
        sim->terminate();
        sim->waitForFinished(kPatienceMs);
    }
}

}  // namespace
}  // namespace kelvor::testing::cli
