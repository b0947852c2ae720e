/*
 * Merges job options from two sources and puts them onto the option state of a chip. Overlay does
 * the merging field by field. ApplyJobOptions then takes the named options in a fixed order,
 * checks each against the family setup and the limits of its control, and stops at the first bad
 * one with a message from Refuse or RefuseChoice. It works on a copy of the state, which replaces
 * the caller's only at the end. FindChipCaption stands apart and turns a caption into a catalog
 * index.
 */
#include "cli/JobRequest.h"

#include <cstdio>
#include <cstring>

#include "editions/CliTexts.h"
#include "job/ChipCatalog.h"
#include "job/JobOptions.h"

namespace kelvor::cli {

namespace {

template <class T>
void Take(std::optional<T>& into, const std::optional<T>& from) {
    // Being set is what counts, not the value: a NoLock of false in top replaces a true in base.
    // An unset field cannot clear one that base has set.
    if (from) into = from;
}

// The format must use string conversions only, at most three, filled in the order a, b, c. A
// result over 511 characters is cut.
std::string Format(const char* format, const char* a, const char* b, const char* c = "") {
    char text[512];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// As Format, but for integers. A format with a single number simply ignores b.
std::string Reason(const char* format, int a, int b = 0) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// "--name value: reason"
bool Refuse(std::string* error, const char* option, const std::string& value,
            const std::string& reason) {
    *error = Format(editions::cliTexts().BadValue, value.c_str(), option, reason.c_str());
    // The constant false lets a check fill *error and leave in one return statement.
    return false;
}

bool RefuseChoice(std::string* error, const char* option, const std::string& value,
                  const char* choices) {
    *error = Format(editions::cliTexts().BadChoice, value.c_str(), option, choices);
    return false;
}

// An edit text the window would take: the integer conversion and the edit's length limit.
bool CheckInteger(const char* option, const std::string& text, int maxLength, std::string* error) {
    const auto& t = editions::cliTexts();
    uint32_t value = 0;
    if (!job::ParseInteger32(text, &value)) {
        // A number all the same, only too large for the edit: say so, with the range.
        int64_t wide = 0;
        const bool number = job::ParseInteger64(text, &wide);
        return Refuse(error, option, text, number ? t.ReasonRange32 : t.ReasonNotInteger);
    }
    // Counts every character of the text, not just digits. A maxLength of 0 turns this check off.
    if (maxLength > 0 && text.size() > static_cast<size_t>(maxLength)) {
        return Refuse(error, option, text, Reason(t.ReasonTooLong, maxLength));
    }
    return true;
}

// A spin edit's text: an integer within the control's limits (the window would clamp it on
// leaving the field; a script gets told instead).
bool CheckSpin(const char* option, const std::string& text, const job::SpinLimits& limits,
               std::string* error) {
    const auto& t = editions::cliTexts();
    // Parsed as 64 bits so that a number too large for 32 is refused with the allowed range, not
    // as something that is no integer. The value serves the check alone; callers store the text as
    // given.
    int64_t value = 0;
    if (!job::ParseInteger64(text, &value)) return Refuse(error, option, text, t.ReasonNotInteger);
    // Both limits are themselves allowed.
    if (value < limits.Minimum || value > limits.Maximum) {
        return Refuse(error, option, text, Reason(t.ReasonRange, limits.Minimum, limits.Maximum));
    }
    return true;
}

char Lower(char c) {
    // Changes A to Z only and does not depend on the locale; other bytes pass as they are.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    // Equal lengths also keep b[i] in range in the loop below.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

}  // namespace

JobRequest Overlay(const JobRequest& base, const JobRequest& top) {
    // Each field of JobRequest needs its own line below. A field without one would keep the value
    // from base, and what top says would be lost without a message.
    JobRequest out = base;
    Take(out.Chip, top.Chip);
    Take(out.File, top.File);
    Take(out.Interface, top.Interface);
    Take(out.Voltage, top.Voltage);
    Take(out.NoLock, top.NoLock);
    Take(out.LockByte, top.LockByte);
    Take(out.SnStart, top.SnStart);
    Take(out.SnGain, top.SnGain);
    Take(out.SnAddress, top.SnAddress);
    Take(out.SnOnline, top.SnOnline);
    Take(out.SnBigEndian, top.SnBigEndian);
    Take(out.Quantity, top.Quantity);
    Take(out.PowerOnMs, top.PowerOnMs);
    Take(out.AutoDetect, top.AutoDetect);
    return out;
}

bool ApplyJobOptions(const JobRequest& r, const job::FamilySetup& setup, job::OptionState* state,
                     std::string* error) {
    const auto& t = editions::cliTexts();
    // Every change goes into this copy. A refusal halfway through therefore leaves *state as it
    // was, without the options accepted before it.
    job::OptionState s = *state;

    if (r.Interface) {
        // Compared exactly, so "C2" in capitals is refused with the list of choices.
        const int index = *r.Interface == "c2"     ? job::kInterfaceC2
                          : *r.Interface == "jtag" ? job::kInterfaceJtagSwd
                                                   : -1;
        if (index < 0) return RefuseChoice(error, "interface", *r.Interface, "c2|jtag");
        // On a family with a fixed interface, naming the one already set is accepted; only a
        // different one is refused. Voltage follows the same rule.
        if (!setup.RadioGroupIFEnabled && index != s.InterfaceIndex) {
            return Refuse(error, "interface", *r.Interface, t.ReasonFixed);
        }
        s.InterfaceIndex = index;
    }
    if (r.Voltage) {
        // "5" and "5.0" mean the same setting.
        const int index = *r.Voltage == "3.3"                        ? job::kVoltage33
                          : *r.Voltage == "5" || *r.Voltage == "5.0" ? job::kVoltage50
                                                                     : -1;
        if (index < 0) return RefuseChoice(error, "voltage", *r.Voltage, "3.3|5");
        if (!setup.RadioGpVoltEnabled && index != s.VoltageIndex) {
            return Refuse(error, "voltage", *r.Voltage, t.ReasonFixed);
        }
        s.VoltageIndex = index;
    }
    // Works in one direction: true clears the box, while false leaves the state as the chip set
    // it.
    if (r.NoLock && *r.NoLock) s.EnSecuChkBox = false;
    if (r.LockByte) {
        // Only a family with lock cells lets the operator set the byte.
        if (!setup.PanelLAVisible && !setup.PanelLBVisible) {
            return Refuse(error, "lock-byte", *r.LockByte, t.ReasonFixed);
        }
        uint32_t value = 0;
        if (!job::ParseInteger32(*r.LockByte, &value)) {
            return Refuse(error, "lock-byte", *r.LockByte, t.ReasonNotInteger);
        }
        // The value is unsigned, so the upper limit is the only one to test.
        if (value > 0xFF)
            return Refuse(error, "lock-byte", *r.LockByte, Reason(t.ReasonRange, 0, 255));
        // The cells show the byte bit by bit; [0] is bit 0.
        for (uint8_t bit = 0; bit < job::kLockCellCount; ++bit) {
            // For 0x05 the cells [0] and [2] become "1" and the others "0".
            s.RdLock[bit] = std::string(1, ((value >> bit) & 1u) != 0 ? '1' : '0');
        }
    }
    // Any one of the three switches serial numbers on. The two that are not named keep the texts
    // already in the state.
    if (r.SnStart || r.SnGain || r.SnAddress) {
        if (!setup.CheckBoxSNEnabled) {
            // The message names one option, the first given in the order start, gain, address.
            const char* option = r.SnStart ? "sn-start" : r.SnGain ? "sn-gain" : "sn-address";
            const std::string& value = r.SnStart ? *r.SnStart : r.SnGain ? *r.SnGain : *r.SnAddress;
            return Refuse(error, option, value, t.ReasonFixed);
        }
        s.CheckBoxSN = true;
    }
    if (r.SnStart) {
        if (!CheckInteger("sn-start", *r.SnStart, job::kSerialEditMaxLength, error)) return false;
        s.SNEdit = *r.SnStart;
    }
    if (r.SnGain) {
        if (!CheckInteger("sn-gain", *r.SnGain, job::kGainEditMaxLength, error)) return false;
        s.GainEdit = *r.SnGain;
    }
    if (r.SnAddress) {
        if (!CheckInteger("sn-address", *r.SnAddress, job::kSerialEditMaxLength, error))
            return false;
        s.AddrEdit = *r.SnAddress;
    }
    // Like NoLock, these two flags act only when true. They do not switch serial numbers on by
    // themselves.
    if (r.SnOnline && *r.SnOnline) s.ChkBoxPCSN = true;
    if (r.SnBigEndian && *r.SnBigEndian) s.ChkBoxSnOrd = true;
    if (r.Quantity) {
        if (!CheckSpin("quantity", *r.Quantity, job::kQuantityLimits, error)) return false;
        // Naming a quantity also turns its check box on, so the caller needs no separate option
        // for it.
        s.CheckBoxCtrl = true;
        s.SpinEditNum = *r.Quantity;
    }
    if (r.PowerOnMs) {
        if (!CheckSpin("power-on-ms", *r.PowerOnMs, job::kPowerOnLimits, error)) return false;
        s.SpinEditPow = *r.PowerOnMs;
    }
    if (r.AutoDetect) {
        // Splits at the first comma: "200,500" gives "200" and "500". Each half has its own
        // limits, and a refusal quotes just the half that failed.
        const size_t comma = r.AutoDetect->find(',');
        if (comma == std::string::npos) {
            return Refuse(error, "auto-detect", *r.AutoDetect, t.ReasonPair);
        }
        const std::string in = r.AutoDetect->substr(0, comma);
        const std::string out = r.AutoDetect->substr(comma + 1);
        if (!CheckSpin("auto-detect", in, job::kInStableLimits, error)) return false;
        if (!CheckSpin("auto-detect", out, job::kOffStableLimits, error)) return false;
        s.ChkBoxAuto = true;
        s.SpinEditIn = in;
        s.SpinEditOut = out;
    }
    *state = s;
    return true;
}

int FindChipCaption(const std::string& caption) {
    const auto entries = job::ChipEntries();
    for (size_t i = 0; i < entries.size(); ++i) {
        // The first match wins if two captions differ only in case.
        if (SameIgnoringCase(entries[i].Caption, caption)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace kelvor::cli
