#pragma once

// The command line program run as a child process against simulated programmers. Waits are
// bounded by a patience that only keeps a broken run from hanging; nothing is measured.

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include "production/ProductionLog.h"
#include "simulator/SettingsDecoder.h"
#include "support/SimProcess.h"

namespace kelvor::testing::cli {

constexpr int kPatienceMs = 60000;

inline QString CliPath() {
    return QStringLiteral(KELVOR_BINARY_DIR "/kelvor840gpx-cli");
}
inline std::string Sample() {
    return KELVOR_SOURCE_DIR "/samples/demo_c8051f340.hex";
}
inline constexpr const char* kChip = "C8051F340-GQ";

struct CliRun {
    int Exit = -1;
    std::string Out;
    std::string Err;
    [[nodiscard]] bool Has(const std::string& text) const {
        return Out.find(text) != std::string::npos;
    }
    // The JSON events of a --json run, one per stdout line; an unparsable line fails the test
    // through an empty object with "event" missing.
    [[nodiscard]] std::vector<QJsonObject> Events() const {
        std::vector<QJsonObject> events;
        size_t at = 0;
        while (at < Out.size()) {
            size_t end = Out.find('\n', at);
            if (end == std::string::npos) end = Out.size();
            const QByteArray line = QByteArray::fromStdString(Out.substr(at, end - at));
            events.push_back(QJsonDocument::fromJson(line).object());
            at = end + 1;
        }
        return events;
    }
    [[nodiscard]] std::vector<QJsonObject> EventsOf(const char* kind) const {
        std::vector<QJsonObject> out;
        for (const QJsonObject& e : Events()) {
            if (e.value(QStringLiteral("event")).toString() == QLatin1String(kind))
                out.push_back(e);
        }
        return out;
    }
};

inline QStringList Q(const std::vector<std::string>& args) {
    QStringList out;
    for (const std::string& a : args) out << QString::fromStdString(a);
    return out;
}

// The program's local data folder (the production log's default place) for the runs of
// this test program: never the user's own.
inline QProcessEnvironment CliEnvironment() {
    static QTemporaryDir data;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    // Nor the user's settings (the line database's station among them).
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), data.filePath(QStringLiteral("config")));
    return env;
}
inline QString DefaultLogFolder() {
    return CliEnvironment().value(QStringLiteral("XDG_DATA_HOME")) +
           QStringLiteral("/kelvor840gpx-cli/logs");
}

// Every job option of the command line, each away from its default (--no-lock apart: it
// contradicts --lock-byte, and has tests of its own).
inline const std::vector<std::string> kJobOptions = {"--interface",
                                                     "c2",
                                                     "--voltage",
                                                     "5",
                                                     "--lock-byte",
                                                     "0x5A",
                                                     "--sn-start",
                                                     "$1234",
                                                     "--sn-gain",
                                                     "2",
                                                     "--sn-address",
                                                     "0xFFF0",
                                                     "--sn-big-endian",
                                                     "--quantity",
                                                     "100",
                                                     "--power-on-ms",
                                                     "200",
                                                     "--auto-detect",
                                                     "600,900"};

inline std::vector<std::string> Join(std::vector<std::string> a,
                                     const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline CliRun RunCli(const std::vector<std::string>& args,
                     const QProcessEnvironment& env = CliEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(CliPath(), Q(args));
    CliRun run;
    if (!p.waitForStarted(kPatienceMs) || !p.waitForFinished(kPatienceMs)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.Exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.Out = p.readAllStandardOutput().toStdString();
    run.Err = p.readAllStandardError().toStdString();
    return run;
}

// The frames a simulator logged, notes dropped.
inline std::vector<std::string> LoggedFrames(const std::string& path) {
    std::vector<std::string> frames;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') frames.push_back(line);
    }
    return frames;
}

// One logged frame's bytes.
inline std::vector<uint8_t> FrameBytes(const std::string& frame) {
    std::vector<uint8_t> bytes;
    std::istringstream in(frame);
    for (std::string hex; in >> hex;)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex, nullptr, 16)));
    return bytes;
}

// The first settings request in a simulator's log, decoded by the simulator's own reader.
inline bool LoggedSettings(const std::string& log, sim::SettingsRecord* out,
                           std::string* frame = nullptr) {
    for (const std::string& line : LoggedFrames(log)) {
        const std::vector<uint8_t> bytes = FrameBytes(line);
        if (bytes.size() != sim::kSettingsRequestLength) continue;
        if (frame != nullptr) *frame = line;
        return sim::DecodeSettingsRequest(bytes.data(), bytes.size(), true, *out) == 0;
    }
    return false;
}

// The serial number at address (inside the first 4 KB block) in every first program block a
// simulator took, in order. A frame the simulator refused (a note follows it) reached no chip.
inline std::vector<uint32_t> SerialsReceived(const std::string& log, uint32_t address) {
    constexpr uint8_t kProgramBlock = 0x95;
    constexpr size_t kBlockDataAt = 8 + 64;  // header, then the job's common block
    constexpr size_t kProgramFrameSize = kBlockDataAt + 4096 + 2;
    std::vector<uint32_t> serials;
    std::ifstream in(log);
    bool pending = false;
    uint32_t candidate = 0;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '#') {
            if (line.find("refused") != std::string::npos ||
                line.find("answered with status") != std::string::npos)
                pending = false;
            continue;
        }
        if (pending) serials.push_back(candidate);
        pending = false;
        const std::vector<uint8_t> b = FrameBytes(line);
        if (b.size() != kProgramFrameSize || b[0] != kProgramBlock || b[1] != 0 || b[2] != 0)
            continue;
        const size_t at = kBlockDataAt + address;
        candidate = uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
                    uint32_t{b[at + 3]} << 24;
        pending = true;
    }
    if (pending) serials.push_back(candidate);
    return serials;
}

// Every record of the production log files in folder, oldest file first, header dropped.
inline std::vector<std::vector<std::string>> LogRecords(const QString& folder) {
    std::vector<std::vector<std::string>> records;
    const QStringList files =
        QDir(folder).entryList({QStringLiteral("production-*.csv")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile f(QDir(folder).filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            std::string line = lines[i].toStdString();
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::vector<std::string> fields;
            if (!line.empty() && production::SplitCsvLine(line, &fields)) records.push_back(fields);
        }
    }
    return records;
}

// Columns of a log record.
enum LogColumn : size_t {
    kTime = 0,
    kEdition,
    kChannel,
    kPort,
    kIdentity,
    kChipColumn,
    kCommand,
    kObjectFile,
    kCrc,
    kAcc,
    kSerial,
    kCode,
    kResult,
    kDuration,
    kJobFile,
    kCounted,
    kStation,
    kOperator,
    kSeries,
    kColumns
};

// A simulator with a request log in a private folder.
struct LoggedSim {
    SimProcess Sim;
    QTemporaryDir Dir;
    std::string Log;
    bool Start(const std::string& name, std::vector<std::string> args = {}) {
        Log = Dir.filePath(QStringLiteral("requests.log")).toStdString();
        args.insert(args.begin(), {"--log", Log});
        return Sim.Start(name, args);
    }
    [[nodiscard]] std::string Port() const { return Sim.PortPath(); }
};

// Simulators ended in the reverse order of their start (each puts back the runtime folder it
// found).
struct Sims {
    std::vector<std::unique_ptr<LoggedSim>> All;
    ~Sims() {
        while (!All.empty()) All.pop_back();
    }
    bool Start(size_t count, const std::string& name, const std::vector<std::string>& args = {}) {
        for (size_t i = 0; i < count; ++i) {
            All.push_back(std::make_unique<LoggedSim>());
            if (!All.back()->Start(name + std::to_string(i + 1), args)) return false;
        }
        return true;
    }
    // One more, named as given; Started() tells whether every one added so started.
    LoggedSim& Add(const std::string& name, const std::vector<std::string>& args = {}) {
        All.push_back(std::make_unique<LoggedSim>());
        allStarted_ = All.back()->Start(name, args) && allStarted_;
        return *All.back();
    }
    [[nodiscard]] bool Started() const { return allStarted_; }
    [[nodiscard]] std::vector<std::string> PortArgs() const {
        std::vector<std::string> args;
        for (const auto& sim : All) args.insert(args.end(), {"--port", sim->Port()});
        return args;
    }

  private:
    bool allStarted_ = true;
};

}  // namespace kelvor::testing::cli
