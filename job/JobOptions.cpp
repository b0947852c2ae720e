#include "job/JobOptions.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <string>

#include "editions/OptionTexts.h"
#include "job/ImageJob.h"
#include "job/JobContext.h"
#include "job/LockBytes.h"
#include "seam/Dialogs.h"
#include "seam/InfoLog.h"
#include "seam/PortList.h"
#include "seam/WindowShell.h"

namespace kelvor::job {

namespace {

constexpr uint8_t kOn = 0x0F;

// A formatted line in a fixed buffer. The texts' "%x" conversions print upper-case digits,
// so the format is copied with each of them turned into "%X" first.
class Line {
  public:
    template <typename... Args>
    Line(const char* format, Args... args) {
        std::array<char, 128> upper{};
        size_t o = 0;
        for (const char* p = format; *p != '\0' && o + 1 < upper.size(); ++p) {
            upper[o++] = *p;
            if (*p != '%') continue;
            // Flags, width and precision pass unchanged; then the conversion itself.
            ++p;
            while (*p != '\0' && o + 1 < upper.size() &&
                   (*p == '0' || *p == '.' || *p == '-' || (*p >= '1' && *p <= '9'))) {
                upper[o++] = *p++;
            }
            if (*p == '\0' || o + 1 >= upper.size()) break;
            upper[o++] = *p == 'x' ? 'X' : *p;
        }
        upper[o] = '\0';
        const int n = std::snprintf(text_.data(), text_.size(), upper.data(), args...);
        length_ = n < 0 ? 0 : std::min(static_cast<size_t>(n), text_.size() - 1);
    }
    [[nodiscard]] std::string_view View() const { return {text_.data(), length_}; }

  private:
    std::array<char, 192> text_{};
    size_t length_ = 0;
};

bool HexDigit(char c, uint32_t* digit) {
    if (c >= '0' && c <= '9') {
        *digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
        *digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
        *digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
        return false;
    }
    return true;
}

// The digits and the kind of an integer text, or false when it is none.
struct Digits {
    std::string_view text;
    bool hex = false;
    bool negative = false;
};

bool SplitInteger(std::string_view text, Digits* out) {
    Digits d;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        d.hex = true;
        d.text = text.substr(2);
    } else if (text.starts_with("$") || text.starts_with("x") || text.starts_with("X")) {
        d.hex = true;
        d.text = text.substr(1);
    } else {
        if (text.starts_with("+") || text.starts_with("-")) {
            d.negative = text.front() == '-';
            text.remove_prefix(1);
        }
        d.text = text;
    }
    if (d.text.empty()) return false;
    *out = d;
    return true;
}

// Magnitude of the digits, failing above limit.
bool Magnitude(const Digits& d, uint64_t limit, uint64_t* value) {
    const uint64_t base = d.hex ? 16 : 10;
    uint64_t v = 0;
    for (const char c : d.text) {
        uint32_t digit = 0;
        if (d.hex ? !HexDigit(c, &digit) : !(c >= '0' && c <= '9')) return false;
        if (!d.hex) digit = static_cast<uint32_t>(c - '0');
        if (v > (limit - digit) / base) return false;
        v = v * base + digit;
    }
    *value = v;
    return true;
}

void ShowInvalidInteger(JobContext& ctx, const std::string& text) {
    if (ctx.Boxes == nullptr) return;
    const Line message(editions::optionTexts().InvalidInteger, text.c_str());
    ctx.Boxes->Error(message.View());
}

void Log(JobContext& ctx, std::string_view line) {
    if (ctx.Log != nullptr) ctx.Log->AppendLine(line);
}

uint8_t OnOff(bool ticked) {
    return ticked ? kOn : 0;
}

}  // namespace

bool ParseInteger64(std::string_view text, int64_t* value) {
    Digits d;
    if (!SplitInteger(text, &d)) return false;
    uint64_t magnitude = 0;
    if (d.hex) {
        if (!Magnitude(d, std::numeric_limits<uint64_t>::max(), &magnitude)) return false;
        *value = static_cast<int64_t>(magnitude);
        return true;
    }
    const uint64_t limit =
        static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (d.negative ? 1 : 0);
    if (!Magnitude(d, limit, &magnitude)) return false;
    *value = d.negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

bool ParseInteger32(std::string_view text, uint32_t* value) {
    Digits d;
    if (!SplitInteger(text, &d)) return false;
    uint64_t magnitude = 0;
    const uint64_t limit = d.negative ? uint64_t{0x80000000} : uint64_t{0xFFFFFFFF};
    if (!Magnitude(d, limit, &magnitude)) return false;
    const auto low = static_cast<uint32_t>(magnitude);
    *value = d.negative ? 0u - low : low;
    return true;
}

int32_t SpinValue(std::string_view text, const SpinLimits& limits) {
    int64_t v = 0;
    if (!ParseInteger64(text, &v) || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max()) {
        return limits.Minimum;
    }
    return static_cast<int32_t>(v);
}

bool ClampSpinText(std::string_view text, const SpinLimits& limits, std::string* clamped) {
    int64_t v = 0;
    if (!ParseInteger64(text, &v)) return false;  // not a number: left as typed
    if (v >= limits.Minimum && v <= limits.Maximum) return false;
    *clamped = std::to_string(v < limits.Minimum ? limits.Minimum : limits.Maximum);
    return true;
}

int32_t StepSpinValue(std::string_view text, const SpinLimits& limits, int direction) {
    const int64_t next = int64_t{SpinValue(text, limits)} + int64_t{direction} * limits.Step;
    if (next < limits.Minimum) return limits.Minimum;
    if (next > limits.Maximum) return limits.Maximum;
    return static_cast<int32_t>(next);
}

bool AddrEditAcceptsKey(uint32_t code) {
    if (code < 32) return true;
    uint32_t digit = 0;
    return code < 128 && HexDigit(static_cast<char>(code), &digit);
}

bool AddrEditAcceptsKey(std::string_view text, size_t at, uint32_t code) {
    if (AddrEditAcceptsKey(code)) return true;
    if ((code != 'x' && code != 'X' && code != '$') || at > text.size()) return false;
    std::string after(text);
    after.insert(at, 1, static_cast<char>(code));
    const size_t prefix =
        after.starts_with("0x") || after.starts_with("0X")                           ? 2
        : after.starts_with("$") || after.starts_with("x") || after.starts_with("X") ? 1
                                                                                     : 0;
    if (prefix == 0) return false;
    // Behind the prefix, digits only: no second prefix.
    for (size_t i = prefix; i < after.size(); ++i) {
        uint32_t digit = 0;
        if (!HexDigit(after[i], &digit)) return false;
    }
    return true;
}

OptionResult CollectJobSettings(JobContext& ctx) {
    if (ctx.Options == nullptr) return OptionResult::NoOptionView;
    return CollectJobSettings(ctx, ctx.Options->ReadOptions());
}

OptionResult CollectJobSettings(JobContext& ctx, const OptionState& s) {
    JobSettings& job = ctx.Job;

    // Every text is read before anything is written, so that a refused text leaves the job
    // as it was.
    uint32_t gain = 0;
    if (!ParseInteger32(s.GainEdit, &gain)) {
        ShowInvalidInteger(ctx, s.GainEdit);
        return OptionResult::InvalidInteger;
    }
    uint32_t serial = 0;
    uint32_t address = 0xFFFFFFFF;
    if (s.CheckBoxSN) {
        if (!ParseInteger32(s.SNEdit, &serial)) {
            ShowInvalidInteger(ctx, s.SNEdit);
            return OptionResult::InvalidInteger;
        }
        if (!ParseInteger32(s.AddrEdit, &address)) {
            ShowInvalidInteger(ctx, s.AddrEdit);
            return OptionResult::InvalidInteger;
        }
    }

    job.InterfaceFlags = s.InterfaceIndex == kInterfaceJtagSwd ? 0x03 : 0x00;
    if (s.EnSecuChkBox) job.InterfaceFlags |= 0x10;

    uint8_t target = job.TargetFlags;
    target = static_cast<uint8_t>((target & ~0x01) | (s.VoltageIndex == kVoltage50 ? 0x01 : 0));
    if (s.ChkBoxSnOrd) {
        target |= 0x04;
    } else {
        target &= static_cast<uint8_t>(~0x0C);
    }
    if (s.CheckBoxPIO) {
        target &= static_cast<uint8_t>(~0x02);
    } else {
        target |= 0x02;
    }
    job.TargetFlags = target;

    CollectLockBytes(job, s);

    job.QuantityLimit = s.CheckBoxCtrl ? SpinValue(s.SpinEditNum, kQuantityLimits) : -1;
    job.SNSize = 4;
    job.SNGain = static_cast<uint16_t>(gain);
    job.SNValue = serial;
    job.SNAddress = address;
    // A value typed beyond the limits is taken as it stands; the job fields keep the low bits.
    job.PowerOnTime = static_cast<uint8_t>(SpinValue(s.SpinEditPow, kPowerOnLimits) / 10);
    job.AutoDetect = s.ChkBoxAuto ? 1 : 0;
    job.InStableTime = static_cast<uint16_t>(SpinValue(s.SpinEditIn, kInStableLimits) / 30);
    job.OffStableTime = static_cast<uint16_t>(SpinValue(s.SpinEditOut, kOffStableLimits) / 30);
    return OptionResult::Ok;
}

void CheckBoxSNClick(JobContext& ctx) {
    if (ctx.Options == nullptr) return;
    const bool ticked = ctx.Options->ReadOptions().CheckBoxSN;
    ctx.Options->SetSerialControlsEnabled(ticked);
    ctx.Job.SNEnabled = OnOff(ticked);
}

void CheckBoxCtrlClick(JobContext& ctx) {
    if (ctx.Options == nullptr) return;
    const bool ticked = ctx.Options->ReadOptions().CheckBoxCtrl;
    ctx.Options->SetQuantityLimitEnabled(ticked);
    ctx.Job.QuantityControl = OnOff(ticked);
}

void ChkBoxAutoClick(JobContext& ctx) {
    if (ctx.Options == nullptr) return;
    ctx.Options->SetStableTimesEnabled(ctx.Options->ReadOptions().ChkBoxAuto);
}

OptionResult ChkBoxSNDPClick(JobContext& ctx) {
    if (ctx.Options == nullptr) return OptionResult::NoOptionView;
    const OptionState s = ctx.Options->ReadOptions();
    int64_t v = 0;
    if (!ParseInteger64(s.SNEdit, &v)) {
        ShowInvalidInteger(ctx, s.SNEdit);
        return OptionResult::InvalidInteger;
    }
    const auto low = static_cast<uint32_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu);
    const auto& t = editions::optionTexts();
    const Line text(s.ChkBoxSNDP ? t.SerialDecimalFormat : t.SerialHexFormat, low);
    ctx.Options->SetSerialText(text.View());
    return OptionResult::Ok;
}

std::string SerialEditText(uint32_t value, bool decimal) {
    const auto& t = editions::optionTexts();
    const Line text(decimal ? t.SerialDecimalFormat : t.SerialHexFormat, value);
    return std::string(text.View());
}

bool OnlineSerialWanted(const OptionState& state) {
    return state.CheckBoxSN && state.ChkBoxPCSN;
}

OptionResult InsertOnlineSerial(JobContext& ctx) {
    JobSettings& job = ctx.Job;
    const uint32_t address = job.SNAddress;
    // The four bytes must lie inside the image as well as below the range end.
    if (address >= job.RangeEnd || address > kImageSize - 4) {
        Log(ctx, editions::optionTexts().SerialOutOfSpace);
        return OptionResult::OutOfSpace;
    }
    for (uint32_t i = 0; i < 4; ++i) {
        ctx.Image[address + i] = static_cast<uint8_t>(job.SNValue >> (8 * i));
        RefreshHexCell(ctx, address + i);
    }
    ComputeImageChecksums(job, ctx.Image, job.RangeStart, job.RangeEnd);
    RefreshHexRows(ctx, address & ~0x0Fu);
    const Line line(editions::optionTexts().SerialChecksum, uint32_t{job.ImageAcc});
    Log(ctx, line.View());
    return OptionResult::Ok;
}

}  // namespace kelvor::job
