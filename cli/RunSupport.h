#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "cli/CliArguments.h"
#include "job/ChipSetup.h"
#include "job/JobRecord.h"
#include "link/ChannelLink.h"
#include "link/Identify.h"
#include "link/SerialPort.h"
#include "operations/JobApply.h"
#include "operations/OperationTimer.h"

namespace kelvor::platform {
class QtSerialPort;
}

namespace kelvor::cli {

// The channel's serial port as the logic sees it: every write is counted and tells the views
// which channel the logic is working on.
class CountingPort : public link::SerialPort {
  public:
    using Written = std::function<void(const uint8_t* bytes, size_t count)>;
    CountingPort(platform::QtSerialPort& serial, uint64_t& sent, Written active)
        : serial_(serial), sent_(sent), active_(std::move(active)) {}
    bool Open(const std::string& name, std::string* error) override;
    [[nodiscard]] bool IsOpen() const override;
    void Close() override;
    bool Write(const uint8_t* bytes, size_t count) override;
    [[nodiscard]] bool NeedsSettling() const override;

  private:
    platform::QtSerialPort& serial_;
    uint64_t& sent_;
    Written active_;
};

// The start-up lists exactly the ports given, none probed.
class FixedPorts : public link::PortEnumerator {
  public:
    explicit FixedPorts(std::vector<std::string> names) : names_(std::move(names)) {}
    [[nodiscard]] std::vector<std::string> Candidates() override { return names_; }
    [[nodiscard]] bool CanOpenExclusively(const std::string&) override { return true; }

  private:
    std::vector<std::string> names_;
};

// printf with texts (and a channel number) as the arguments.
[[nodiscard]] std::string Printf(const char* format, const std::string& a,
                                 const std::string& b = {});
[[nodiscard]] std::string PrintfChannel(const char* format, int channel, const std::string& a = {},
                                        const std::string& b = {});

// A job's object file that changed since the job was saved is used only when the command
// line says so.
class CommandLineAnswer : public ops::ChangedFileQuestion {
  public:
    explicit CommandLineAnswer(bool accept) : accept_(accept) {}
    bool UseChangedFile(const std::string&) override {
        asked_ = true;
        return accept_;
    }
    [[nodiscard]] bool Asked() const { return asked_; }

  private:
    bool accept_;
    bool asked_ = false;
};

[[nodiscard]] QString Q(const std::string& text);
// The object file's size and time, none when there is no file or it cannot be read.
[[nodiscard]] std::optional<job::ObjectFileStamp> StampOf(const std::string& path);

// The identify answer may take up to the logic's own wait for it.
constexpr int64_t kIdentifyWaitMs = int64_t{link::kIdentifyTimeoutTicks} * ops::kTimerIntervalMs;

// The name of the step a channel's log line announces: "> Channel2 : Do Chip Erase......"
// gives "Do Chip Erase".
[[nodiscard]] std::string StepName(const std::string& line);

// The file kinds an open dialog's filter offers, for a message: the last, widest entry's
// name ("All NBF Files (*.nbf)"); empty for no filter.
[[nodiscard]] std::string FileKinds(const std::string& filter);

// Whether the command needs an object file.
[[nodiscard]] bool NeedsFile(CliCommand c);
// Whether the window offers the command for the chip's family (its button or its menu
// entry).
[[nodiscard]] bool Offered(CliCommand c, const job::FamilySetup& s);

}  // namespace kelvor::cli
