#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "job/OptionView.h"

namespace kelvor::job {

struct JobContext;

enum class OptionResult : uint8_t {
    Ok = 0,
    InvalidInteger = 1,  // an option text is not an integer; the error box has been shown
    NoOptionView = 2,    // no window is attached (ctx.Options is null)
    OutOfSpace = 3,      // the serial-number address lies outside the chip or the image
};

// Limits of a spin edit. MaxLength 0 means the text length is not limited.
struct SpinLimits {
    int32_t Minimum;
    int32_t Maximum;
    int32_t Step;
    int MaxLength;
};
inline constexpr SpinLimits kQuantityLimits{0, 999999999, 100, 8};  // SpinEditNum
inline constexpr SpinLimits kPowerOnLimits{10, 1000, 10, 0};        // SpinEditPow
inline constexpr SpinLimits kInStableLimits{300, 1500, 10, 0};      // SpinEditIn
inline constexpr SpinLimits kOffStableLimits{300, 2000, 10, 0};     // SpinEditOut

inline constexpr int kSerialEditMaxLength = 10;  // SNEdit, AddrEdit
inline constexpr int kGainEditMaxLength = 4;     // GainEdit

// The integer conversion of option texts: an optional sign and decimal digits, or hexadecimal
// digits after "$", "x", "X", "0x" or "0X". Nothing else, not even blanks.
// 64-bit form: any value of a signed 64-bit integer (hexadecimal: its 64 bits).
[[nodiscard]] bool ParseInteger64(std::string_view text, int64_t* value);
// 32-bit form: decimal -2147483648..4294967295 or hexadecimal up to 0xFFFFFFFF, as 32 bits.
[[nodiscard]] bool ParseInteger32(std::string_view text, uint32_t* value);

// A spin edit's value: the number in its text, or the lower limit when the text is not a
// number of 32 bits. A number beyond the limits is returned as typed.
[[nodiscard]] int32_t SpinValue(std::string_view text, const SpinLimits& limits);
// What leaving the field does: true, with the new text, when the text is a number outside
// the limits; false (text kept) otherwise.
[[nodiscard]] bool ClampSpinText(std::string_view text, const SpinLimits& limits,
                                 std::string* clamped);
// The value after one press of the up (+1) or down (-1) button, kept within the limits.
[[nodiscard]] int32_t StepSpinValue(std::string_view text, const SpinLimits& limits, int direction);

// AddrEditKeyPress: control keys (below 32) and hexadecimal digits only.
[[nodiscard]] bool AddrEditAcceptsKey(uint32_t code);
// The same key typed at `at` into text (a selection already taken out): also a hexadecimal
// prefix as the integer conversion reads it ("0x", "0X", "$", "x", "X"), where it makes the
// text's one prefix, so that a deleted "0x" can be typed back.
[[nodiscard]] bool AddrEditAcceptsKey(std::string_view text, size_t at, uint32_t code);

// Copies the window's options and lock state into ctx.Job. On an invalid integer text the
// error box is shown and ctx.Job is left exactly as it was.
[[nodiscard]] OptionResult CollectJobSettings(JobContext& ctx);
// The same from options already read (a command reads them once).
[[nodiscard]] OptionResult CollectJobSettings(JobContext& ctx, const OptionState& s);

// Click handlers: they apply the enabling rules and keep SNEnabled / QuantityControl.
void CheckBoxSNClick(JobContext& ctx);
void CheckBoxCtrlClick(JobContext& ctx);
void ChkBoxAutoClick(JobContext& ctx);
// Rewrites SNEdit in the notation the box now asks for; an invalid text gets the error box
// and stays as it is.
OptionResult ChkBoxSNDPClick(JobContext& ctx);

// SNEdit's text for a serial number in the notation "Show Decimal Value" asks for.
[[nodiscard]] std::string SerialEditText(uint32_t value, bool decimal);

// Whether the Prog command writes the serial number into the image ("Enable S/N Function"
// and "Enable On-Line S/N" both ticked).
[[nodiscard]] bool OnlineSerialWanted(const OptionState& state);
// Writes SNValue at SNAddress into the image, updates the hex viewer and the checksums, and
// logs the new checksum. Run after CollectJobSettings.
OptionResult InsertOnlineSerial(JobContext& ctx);

}  // namespace kelvor::job
