// What a run keeps: the production records, the job's series and the number a verified part
// holds. Each check is made before the first request.

#include <cstdio>

#include <QFileInfo>

#include "cli/RunController.h"
#include "editions/CliTexts.h"
#include "editions/JobFileTexts.h"
#include "job/JobOptions.h"
#include "operations/AppContext.h"
#include "operations/Commands.h"
#include "production/JobFile.h"
#include "production/ProductionRecorder.h"

namespace kelvor::cli {

namespace {

std::string Format(const char* format, const std::string& a, const std::string& b = {},
                   const std::string& c = {}) {
    char text[2048];
    std::snprintf(text, sizeof text, format, a.c_str(), b.c_str(), c.c_str());
    return text;
}

}  // namespace

int RunController::PrepareRecords() {
    if (args_.NoLog) {
        recorder_->DisableLog();
        views_->AppendLine(editions::jobFileTexts().NoLog);
    } else {
        // A line that must trace every part makes none it cannot trace.
        std::string reason;
        if (!recorder_->CheckLog(&reason)) return Refuse(reason);
    }
    if (args_.Command == CliCommand::Program && job::OnlineSerialWanted(views_->Options)) {
        std::string refusal;
        if (!ops::OnlineSerialFits(*ctx_, &refusal)) return Refuse(refusal);
    }
    if (args_.Serial) {
        uint32_t value = 0;
        if (!job::ParseInteger32(*args_.Serial, &value)) {
            return Refuse("--serial " + *args_.Serial + ": " +
                          editions::cliTexts().ReasonNotInteger);
        }
        verifySerial_ = value;
    }
    return kExitOk;
}

int RunController::UseJobSeries() {
    // The series goes on from the job's next number; --sn-start may move it on, never back.
    uint32_t floor = 0;
    uint32_t start = 0;
    if (args_.Job.SnStart && views_->Options.CheckBoxSN &&
        job::ParseInteger32(views_->Options.SNEdit, &start)) {
        if (start < jobFile_.Serial.NextSerial) {
            return Refuse(Format(editions::cliTexts().SnStartBehind, *args_.Job.SnStart,
                                 *args_.JobPath, std::to_string(jobFile_.Serial.NextSerial)));
        }
        floor = start;
    }
    recorder_->UseJob(QString::fromStdString(*args_.JobPath), jobFile_, floor);
    return kExitOk;
}

int RunController::CheckJobTarget(job::SerialState* serial) {
    const auto& t = editions::cliTexts();
    const QString target = QFileInfo(QString::fromStdString(args_.SaveJobPath)).absoluteFilePath();
    // Saving over a job starts its series again.
    if (QFileInfo(target).exists() && !args_.Force) {
        return Refuse(Format(t.JobExists, args_.SaveJobPath));
    }
    // A job saved from another one gets a series of its own, from a first number the operator
    // gives: the two must never hand out the same numbers unnoticed.
    if (args_.JobPath && target != QString::fromStdString(*args_.JobPath) &&
        views_->Options.CheckBoxSN && !args_.Job.SnStart) {
        return Refuse(Format(t.SnStartNeeded, args_.SaveJobPath, *args_.JobPath));
    }
    // The file gets a series of its own when it is written (SaveJobWithSeries).
    serial->PartsProgrammed = 0;
    return kExitOk;
}

void RunController::SetVerifySerial() {
    if (args_.Command != CliCommand::Verify || !verifySerial_) return;
    // The number the operator says the part holds stands in for the image's bytes there.
    for (size_t i = 0; i < bound_; ++i)
        ops::SetChannelSerial(*ctx_, ctx_->Channels[i], *verifySerial_);
}

}  // namespace kelvor::cli
