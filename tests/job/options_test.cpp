#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

#include "job/JobOptions.h"
#include "job/options_fakes.h"
#include "loader/KelvorLDR.h"
#include "operations/AppContext.h"
#include "support/Fakes.h"

namespace kelvor::job {
namespace {

using testing::FakeDialogs;
using testing::FakeLog;
using testing::options::FakeImageView;
using testing::options::FakeOptionView;

class OptionsTest : public ::testing::Test {
  protected:
    // Also run again by the table tests, one fresh start per case.
    void SetUp() override {
        view = FakeOptionView();
        boxes = FakeDialogs();
        log = FakeLog();
        hex = FakeImageView();
        ctx = std::make_unique<ops::AppContext>();
        ctx->Options = &view;
        ctx->Boxes = &boxes;
        ctx->Log = &log;
        ctx->ImageUi = &hex;
    }
    std::unique_ptr<ops::AppContext> ctx;
    FakeOptionView view;
    FakeDialogs boxes;
    FakeLog log;
    FakeImageView hex;
};

// ---- Integer conversion -----------------------------------------------------------------

struct Int32Case {
    const char* text;
    bool ok;
    uint32_t value;
};

TEST(OptionIntegerText, ThirtyTwoBitForms) {
    const Int32Case cases[] = {
        {"0x0000FFF0", true, 0xFFF0},
        {"0X10", true, 0x10},
        {"$ff", true, 0xFF},
        {"x1F", true, 0x1F},
        {"X1f", true, 0x1F},
        {"0xFFFFFFFF", true, 0xFFFFFFFF},
        {"0x00000000FF", true, 0xFF},  // leading zeros are no overflow
        {"123", true, 123},
        {"0009", true, 9},
        {"+5", true, 5},
        {"-1", true, 0xFFFFFFFF},
        {"-2147483648", true, 0x80000000},
        {"4294967295", true, 0xFFFFFFFF},
        {"65520", true, 65520},  // digits only: decimal
        {"0x100000000", false, 0},
        {"4294967296", false, 0},
        {"-2147483649", false, 0},
        {"FFF0", false, 0},  // letters without a prefix
        {"12a", false, 0},
        {"", false, 0},
        {"0x", false, 0},
        {"$", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {" 12", false, 0},
        {"12 ", false, 0},
        {"-0x10", false, 0},
        {"0x-1", false, 0},
        {"$+1", false, 0},
        {"0xG1", false, 0},
    };
    for (const auto& c : cases) {
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(ParseInteger32(c.text, &value), c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(value, c.value) << "'" << c.text << "'";
        }
    }
}

struct Int64Case {
    const char* text;
    bool ok;
    int64_t value;
};

TEST(OptionIntegerText, SixtyFourBitForms) {
    const Int64Case cases[] = {
        {"4294967296", true, 4294967296LL},
        {"0x1FFFFFFFF", true, 0x1FFFFFFFFLL},
        {"0xFFFFFFFFFFFFFFFF", true, -1},
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"0x10000000000000000", false, 0},
        {"1e3", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        int64_t value = 77;
        EXPECT_EQ(ParseInteger64(c.text, &value), c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(value, c.value) << "'" << c.text << "'";
        }
    }
}

// ---- Spin edits -------------------------------------------------------------------------

struct SpinCase {
    const char* text;
    const SpinLimits* limits;
    int32_t value;        // read by a command
    const char* onLeave;  // text after the focus leaves; nullptr: unchanged
};

TEST(OptionSpinEdit, ReadAndLeaveRules) {
    const SpinCase cases[] = {
        {"100", &kPowerOnLimits, 100, nullptr},
        {"10", &kPowerOnLimits, 10, nullptr},
        {"1000", &kPowerOnLimits, 1000, nullptr},
        {"5", &kPowerOnLimits, 5, "10"},  // below: read as typed until the focus leaves
        {"5000", &kPowerOnLimits, 5000, "1000"},
        {"-3", &kPowerOnLimits, -3, "10"},
        {"abc", &kPowerOnLimits, 10, nullptr},  // not a number: the lower limit, text kept
        {"", &kInStableLimits, 300, nullptr},
        {"$64", &kPowerOnLimits, 100, nullptr},
        {"99999999999", &kPowerOnLimits, 10, "1000"},  // beyond 32 bits reads as no number
        {"1501", &kInStableLimits, 1501, "1500"},
        {"2001", &kOffStableLimits, 2001, "2000"},
        {"299", &kOffStableLimits, 299, "300"},
        {"0", &kQuantityLimits, 0, nullptr},
        {"99999999", &kQuantityLimits, 99999999, nullptr},
        {"-1", &kQuantityLimits, -1, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpinValue(c.text, *c.limits), c.value) << "'" << c.text << "'";
        std::string clamped = "untouched";
        const bool changed = ClampSpinText(c.text, *c.limits, &clamped);
        EXPECT_EQ(changed, c.onLeave != nullptr) << "'" << c.text << "'";
        if (c.onLeave != nullptr) {
            EXPECT_EQ(clamped, c.onLeave) << "'" << c.text << "'";
        }
    }
}

struct SpinStepCase {
    const char* text;
    const SpinLimits* limits;
    int direction;
    int32_t value;
};

TEST(OptionSpinEdit, ButtonsStepWithinLimits) {
    const SpinStepCase cases[] = {
        {"100", &kPowerOnLimits, +1, 110},
        {"100", &kPowerOnLimits, -1, 90},
        {"1000", &kPowerOnLimits, +1, 1000},
        {"10", &kPowerOnLimits, -1, 10},
        {"995", &kPowerOnLimits, +1, 1000},
        {"abc", &kPowerOnLimits, +1, 20},
        {"5000", &kPowerOnLimits, -1, 1000},
        {"0", &kQuantityLimits, +1, 100},
        {"999999950", &kQuantityLimits, +1, 999999999},
        {"500", &kOffStableLimits, +1, 510},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StepSpinValue(c.text, *c.limits, c.direction), c.value)
            << "'" << c.text << "' " << c.direction;
    }
}

TEST(OptionAddrEditKeys, OnlyHexDigitsAndControlKeys) {
    struct KeyCase {
        uint32_t code;
        bool accepted;
    };
    const KeyCase cases[] = {
        {'0', true},
        {'9', true},
        {'a', true},
        {'f', true},
        {'A', true},
        {'F', true},
        {8, true},
        {3, true},
        {22, true},
        {13, true},
        {27, true},
        {31, true},
        {'g', false},
        {'G', false},
        {'x', false},
        {'X', false},
        {' ', false},
        {'$', false},
        {'-', false},
        {'+', false},
        {127, false},
        {0xE9, false},
        {0x30 + 0x100, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AddrEditAcceptsKey(c.code), c.accepted) << "code " << c.code;
    }
}

// A deleted "0x" can be typed back: the prefix is taken where it makes the text's one prefix,
// as the integer conversion reads it.
TEST(Options, AddrEditTakesThePrefixWhereItMakesOne) {
    struct Case {
        const char* text;
        size_t at;
        char key;
        bool accepted;
    };
    const Case cases[] = {
        {"0", 1, 'x', true},
        {"0", 1, 'X', true},
        {"00000FFF0", 1, 'x', true},
        {"", 0, 'x', true},
        {"", 0, '$', true},
        {"FFF0", 0, 'X', true},
        {"0000FFF0", 0, '$', true},
        {"0x0000FFF0", 0, 'x', false},
        {"0x0000FFF0", 2, 'x', false},
        {"0x0000FFF0", 1, 'x', false},
        {"10", 1, 'x', false},
        {"00", 2, 'x', false},
        {"0", 0, 'x', true},
        {"0", 1, '$', false},
        {"x1", 1, 'x', false},
        {"0", 1, 'g', false},
        {"0", 1, '7', true},
        {"0", 5, 'x', false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddrEditAcceptsKey(c.text, c.at, static_cast<uint32_t>(c.key)), c.accepted)
            << "'" << c.key << "' at " << c.at << " in \"" << c.text << "\"";
    }
}

// ---- CollectJobSettings -----------------------------------------------------------------

// The option and lock fields a command sends.
struct Collected {
    uint8_t InterfaceFlags;
    uint8_t TargetFlags;
    uint8_t PowerOnTime;
    uint8_t AutoDetect;
    uint16_t InStableTime;
    uint16_t OffStableTime;
    int32_t QuantityLimit;
    uint8_t SNSize;
    uint16_t SNGain;
    uint32_t SNValue;
    uint32_t SNAddress;
    bool operator==(const Collected&) const = default;
};

Collected Fields(const JobSettings& j) {
    return {j.InterfaceFlags, j.TargetFlags,   j.PowerOnTime,   j.AutoDetect,
            j.InStableTime,   j.OffStableTime, j.QuantityLimit, j.SNSize,
            j.SNGain,         j.SNValue,       j.SNAddress};
}

std::ostream& operator<<(std::ostream& os, const Collected& c) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "IF=%02X TF=%02X Pow=%u Auto=%u In=%u Out=%u Qty=%d Size=%u Gain=%04X "
                  "SN=%08X Addr=%08X",
                  c.InterfaceFlags, c.TargetFlags, c.PowerOnTime, c.AutoDetect, c.InStableTime,
                  c.OffStableTime, c.QuantityLimit, c.SNSize, c.SNGain, c.SNValue, c.SNAddress);
    return os << text;
}

constexpr Collected kDefaults{0x10, 0x02, 10, 0, 16, 16, -1, 4, 1, 0, 0xFFFFFFFF};

Collected With(std::function<void(Collected&)> change) {
    Collected c = kDefaults;
    change(c);
    return c;
}

struct CollectCase {
    const char* name;
    uint8_t targetBefore;
    std::function<void(OptionState&)> set;
    Collected expected;
};

TEST_F(OptionsTest, CollectJobSettingsOverOptionStates) {
    const CollectCase cases[] = {
        {"defaults", 0, [](OptionState&) {}, kDefaults},
        {"S/N on", 0,
         [](OptionState& s) {
             s.CheckBoxSN = true;
             s.SNEdit = "0x12345678";
         },
         With([](Collected& c) {
             c.SNValue = 0x12345678;
             c.SNAddress = 0xFFF0;
         })},
        {"S/N on, decimal texts", 0,
         [](OptionState& s) {
             s.CheckBoxSN = true;
             s.SNEdit = "4294967295";
             s.AddrEdit = "65520";
         },
         With([](Collected& c) {
             c.SNValue = 0xFFFFFFFF;
             c.SNAddress = 65520;
         })},
        {"S/N off ignores the edits, even invalid ones", 0,
         [](OptionState& s) {
             s.SNEdit = "zz";
             s.AddrEdit = "FFF0";
         },
         kDefaults},
        {"quantity control on at 0", 0, [](OptionState& s) { s.CheckBoxCtrl = true; },
         With([](Collected& c) { c.QuantityLimit = 0; })},
        {"quantity control on at 1234", 0,
         [](OptionState& s) {
             s.CheckBoxCtrl = true;
             s.SpinEditNum = "1234";
         },
         With([](Collected& c) { c.QuantityLimit = 1234; })},
        {"quantity control off keeps -1 whatever the spin shows", 0,
         [](OptionState& s) { s.SpinEditNum = "1234"; }, kDefaults},
        {"quantity text not a number reads as 0", 0,
         [](OptionState& s) {
             s.CheckBoxCtrl = true;
             s.SpinEditNum = "12a";
         },
         With([](Collected& c) { c.QuantityLimit = 0; })},
        {"JTAG/SWD, 5.0V, no lock after verify", 0,
         [](OptionState& s) {
             s.InterfaceIndex = kInterfaceJtagSwd;
             s.VoltageIndex = kVoltage50;
             s.EnSecuChkBox = false;
         },
         With([](Collected& c) {
             c.InterfaceFlags = 0x03;
             c.TargetFlags = 0x03;
         })},
        {"JTAG/SWD with lock after verify", 0,
         [](OptionState& s) { s.InterfaceIndex = kInterfaceJtagSwd; },
         With([](Collected& c) { c.InterfaceFlags = 0x13; })},
        {"C2 without lock after verify", 0, [](OptionState& s) { s.EnSecuChkBox = false; },
         With([](Collected& c) { c.InterfaceFlags = 0x00; })},
        {"big endian sets bit 2", 0, [](OptionState& s) { s.ChkBoxSnOrd = true; },
         With([](Collected& c) { c.TargetFlags = 0x06; })},
        {"big endian keeps an earlier bit 3", 0x08, [](OptionState& s) { s.ChkBoxSnOrd = true; },
         With([](Collected& c) { c.TargetFlags = 0x0E; })},
        {"little endian clears bits 2 and 3", 0x0C, [](OptionState&) {}, kDefaults},
        {"3.3V clears an earlier bit 0", 0x01, [](OptionState&) {}, kDefaults},
        {"PIO check ticked clears bit 1", 0x02, [](OptionState& s) { s.CheckBoxPIO = true; },
         With([](Collected& c) { c.TargetFlags = 0x00; })},
        {"auto detection", 0, [](OptionState& s) { s.ChkBoxAuto = true; },
         With([](Collected& c) { c.AutoDetect = 1; })},
        {"times divide down", 0,
         [](OptionState& s) {
             s.SpinEditPow = "1000";
             s.SpinEditIn = "1500";
             s.SpinEditOut = "2000";
         },
         With([](Collected& c) {
             c.PowerOnTime = 100;
             c.InStableTime = 50;
             c.OffStableTime = 66;
         })},
        {"times typed beyond the limits are read as typed", 0,
         [](OptionState& s) {
             s.SpinEditPow = "5000";  // 500 keeps its low 8 bits
             s.SpinEditIn = "31";
             s.SpinEditOut = "99999";
         },
         With([](Collected& c) {
             c.PowerOnTime = 0xF4;
             c.InStableTime = 1;
             c.OffStableTime = 3333;
         })},
        {"negative power-on time keeps its low 8 bits", 0,
         [](OptionState& s) { s.SpinEditPow = "-10"; },
         With([](Collected& c) { c.PowerOnTime = 0xFF; })},
        {"time texts that are no number read as the lower limit", 0,
         [](OptionState& s) {
             s.SpinEditPow = "";
             s.SpinEditIn = "abc";
             s.SpinEditOut = "1.5";
         },
         With([](Collected& c) {
             c.PowerOnTime = 1;
             c.InStableTime = 10;
             c.OffStableTime = 10;
         })},
        {"gain keeps its low 16 bits", 0, [](OptionState& s) { s.GainEdit = "0x12345"; },
         With([](Collected& c) { c.SNGain = 0x2345; })},
        {"gain -1", 0, [](OptionState& s) { s.GainEdit = "-1"; },
         With([](Collected& c) { c.SNGain = 0xFFFF; })},
    };
    for (const auto& c : cases) {
        SetUp();
        ctx->Job.TargetFlags = c.targetBefore;
        c.set(view.state);
        ASSERT_EQ(CollectJobSettings(*ctx), OptionResult::Ok) << c.name;
        EXPECT_EQ(Fields(ctx->Job), c.expected) << c.name;
        EXPECT_TRUE(boxes.errors.empty()) << c.name;
    }
}

TEST_F(OptionsTest, CollectLeavesTheClickHandlersFieldsAlone) {
    ctx->Job.SNEnabled = 0x0F;
    ctx->Job.QuantityControl = 0x0F;
    ASSERT_EQ(CollectJobSettings(*ctx), OptionResult::Ok);  // both boxes unticked
    EXPECT_EQ(ctx->Job.SNEnabled, 0x0F);
    EXPECT_EQ(ctx->Job.QuantityControl, 0x0F);
}

TEST_F(OptionsTest, CollectRunsTheLockStep) {
    ctx->Job.FamilyCode = 16;
    view.state.RdLock[7] = "0";
    view.state.WtErsLock[0] = "0";
    ASSERT_EQ(CollectJobSettings(*ctx), OptionResult::Ok);
    EXPECT_EQ(ctx->Job.LockByteCount, 2);
    EXPECT_EQ(ctx->Job.LockByte1, 0x7F);
    EXPECT_EQ(ctx->Job.LockByte2, 0xFE);
}

struct InvalidCase {
    const char* name;
    std::function<void(OptionState&)> set;
    const char* message;
};

TEST_F(OptionsTest, InvalidIntegerTextStopsAndLeavesTheJobAsItWas) {
    const InvalidCase cases[] = {
        {"gain", [](OptionState& s) { s.GainEdit = "zz"; }, "'zz' is not a valid integer value"},
        {"empty gain", [](OptionState& s) { s.GainEdit = ""; }, "'' is not a valid integer value"},
        {"serial",
         [](OptionState& s) {
             s.CheckBoxSN = true;
             s.SNEdit = "0xG1";
         },
         "'0xG1' is not a valid integer value"},
        {"address with letters and no prefix",
         [](OptionState& s) {
             s.CheckBoxSN = true;
             s.AddrEdit = "FFF0";
         },
         "'FFF0' is not a valid integer value"},
        {"gain is read before the serial number",
         [](OptionState& s) {
             s.CheckBoxSN = true;
             s.GainEdit = "g";
             s.SNEdit = "s";
         },
         "'g' is not a valid integer value"},
        {"serial number above 32 bits",
         [](OptionState& s) {
             s.CheckBoxSN = true;
             s.SNEdit = "4294967296";
         },
         "'4294967296' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SetUp();
        JobSettings& job = ctx->Job;
        // Values no collection would produce, so any write shows.
        job.InterfaceFlags = 0x55;
        job.TargetFlags = 0xA0;
        job.PowerOnTime = 77;
        job.AutoDetect = 9;
        job.InStableTime = 1234;
        job.OffStableTime = 4321;
        job.QuantityLimit = 42;
        job.SNSize = 7;
        job.SNGain = 0xBEEF;
        job.SNValue = 0xCAFEF00D;
        job.SNAddress = 0x1234;
        job.LockByte1 = 0x11;
        job.LockByte2 = 0x22;
        job.LockByteCount = 3;
        job.SiM3Flags = 0x80;
        const Collected before = Fields(job);
        view.state.ChkBoxAuto = true;
        view.state.InterfaceIndex = kInterfaceJtagSwd;
        c.set(view.state);

        EXPECT_EQ(CollectJobSettings(*ctx), OptionResult::InvalidInteger) << c.name;
        ASSERT_EQ(boxes.errors.size(), 1u) << c.name;
        EXPECT_EQ(boxes.errors[0], c.message) << c.name;
        EXPECT_EQ(Fields(job), before) << c.name;
        EXPECT_EQ(job.LockByte1, 0x11) << c.name;
        EXPECT_EQ(job.LockByte2, 0x22) << c.name;
        EXPECT_EQ(job.LockByteCount, 3) << c.name;
        EXPECT_EQ(job.SiM3Flags, 0x80) << c.name;
    }
}

TEST_F(OptionsTest, WithoutAWindowNothingIsCollected) {
    ctx->Options = nullptr;
    ctx->Job.PowerOnTime = 77;
    EXPECT_EQ(CollectJobSettings(*ctx), OptionResult::NoOptionView);
    EXPECT_EQ(ctx->Job.PowerOnTime, 77);
}

// ---- Click handlers ---------------------------------------------------------------------

TEST_F(OptionsTest, ClickHandlersFollowTheirBoxes) {
    for (const bool ticked : {true, false}) {
        view.state.CheckBoxSN = ticked;
        view.state.CheckBoxCtrl = ticked;
        view.state.ChkBoxAuto = ticked;
        CheckBoxSNClick(*ctx);
        CheckBoxCtrlClick(*ctx);
        ChkBoxAutoClick(*ctx);
        EXPECT_EQ(ctx->Job.SNEnabled, ticked ? 0x0F : 0);
        EXPECT_EQ(ctx->Job.QuantityControl, ticked ? 0x0F : 0);
        ASSERT_FALSE(view.serialEnabled.empty());
        ASSERT_FALSE(view.quantityEnabled.empty());
        ASSERT_FALSE(view.stableEnabled.empty());
        EXPECT_EQ(view.serialEnabled.back(), ticked);
        EXPECT_EQ(view.quantityEnabled.back(), ticked);
        EXPECT_EQ(view.stableEnabled.back(), ticked);
    }
    EXPECT_EQ(view.serialEnabled.size(), 2u);
}

TEST(OptionOnlineSerial, WantedOnlyWithBothBoxes) {
    for (const bool sn : {false, true}) {
        for (const bool pc : {false, true}) {
            OptionState s;
            s.CheckBoxSN = sn;
            s.ChkBoxPCSN = pc;
            EXPECT_EQ(OnlineSerialWanted(s), sn && pc) << sn << pc;
        }
    }
}

// ---- Notation switch --------------------------------------------------------------------

struct NotationCase {
    const char* text;
    bool decimal;        // "Show Decimal Value" after the click
    const char* result;  // nullptr: refused
};

TEST_F(OptionsTest, NotationSwitchBothWays) {
    const NotationCase cases[] = {
        {"0x0000FFFF", true, "65535"},
        {"65535", false, "0x0000FFFF"},
        {"0xabcdef", false, "0x00ABCDEF"},
        {"4294967295", false, "0xFFFFFFFF"},
        {"0x1FFFFFFFF", true, "4294967295"},  // the low 32 bits of a 64-bit value
        {"4294967296", false, "0x00000000"},
        {"-1", true, "4294967295"},
        {"0x00000000", true, "0"},
        {"0", false, "0x00000000"},
        {"zz", true, nullptr},
        {"", false, nullptr},
    };
    for (const auto& c : cases) {
        SetUp();
        view.state.SNEdit = c.text;
        view.state.ChkBoxSNDP = c.decimal;
        const OptionResult r = ChkBoxSNDPClick(*ctx);
        if (c.result != nullptr) {
            EXPECT_EQ(r, OptionResult::Ok) << c.text;
            EXPECT_EQ(view.state.SNEdit, c.result) << c.text;
            EXPECT_TRUE(boxes.errors.empty()) << c.text;
        } else {
            EXPECT_EQ(r, OptionResult::InvalidInteger) << c.text;
            EXPECT_EQ(view.state.SNEdit, c.text) << c.text;
            EXPECT_EQ(view.serialTextWrites, 0) << c.text;
            ASSERT_EQ(boxes.errors.size(), 1u) << c.text;
            EXPECT_EQ(boxes.errors[0],
                      std::string("'") + c.text + "' is not a valid integer value");
        }
    }
}

TEST_F(OptionsTest, NotationRoundTripKeepsTheValue) {
    view.state.SNEdit = "0x0000FFFF";
    view.state.ChkBoxSNDP = true;
    ASSERT_EQ(ChkBoxSNDPClick(*ctx), OptionResult::Ok);
    EXPECT_EQ(view.state.SNEdit, "65535");
    view.state.ChkBoxSNDP = false;
    ASSERT_EQ(ChkBoxSNDPClick(*ctx), OptionResult::Ok);
    EXPECT_EQ(view.state.SNEdit, "0x0000FFFF");
}

// ---- On-line serial number --------------------------------------------------------------

struct InsertCase {
    const char* name;
    uint32_t rangeEnd;
    uint32_t address;
    bool written;
};

TEST_F(OptionsTest, InsertOnlineSerialAtTheEdges) {
    const InsertCase cases[] = {
        {"inside the range", 0xFFFF, 0x1000, true},
        {"at the range end", 0xFFFF, 0xFFFF, false},
        {"just below the range end", 0xFFFF, 0xFFFE, true},
        {"beyond the range end", 0xFFFF, 0x10000, false},
        {"S/N function off", 0xFFFF, 0xFFFFFFFF, false},
        {"last four bytes of the image", 0xFFFFF, 0xFFFFC, true},
        {"three bytes before the image end", 0xFFFFF, 0xFFFFD, false},
        {"two bytes before the image end", 0xFFFFF, 0xFFFFE, false},
        {"range end beyond the image", 0xFFFFFFFF, 0xFFFFF, false},
        {"far beyond the image", 0xFFFFFFFF, 0x7FFFFFF0, false},
    };
    for (const auto& c : cases) {
        SetUp();
        for (uint32_t a = 0; a < kImageSize; ++a) ctx->Image[a] = static_cast<uint8_t>(a * 13);
        const ImageBuffer before = ctx->Image;
        JobSettings& job = ctx->Job;
        job.RangeStart = 0;
        job.RangeEnd = c.rangeEnd;
        job.SNValue = 0x11223344;
        job.SNAddress = c.address;
        job.TargetFlags = 0x06;  // big endian: the image is written least significant first anyway
        job.ImageCrc = 0xAAAA;
        job.ImageAcc = 0xBBBB;

        const OptionResult r = InsertOnlineSerial(*ctx);
        ASSERT_EQ(log.lines.size(), 1u) << c.name;
        if (!c.written) {
            EXPECT_EQ(r, OptionResult::OutOfSpace) << c.name;
            EXPECT_EQ(log.lines[0], ">S/N Address is out of Chip Space！") << c.name;
            EXPECT_TRUE(ctx->Image == before) << c.name;
            EXPECT_EQ(job.ImageCrc, 0xAAAA) << c.name;
            EXPECT_EQ(job.ImageAcc, 0xBBBB) << c.name;
            EXPECT_TRUE(hex.cells.empty()) << c.name;
            EXPECT_TRUE(hex.rows.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(r, OptionResult::Ok) << c.name;
        const uint8_t expected[4] = {0x44, 0x33, 0x22, 0x11};
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(ctx->Image[c.address + i], expected[i]) << c.name << " byte " << i;
        }
        // Nothing else changed.
        ImageBuffer& image = ctx->Image;
        for (uint32_t i = 0; i < 4; ++i) image[c.address + i] = before[c.address + i];
        EXPECT_TRUE(image == before) << c.name;
        for (uint32_t i = 0; i < 4; ++i) image[c.address + i] = expected[i];

        // Each cell shown after its byte was written; then the two rows from the row start.
        ASSERT_EQ(hex.cells.size(), 4u) << c.name;
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(hex.cells[i].address, c.address + i) << c.name;
            EXPECT_EQ(hex.cells[i].value, expected[i]) << c.name;
        }
        ASSERT_EQ(hex.rows.size(), 1u) << c.name;
        EXPECT_EQ(hex.rows[0], c.address & ~0xFu) << c.name;

        // Checksums over the whole range, the bytes beyond the range end excluded.
        uint32_t sum = 0;
        for (uint32_t a = 0; a <= c.rangeEnd; ++a) sum += image[a];
        const auto acc = static_cast<uint16_t>((0x10000u - (sum & 0xFFFF)) & 0xFFFF);
        EXPECT_EQ(job.ImageAcc, acc) << c.name;
        EXPECT_EQ(job.ImageCrc, GetDrumonCheckSum(image.data(), 0, c.rangeEnd) & 0xFFFF) << c.name;
        char line[64];
        std::snprintf(line, sizeof line, ">Main Flash CheckSum  = 0x%08X", acc);
        EXPECT_EQ(log.lines[0], line) << c.name;
    }
}

TEST_F(OptionsTest, InsertOnlineSerialWritesTheSameValueEachTime) {
    ctx->Job.RangeEnd = 0x3FFF;
    ctx->Job.SNAddress = 0x100;
    ctx->Job.SNValue = 0xA1B2C3D4;
    ctx->Job.SNGain = 5;
    ASSERT_EQ(InsertOnlineSerial(*ctx), OptionResult::Ok);
    ASSERT_EQ(InsertOnlineSerial(*ctx), OptionResult::Ok);
    EXPECT_EQ(ctx->Image[0x100], 0xD4);
    EXPECT_EQ(ctx->Image[0x103], 0xA1);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], log.lines[1]);
}

}  // namespace
}  // namespace kelvor::job
