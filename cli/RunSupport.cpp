/*
 * Wraps a channel's serial port so that traffic is counted, and holds small text and rule helpers
 * for a command run. A write first reports its bytes to the callback, then goes to the port, and
 * adds to the sent counter if it succeeds. The caller owns both the port and the counter, so they
 * must outlive the wrapper. The helpers keep no state between calls.
 */
#include "cli/RunSupport.h"

#include <algorithm>
#include <cstdio>

#include "platform/QtSerialPort.h"
#include "production/JobFile.h"

namespace kelvor::cli {

bool CountingPort::Open(const std::string& name, std::string* error) {
    return serial_.Open(name, error);
}

bool CountingPort::IsOpen() const {
    return serial_.IsOpen();
}

void CountingPort::Close() {
    serial_.Close();
}

bool CountingPort::NeedsSettling() const {
    return serial_.NeedsSettling();
}

bool CountingPort::Write(const uint8_t* bytes, size_t count) {
    // The callback runs before the port is tried, so it hears of failed writes too. It must hold a
    // function: calling an empty one throws.
    active_(bytes, count);
    const bool written = serial_.Write(bytes, count);
    if (written) sent_ += count;
    return written;
}

std::string Printf(const char* format, const std::string& a, const std::string& b) {
    char text[1024];
    std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
    return text;
}

std::string PrintfChannel(const char* format, int channel, const std::string& a,
                          const std::string& b) {
    char text[1024];
    std::snprintf(text, sizeof text, format, channel, a.c_str(), b.c_str());
    return text;
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::optional<job::ObjectFileStamp> StampOf(const std::string& path) {
    job::ObjectFileStamp stamp;
    if (path.empty() || !production::StampObjectFile(Q(path), &stamp)) return std::nullopt;
    return stamp;
}

std::string StepName(const std::string& line) {
    size_t begin = line.rfind("> ", 0) == 0 ? 2 : 0;
    // The channel's own prefix, "Channel2 : " or "Channel 1: ", up to its colon.
    const size_t colon = line.find(':', begin);
    // In "> Channel2 : Do Chip Erase......" begin is 2 and the colon is at 11, below 18, so the
    // name is taken from 12 on. A later colon belongs to the step's own text.
    if (colon != std::string::npos && colon < begin + 16) begin = colon + 1;
    while (begin < line.size() && line[begin] == ' ') ++begin;
    size_t end = line.size();
    while (end > begin && (line[end - 1] == '.' || line[end - 1] == ' ' || line[end - 1] == '!')) {
        --end;
    }
    return line.substr(begin, end - begin);
}

std::string FileKinds(const std::string& filter) {
    // Name|pattern pairs: the names are the even fields.
    std::vector<std::string> fields;
    size_t at = 0;
    // An empty filter still yields one empty field, too few for a pair, so the result is empty.
    while (at <= filter.size()) {
        const size_t bar = std::min(filter.find('|', at), filter.size());
        fields.push_back(filter.substr(at, bar - at));
        at = bar + 1;
    }
    return fields.size() >= 2 ? fields[fields.size() - 2] : std::string();
}

bool NeedsFile(CliCommand c) {
    return c == CliCommand::Auto || c == CliCommand::Download || c == CliCommand::Program ||
           c == CliCommand::Verify;
}

bool Offered(CliCommand c, const job::FamilySetup& s) {
    // Offered when either way of giving it is there: the toolbar button (shown and enabled)
    // or the entry of the Commands menu.
    switch (c) {
        case CliCommand::Blank:
            return (s.SpdBtnBlankChkVisible && s.SpdBtnBlankChkEnabled) || s.BlankCheck1Visible;
        case CliCommand::Erase:
            // Erase depends on visibility alone; no enabled flag is asked for.
            return s.SpdBtnEraseVisible || s.EraseChip1Visible;
        case CliCommand::Verify:
            return (s.SpdBtnVerifyVisible && s.SpdBtnVerifyEnabled) || s.VeriufyProg1Visible;
        case CliCommand::Auto:
            return (s.AutoSpdBtnVisible && s.AutoSpdBtnEnabled) || s.AutoProgram1Visible;
        default:
            return true;
    }
}

}  // namespace kelvor::cli
