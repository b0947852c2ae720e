// The integer conversion of the typed option texts (serial number, gain, address, the spin
// edits), checked against a plain reading of the forms it accepts: an optional sign and
// decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X"; nothing else, not
// even blanks. The 64-bit form takes any signed 64-bit value (hexadecimal: its 64 bits), the
// 32-bit form decimal -2147483648..4294967295 or hexadecimal up to 0xFFFFFFFF, as 32 bits.
//
// The first byte chooses where the text goes: one of the three edits read by the commands'
// CollectJobSettings (which must refuse a text that is no integer with the box "'%s' is not a
// valid integer value" and leave the job as it was), the notation switch of the serial
// number, or a spin edit with its limits. The rest is the text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "editions/OptionTexts.h"
#include "job/JobOptions.h"
#include "job/JobSettings.h"
#include "job/OptionView.h"
#include "operations/AppContext.h"
#include "seam/Dialogs.h"

namespace {

using namespace kelvor;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "option_integer_fuzz: %s\n", what);
    std::abort();
}

void Require(bool condition, const char* what) {
    if (!condition) Fail(what);
}

// The plain reading: which form the text has and its value, as a wide signed number.
struct Reading {
    bool integer = false;
    bool hex = false;
    __int128 value = 0;  // saturates far beyond any 64-bit value
};

Reading Read(std::string_view text) {
    Reading r;
    size_t at = 0;
    bool negative = false;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        r.hex = true;
        at = 2;
    } else if (!text.empty() && (text[0] == '$' || text[0] == 'x' || text[0] == 'X')) {
        r.hex = true;
        at = 1;
    } else if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        at = 1;
    }
    if (at == text.size()) return r;  // a sign or prefix alone, or nothing at all
    const __int128 ceiling = static_cast<__int128>(1) << 100;
    __int128 v = 0;
    for (size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (r.hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (r.hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return r;
        v = v * (r.hex ? 16 : 10) + digit;
        if (v > ceiling) v = ceiling;
    }
    r.integer = true;
    r.value = negative ? -v : v;
    return r;
}

constexpr __int128 kInt64Min = -(static_cast<__int128>(1) << 63);
constexpr __int128 kInt64Max = (static_cast<__int128>(1) << 63) - 1;
constexpr __int128 kUint64Max = (static_cast<__int128>(1) << 64) - 1;

// What the 64-bit form must give, or false when it must refuse.
bool Expected64(const Reading& r, int64_t* value) {
    if (!r.integer) return false;
    if (r.hex) {
        if (r.value > kUint64Max) return false;
        *value = static_cast<int64_t>(static_cast<uint64_t>(r.value));
        return true;
    }
    if (r.value < kInt64Min || r.value > kInt64Max) return false;
    *value = static_cast<int64_t>(r.value);
    return true;
}

bool Expected32(const Reading& r, uint32_t* value) {
    if (!r.integer) return false;
    const __int128 low = r.hex ? 0 : -(static_cast<__int128>(1) << 31);
    const __int128 high = 0xFFFFFFFF;
    if (r.value < low || r.value > high) return false;
    *value =
        static_cast<uint32_t>(static_cast<uint64_t>(r.value + (static_cast<__int128>(1) << 32)));
    return true;
}

class Boxes : public seam::Dialogs {
  public:
    void Information(std::string_view) override { ++others; }
    void Warning(std::string_view) override { ++others; }
    void Error(std::string_view text) override {
        ++errors;
        last.assign(text);
    }
    seam::VerifyAnswer VerifyDifference(std::string_view) override {
        ++others;
        return seam::VerifyAnswer::Yes;
    }
    bool OpenFileName(std::string_view, int, std::string*) override { return false; }
    bool SaveFileName(std::string_view, int, std::string*) override { return false; }
    int errors = 0;
    int others = 0;
    std::string last;
};

class Options : public job::OptionView {
  public:
    [[nodiscard]] job::OptionState ReadOptions() const override { return state; }
    void SetSerialText(std::string_view text) override {
        ++serialWrites;
        state.SNEdit.assign(text);
    }
    void SetLockCaption(job::LockPanel, uint8_t, std::string_view) override {}
    void SetLockSiM3Checked(bool) override {}
    void SetSerialControlsEnabled(bool) override {}
    void SetQuantityLimitEnabled(bool) override {}
    void SetStableTimesEnabled(bool) override {}
    job::OptionState state;
    int serialWrites = 0;
};

struct World {
    ops::AppContext ctx;
    Boxes boxes;
    Options options;
    const job::JobSettings pristine = ctx.Job;
    World() {
        ctx.Boxes = &boxes;
        ctx.Options = &options;
    }
    void Reset() {
        ctx.Job = pristine;
        boxes = Boxes{};
        options.state = job::OptionState{};
        options.serialWrites = 0;
    }
};

// The refusal box for text: the conversion's message with the text up to its first NUL (the
// message is a C string); a long text may be cut at the box's room, never elsewhere.
void RequireRefusal(const Boxes& boxes, std::string_view text) {
    Require(boxes.errors == 1, "one error box for a text that is no integer");
    const std::string_view upToNul = text.substr(0, text.find('\0'));
    std::array<char, 1024> full{};
    std::snprintf(full.data(), full.size(), editions::optionTexts().InvalidInteger,
                  std::string(upToNul).c_str());
    const std::string_view expected(full.data());
    Require(expected.starts_with(boxes.last), "the refusal's text");
    Require(boxes.last.size() == expected.size() || boxes.last.size() >= 160,
            "the refusal's text cut short");
}

// The fields CollectJobSettings writes, compared with the job before.
bool SameJob(const job::JobSettings& a, const job::JobSettings& b) {
    return a.InterfaceFlags == b.InterfaceFlags && a.TargetFlags == b.TargetFlags &&
           a.PowerOnTime == b.PowerOnTime && a.AutoDetect == b.AutoDetect &&
           a.InStableTime == b.InStableTime && a.OffStableTime == b.OffStableTime &&
           a.QuantityLimit == b.QuantityLimit && a.SNSize == b.SNSize && a.SNGain == b.SNGain &&
           a.SNValue == b.SNValue && a.SNAddress == b.SNAddress && a.LockByte1 == b.LockByte1 &&
           a.LockByte2 == b.LockByte2 && a.LockByteCount == b.LockByteCount &&
           a.SiM3Flags == b.SiM3Flags;
}

// One of the three edits a command reads; the other two hold valid texts.
void CollectWith(World& w, uint8_t mode, std::string_view text) {
    const int field = mode % 3;  // 0 gain, 1 serial number, 2 address
    const Reading reading = Read(text);
    uint32_t expected = 0;
    const bool valid = Expected32(reading, &expected);

    job::OptionState& s = w.options.state;
    s.CheckBoxSN = field != 0 || (mode & 0x10) != 0;
    (field == 0 ? s.GainEdit : field == 1 ? s.SNEdit : s.AddrEdit).assign(text);
    const job::JobSettings before = w.ctx.Job;
    const job::OptionResult result = job::CollectJobSettings(w.ctx);
    if (!valid) {
        Require(result == job::OptionResult::InvalidInteger, "a text that is no integer taken");
        RequireRefusal(w.boxes, text);
        Require(SameJob(before, w.ctx.Job), "a refused text changed the job");
        return;
    }
    Require(result == job::OptionResult::Ok, "an integer text refused");
    Require(w.boxes.errors == 0, "an error box for an integer text");
    const job::JobSettings& job = w.ctx.Job;
    if (field == 0) {
        Require(job.SNGain == static_cast<uint16_t>(expected), "the gain's value");
    } else if (field == 1) {
        Require(job.SNValue == expected, "the serial number's value");
    } else {
        Require(job.SNAddress == expected, "the address's value");
    }
}

// The notation switch reads the serial number as a 64-bit integer and writes its low 32 bits
// back in the other notation.
void SwitchNotation(World& w, uint8_t mode, std::string_view text) {
    int64_t expected = 0;
    const bool valid = Expected64(Read(text), &expected);
    w.options.state.SNEdit.assign(text);
    w.options.state.ChkBoxSNDP = (mode & 0x10) != 0;
    const job::OptionResult result = job::ChkBoxSNDPClick(w.ctx);
    if (!valid) {
        Require(result == job::OptionResult::InvalidInteger, "a serial text that is no integer");
        RequireRefusal(w.boxes, text);
        Require(w.options.serialWrites == 0, "a refused serial text rewritten");
        return;
    }
    Require(result == job::OptionResult::Ok && w.boxes.errors == 0, "an integer serial refused");
    const auto low = static_cast<uint32_t>(static_cast<uint64_t>(expected));
    char shown[32];
    if (w.options.state.ChkBoxSNDP) {
        std::snprintf(shown, sizeof shown, "%u", low);
    } else {
        std::snprintf(shown, sizeof shown, "0x%08X", low);
    }
    Require(w.options.serialWrites == 1 && w.options.state.SNEdit == shown,
            "the serial number in the other notation");
}

// A spin edit: its value, what leaving it does, and one step of its buttons.
void Spin(uint8_t mode, std::string_view text) {
    static const job::SpinLimits* const kLimits[] = {&job::kQuantityLimits, &job::kPowerOnLimits,
                                                     &job::kInStableLimits, &job::kOffStableLimits};
    const job::SpinLimits& limits = *kLimits[(mode >> 4) % 4];
    int64_t v = 0;
    const bool number = Expected64(Read(text), &v);
    const bool fits = number && v >= INT32_MIN && v <= INT32_MAX;
    const int32_t value = fits ? static_cast<int32_t>(v) : limits.Minimum;
    Require(job::SpinValue(text, limits) == value, "a spin edit's value");

    std::string clamped = "unchanged";
    const bool changed = job::ClampSpinText(text, limits, &clamped);
    if (number && (v < limits.Minimum || v > limits.Maximum)) {
        const int32_t nearest = v < limits.Minimum ? limits.Minimum : limits.Maximum;
        Require(changed && clamped == std::to_string(nearest), "a number outside the limits");
    } else {
        Require(!changed && clamped == "unchanged", "a text left as typed");
    }

    const int direction = (mode & 0x40) != 0 ? -1 : 1;
    int64_t next = int64_t{value} + int64_t{direction} * limits.Step;
    if (next < limits.Minimum) next = limits.Minimum;
    if (next > limits.Maximum) next = limits.Maximum;
    Require(job::StepSpinValue(text, limits, direction) == next, "a step of the spin buttons");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static World* const world = new World;
    World& w = *world;
    w.Reset();
    const uint8_t mode = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    // Both forms against the plain reading, whatever the text is for.
    const Reading reading = Read(text);
    int64_t expected64 = 0;
    const bool valid64 = Expected64(reading, &expected64);
    int64_t got64 = 0x5A5A5A5A;
    Require(job::ParseInteger64(text, &got64) == valid64, "the 64-bit form's verdict");
    if (valid64) Require(got64 == expected64, "the 64-bit form's value");
    uint32_t expected32 = 0;
    const bool valid32 = Expected32(reading, &expected32);
    uint32_t got32 = 0x5A5A5A5A;
    Require(job::ParseInteger32(text, &got32) == valid32, "the 32-bit form's verdict");
    if (valid32) Require(got32 == expected32, "the 32-bit form's value");

    switch ((mode >> 2) & 3) {
        case 0:
        case 1:
            CollectWith(w, mode, text);
            break;
        case 2:
            SwitchNotation(w, mode, text);
            break;
        default:
            Spin(mode, text);
            break;
    }
    return 0;
}
