#pragma once

#include <optional>
#include <string>

#include "job/ChipView.h"
#include "job/OptionView.h"

namespace kelvor::cli {

// What a run is asked to do to the chip: the chip, the object file and the job's options, as
// texts exactly as given. Every field is optional, so that a job file can fill a request
// first and the command line's own options then overlay it (Overlay).
struct JobRequest {
    std::optional<std::string> Chip;  // catalog caption, any case
    std::optional<std::string> File;
    std::optional<std::string> Interface;  // "c2" or "jtag"
    std::optional<std::string> Voltage;    // "3.3" or "5"
    std::optional<bool> NoLock;
    std::optional<std::string> LockByte;
    std::optional<std::string> SnStart;
    std::optional<std::string> SnGain;
    std::optional<std::string> SnAddress;
    std::optional<bool> SnOnline;
    std::optional<bool> SnBigEndian;
    std::optional<std::string> Quantity;
    std::optional<std::string> PowerOnMs;
    std::optional<std::string> AutoDetect;  // "IN_MS,OUT_MS"
};

// The request with every field that top sets taken from top.
[[nodiscard]] JobRequest Overlay(const JobRequest& base, const JobRequest& top);

// Puts the request's options onto the option state the chosen chip left, as an operator
// would set the controls: only what the request names changes. Every value goes through the
// window's integer conversion and the limits of its control. On a bad value returns false
// with a message naming the option and the value in *error; *state is then unchanged.
[[nodiscard]] bool ApplyJobOptions(const JobRequest& request, const job::FamilySetup& setup,
                                   job::OptionState* state, std::string* error);

// The index of the catalog entry whose caption matches, ignoring case; -1 when none does.
[[nodiscard]] int FindChipCaption(const std::string& caption);

}  // namespace kelvor::cli
