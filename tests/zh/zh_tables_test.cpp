// The Chinese edition's text tables: every member set (a null text would crash the first
// time it is shown), the edition values, and the texts that must stay English.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "editions/CatalogTexts.h"
#include "editions/Edition.h"
#include "editions/ImageTexts.h"
#include "editions/JobFileTexts.h"
#include "editions/LinkTexts.h"
#include "editions/LoaderTexts.h"
#include "editions/NbfTexts.h"
#include "editions/OperationTexts.h"
#include "editions/OptionTexts.h"
#include "editions/WindowTexts.h"

namespace kelvor::editions {
namespace {

// Structs made only of texts, viewed as an array of them.
template <class T>
constexpr size_t kTextCount = sizeof(T) / sizeof(const char*);

// Copies the bytes of the table into an array of pointers, so that a loop can visit members that
// otherwise have only names. A null member stays null in the copy. This is valid only for a struct
// whose members are all const char*: a number among them would be read as a pointer.
template <class T>
std::array<const char*, kTextCount<T>> TextsOf(const T& table) {
    static_assert(sizeof(T) % sizeof(const char*) == 0, "a member that is not a text was added");
    return std::bit_cast<std::array<const char*, kTextCount<T>>>(table);
}

// OperationTexts: texts up to its two trailing edition switches.
constexpr size_t kOperationTextCount =
    offsetof(OperationTexts, CommandsCheckFound) / sizeof(const char*);
// The text count is this offset divided by the pointer size, so the offset must divide without a
// remainder or the count would be rounded down.
static_assert(offsetof(OperationTexts, CommandsCheckFound) % sizeof(const char*) == 0);
// What follows the texts must take exactly the size of one pointer. With 8-byte pointers, another
// text placed at the end would make this tail 16 bytes and stop the build, instead of being left
// out of the null check.
static_assert(sizeof(OperationTexts) - offsetof(OperationTexts, CommandsCheckFound) ==
                  sizeof(const char*),
              "a member was added after the texts of OperationTexts");

// Takes only the leading texts. std::bit_cast needs source and result of equal size, which the
// trailing switches rule out, so memcpy copies just as many bytes as the array holds. The texts
// must therefore stay at the front of the struct, with no other kind of member between them.
std::array<const char*, kOperationTextCount> OperationTextsOf(const OperationTexts& table) {
    std::array<const char*, kOperationTextCount> texts{};
    std::memcpy(texts.data(), &table, sizeof texts);
    return texts;
}

// The members of OperationTexts that are deliberately null: codes without a line of their
// own, which fall to the default line.
std::vector<const char*> NullOperationMembers() {
    // Each of the three members is added only if it is null at this moment, so the result says
    // which ones are null now and not which ones may be. The test below relies on this by checking
    // the size of the list as well.
    const auto& t = operationTexts();
    std::vector<const char*> out;
    if (t.ResultWriteProtected == nullptr) out.push_back("ResultWriteProtected");
    if (t.ResultFlashLocked == nullptr) out.push_back("ResultFlashLocked");
    if (t.ResultWriteEepOtpError == nullptr) out.push_back("ResultWriteEepOtpError");
    return out;
}

// The table functions used in the other tests take no edition argument, so this is the check that
// says which edition they are reading.
TEST(ZhTables, TheBuildIsTheChineseEdition) {
    EXPECT_EQ(CurrentEdition(), Edition::Chinese);
}

// Counts the null texts in each table and compares the count with the number allowed. A new table
// made only of texts needs one more row here; one that mixes in other types belongs in the next
// test.
TEST(ZhTables, TextOnlyTablesHaveEveryMemberSet) {
    // One row per table: its name for the failure message, its texts, and how many of them may be
    // null.
    struct Case {
        const char* table;
        std::vector<const char*> texts;
        size_t allowedNulls;
    };
    // The arrays differ in length and so in type; turning them into vectors lets the tables share
    // one Case type.
    auto vec = [](const auto& arr) { return std::vector<const char*>(arr.begin(), arr.end()); };
    const Case cases[] = {
        {"LinkTexts", vec(TextsOf(linkTexts())), 0},
        {"LoaderTexts", vec(TextsOf(loaderTexts())), 0},
        {"NbfTexts", vec(TextsOf(nbfTexts())), 0},
        {"JobFileTexts", vec(TextsOf(jobFileTexts())), 0},
        {"OperationTexts", vec(OperationTextsOf(operationTexts())), NullOperationMembers().size()},
    };
    for (const Case& c : cases) {
        size_t nulls = 0;
        for (size_t i = 0; i < c.texts.size(); ++i) {
            if (c.texts[i] == nullptr) ++nulls;
        }
        // For OperationTexts the allowed number is itself counted. If a member outside the three
        // became null, this would compare 4 with 3 and fail. If one of the three gained a text,
        // both sides would drop to 2 and this would pass, so the check after the loop requires
        // exactly 3.
        EXPECT_EQ(nulls, c.allowedNulls) << c.table;
    }
    // Exactly the three codes 16, 26 and 45 lose their own line.
    EXPECT_EQ(NullOperationMembers().size(), 3u);
}

// Tables with numbers and rectangles among their texts: every text member by name. The
// size check fails to compile when a member is added, so that it gets listed here.
TEST(ZhTables, MixedTablesHaveEveryTextSet) {
    // These sizes count 8-byte pointers. Change a number only together with the list below, so
    // that the new text is also checked for null.
    static_assert(sizeof(WindowTexts) == 568, "WindowTexts changed: list its new member below");
    static_assert(sizeof(OptionTexts) == 504, "OptionTexts changed: list its new member below");
    // For example, one more text pointer takes CatalogTexts from 48 to 56 bytes, and the build
    // stops here with the message.
    static_assert(sizeof(CatalogTexts) == 48, "CatalogTexts changed: list its new member below");
    static_assert(sizeof(ImageTexts) == 128, "ImageTexts changed: list its new member below");

    const auto& w = windowTexts();
    const auto& o = optionTexts();
    const auto& c = catalogTexts();
    const auto& i = imageTexts();
    // Pairs each text with the name printed on failure. Array members such as StatusPanels are
    // listed element by element, since each element is a pointer that can be null on its own. The
    // rows follow the order window, option, catalog, image.
    const std::vector<std::pair<const char*, const char*>> texts = {
        {"ApplicationTitle", w.ApplicationTitle},
        {"WindowCaption", w.WindowCaption},
        {"WindowHint", w.WindowHint},
        {"ExitCaption", w.ExitCaption},
        {"ExitHint", w.ExitHint},
        {"LoadCaption", w.LoadCaption},
        {"LoadHint", w.LoadHint},
        {"SaveCaption", w.SaveCaption},
        {"SaveHint", w.SaveHint},
        {"DownloadCaption", w.DownloadCaption},
        {"DownloadHint", w.DownloadHint},
        {"AutoCaption", w.AutoCaption},
        {"AutoHint", w.AutoHint},
        {"BlankCaption", w.BlankCaption},
        {"BlankHint", w.BlankHint},
        {"EraseCaption", w.EraseCaption},
        {"EraseHint", w.EraseHint},
        {"ProgCaption", w.ProgCaption},
        {"ProgHint", w.ProgHint},
        {"VerifyCaption", w.VerifyCaption},
        {"VerifyHint", w.VerifyHint},
        {"MenuFile", w.MenuFile},
        {"MenuLoadFile", w.MenuLoadFile},
        {"MenuSaveFile", w.MenuSaveFile},
        {"MenuExit", w.MenuExit},
        {"MenuCommands", w.MenuCommands},
        {"MenuDownload", w.MenuDownload},
        {"MenuBlankCheck", w.MenuBlankCheck},
        {"MenuEraseChip", w.MenuEraseChip},
        {"MenuProgramming", w.MenuProgramming},
        {"MenuVerification", w.MenuVerification},
        {"MenuAutoProgram", w.MenuAutoProgram},
        {"MenuReadChipMemory", w.MenuReadChipMemory},
        {"MenuHelp", w.MenuHelp},
        {"MenuAbout", w.MenuAbout},
        {"ClearInformation", w.ClearInformation},
        {"PageChipSetting", w.PageChipSetting},
        {"PageMainFlash", w.PageMainFlash},
        {"InfoPanelInitial", w.InfoPanelInitial},
        {"GroupCommunication", w.GroupCommunication},
        {"SelectDevice", w.SelectDevice},
        {"PortListInitial", w.PortListInitial},
        {"FreshList", w.FreshList},
        {"FindDevice", w.FindDevice},
        {"StatusPanels[0]", w.StatusPanels[0]},
        {"StatusPanels[1]", w.StatusPanels[1]},
        {"StatusPanels[2]", w.StatusPanels[2]},
        {"StatusPanels[3]", w.StatusPanels[3]},
        {"StatusPanels[4]", w.StatusPanels[4]},
        {"StatusPanels[5]", w.StatusPanels[5]},
        {"ProductInitial", w.ProductInitial},
        {"VersionInitial", w.VersionInitial},
        {"DateInitial", w.DateInitial},
        {"AboutCaption", w.AboutCaption},
        {"AboutProduct", w.AboutProduct},
        {"AboutFamily", w.AboutFamily},
        {"AboutVersion", w.AboutVersion},
        {"AboutOk", w.AboutOk},
        {"BoxInformation", w.BoxInformation},
        {"BoxWarning", w.BoxWarning},
        {"BoxError", w.BoxError},
        {"BoxConfirm", w.BoxConfirm},

        {"GroupChipSetting", o.GroupChipSetting},
        {"SelectChipType", o.SelectChipType},
        {"ChipNameInitial", o.ChipNameInitial},
        {"DevButtonCaption", o.DevButtonCaption},
        {"DevButtonHint", o.DevButtonHint},
        {"FlashSize", o.FlashSize},
        {"InterfaceGroup", o.InterfaceGroup},
        {"InterfaceItems[0]", o.InterfaceItems[0]},
        {"InterfaceItems[1]", o.InterfaceItems[1]},
        {"VoltageGroup", o.VoltageGroup},
        {"VoltageItems[0]", o.VoltageItems[0]},
        {"VoltageItems[1]", o.VoltageItems[1]},
        {"SecurityLockByte", o.SecurityLockByte},
        {"ReadLockBits", o.ReadLockBits},
        {"WriteEraseLockBits", o.WriteEraseLockBits},
        {"LockNote", o.LockNote},
        {"LockCellHint", o.LockCellHint},
        {"LockHighBit", o.LockHighBit},
        {"LockLowBit", o.LockLowBit},
        {"WriteSecurityLock", o.WriteSecurityLock},
        {"LockSiM3", o.LockSiM3},
        {"GroupProgramSetting", o.GroupProgramSetting},
        {"InitialSerial", o.InitialSerial},
        {"SerialGain", o.SerialGain},
        {"SerialAddress", o.SerialAddress},
        {"SerialAddressHint", o.SerialAddressHint},
        {"EnableSerial", o.EnableSerial},
        {"EnableSerialHint", o.EnableSerialHint},
        {"OnlineSerial", o.OnlineSerial},
        {"BigEndian", o.BigEndian},
        {"ShowDecimal", o.ShowDecimal},
        {"QuantityLimited", o.QuantityLimited},
        {"QuantityControl", o.QuantityControl},
        {"PowerOnTime", o.PowerOnTime},
        {"ShutPowerOut", o.ShutPowerOut},
        {"AutoDetection", o.AutoDetection},
        {"InStableTime", o.InStableTime},
        {"OffStableTime", o.OffStableTime},
        {"PioCheck", o.PioCheck},
        {"SerialDecimalFormat", o.SerialDecimalFormat},
        {"SerialHexFormat", o.SerialHexFormat},
        {"SerialOutOfSpace", o.SerialOutOfSpace},
        {"SerialChecksum", o.SerialChecksum},
        {"InvalidInteger", o.InvalidInteger},

        {"ChipSelectCaption", c.ChipSelectCaption},
        {"ChipSelectLabel", c.ChipSelectLabel},
        {"FlashSizeKB", c.FlashSizeKB},
        {"FlashSize512Bytes", c.FlashSize512Bytes},
        {"MCUNameInitial", c.MCUNameInitial},

        {"OpenFilter", i.OpenFilter},
        {"SaveFilter", i.SaveFilter},
        {"InvalidFileFormat", i.InvalidFileFormat},
        {"FitWarning", i.FitWarning},
        {"UnknownDate", i.UnknownDate},
        {"LoadFailed", i.LoadFailed},
        {"Separator", i.Separator},
        {"FlashStartLine", i.FlashStartLine},
        {"FlashEndLine", i.FlashEndLine},
        {"FileStartLine", i.FileStartLine},
        {"FileEndLine", i.FileEndLine},
        {"AccLine", i.AccLine},
        {"CrcLine", i.CrcLine},
        {"CptSum1Line", i.CptSum1Line},
        {"CptSum2Line", i.CptSum2Line},
    };
    // Compares the pointer and not the characters, so an empty text counts as set. A failure does
    // not stop the loop, and one run names every missing text.
    for (const auto& [name, text] : texts) EXPECT_NE(text, nullptr) << name;
}

// One initial text is written by two areas (the chip group and the job reset): both must
// agree, or the edit would change its text (and run the chip set-up) at start-up.
TEST(ZhTables, SharedTextsAgree) {
    // The same wording held in two tables, with a description for the failure message.
    struct Pair {
        const char* what;
        const char* a;
        const char* b;
    };
    // The first row joins the option and catalog tables; the others join the window's table with
    // the link table. When one of these texts is edited, its partner must be edited too.
    const Pair pairs[] = {
        {"MCUNameEdit start text", optionTexts().ChipNameInitial, catalogTexts().MCUNameInitial},
        {"Select Device label", windowTexts().SelectDevice, linkTexts().SelectDeviceLabel},
        {"port list start text", windowTexts().PortListInitial, linkTexts().PortListInitial},
        {"Fresh List", windowTexts().FreshList, linkTexts().FreshListButton},
        {"Find Device", windowTexts().FindDevice, linkTexts().FindDeviceButton},
        {"identity panel", windowTexts().InfoPanelInitial, linkTexts().InfoPanelUnknown},
    };
    // EXPECT_STREQ compares characters. Comparing the pointers would be wrong here, because equal
    // texts in two tables may be stored at different addresses.
    for (const Pair& p : pairs) EXPECT_STREQ(p.a, p.b) << p.what;
}

}  // namespace
}  // namespace kelvor::editions
