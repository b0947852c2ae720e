/*
 * Supplies the statistics tests with log files of known content and with the results of programs
 * run on them. A test joins kHeader and Rec lines, or takes the Text of MakeKnownDay, and writes
 * it through Files into a temporary folder that is deleted with the object. Sum then counts the
 * folder in this process, or RunProgram starts a separate program on it and returns its exit code
 * and both outputs. Files must be filled before either and must outlive the program that reads it.
 */
#pragma once

// Production records written as the log writes them, into a folder of their own, and the
// programs the statistics tests start.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "stats/Summary.h"

namespace kelvor::stats::testing_support {

inline const std::string kHeader =
    "time,edition,channel,port,identity,chip,command,object_file,crc,acc,serial,result_code,"
    "result,duration_ms,job_file,counted\r\n";

// One record of the log's own columns.
inline std::string Rec(const std::string& time, int channel, int code,
                       const std::string& job = "/jobs/a.kjob",
                       const std::string& chip = "C8051F340", const std::string& command = "auto") {
    // The sixteen cells follow the order of kHeader, and the two must change together. Nothing is
    // quoted, so an argument holding a comma or a quote would break the line. Channel 1 gets port
    // /dev/ttyUSB0, and counted is 1 for code 0 alone.
    return time + ",en," + std::to_string(channel) + ",/dev/ttyUSB" + std::to_string(channel - 1) +
           ",Kelvor840GPX V4," + chip + "," + command + ",demo.hex,0A0B,FFFF,," +
           std::to_string(code) + ",> Channel " + std::to_string(channel) + ": result " +
           std::to_string(code) + ",1480," + job + "," + (code == 0 ? "1" : "0") + "\r\n";
}

// Turns a local time at a whole-hour offset into UTC milliseconds. The hour may drop below zero
// and borrows from the day: midnight on 2 January at +1 gives 23:00 UTC on the 1st.
inline int64_t Ms(int y, int mo, int d, int h, int mi, int offsetHours = 0) {
    return ((DaysFromCivil(y, mo, d) * 24 + h - offsetHours) * 60 + mi) * 60000LL;
}

struct Files {
    QTemporaryDir dir;
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(dir.path().toStdString() + "/" + name, std::ios::binary) << text;
    }
    [[nodiscard]] std::string Path() const { return dir.path().toStdString(); }
    Summary Sum(const Query& q) {
        Summary s;
        std::string problem;
        EXPECT_TRUE(SummarizeLogFolder(dir.path().toStdString(), q, &s, &problem)) << problem;
        return s;
    }
};
// A day of records whose figures the test counts itself while it writes them: channel 4
// is a bad socket.
struct KnownDay {
    std::string Text = kHeader;
    uint64_t Started = 0, Good = 0, Failed = 0;
    std::map<int, uint64_t> FailuresByCode;
    std::map<int, std::pair<uint64_t, uint64_t>> PartsAndFailuresByChannel;
    std::map<int, std::pair<uint64_t, uint64_t>> GoodAndFailedByHour;  // UTC hours
};

inline KnownDay MakeKnownDay(int records = 200) {
    KnownDay d;
    for (int i = 0; i < records; ++i) {
        const int hour = 8 + i / 50;
        const int channel = 1 + i % 4;
        // The tests run in this order. On channel 4 two records of three get 21; what is left gets
        // 49 at multiples of 13, then 69 at multiples of 29. Record 0 is thus a 49, and of 200
        // records 53 fail. The first ten hold two failures, records 0 and 7.
        const int code = channel == 4 && i % 3 != 0 ? 21 : i % 13 == 0 ? 49 : i % 29 == 0 ? 69 : 0;
        char time[40];
        std::snprintf(time, sizeof time, "2027-01-02T%02d:%02d:%02d.000Z", hour, (i % 50) / 2 + 10,
                      i % 60);
        d.Text += Rec(time, channel, code);
        ++d.Started;
        auto& [parts, failures] = d.PartsAndFailuresByChannel[channel];
        ++parts;
        auto& [good, failed] = d.GoodAndFailedByHour[hour];
        if (code == 0) {
            ++d.Good;
            ++good;
        } else {
            ++d.Failed;
            ++failed;
            ++failures;
            ++d.FailuresByCode[code];
        }
    }
    return d;
}

struct ProgramRun {
    int Exit = -1;
    std::string Out;
    std::string Err;
};

// Runs a program to its end; a run that outlives patienceMs is killed and fails the test.
inline ProgramRun RunProgram(const QString& program, const QStringList& arguments,
                             int patienceMs = 60000) {
    QProcess p;
    p.start(program, arguments);
    ProgramRun run;
    if (!p.waitForStarted(patienceMs)) {
        ADD_FAILURE() << program.toStdString() << " did not start";
        return run;
    }
    // Ends the program's standard input, so one that reads it meets the end instead of waiting for
    // text.
    p.closeWriteChannel();
    if (!p.waitForFinished(patienceMs)) {
        ADD_FAILURE() << program.toStdString() << " did not end in time";
        p.kill();
        p.waitForFinished(5000);
    }
    // A killed or crashed program gives -1, which cannot be taken for the 2 that the tests expect
    // of a refusal.
    run.Exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.Out = p.readAllStandardOutput().toStdString();
    run.Err = p.readAllStandardError().toStdString();
    return run;
}

inline QString CliPath() {
    return QStringLiteral(KELVOR_BINARY_DIR "/kelvor840gpx-cli");
}

}  // namespace kelvor::stats::testing_support
