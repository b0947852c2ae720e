#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "upgrade_tool/UpgradeTexts.h"

namespace kelvor::upgrade {
namespace {

struct HexCase {
    const char* format;
    unsigned value;
    std::string expected;
};

TEST(UpgradeTexts, HexFormatsPrintUpperCaseDigits) {
    const UpgradeTexts& t = upgradeTexts();
    const std::vector<HexCase> cases = {
        {t.bannerSum1Format, 0, " *         更新区 CheckSum 1 = 0x0000          *"},
        {t.bannerSum2Format, 0xAB1F, " *         更新区 CheckSum 2 = 0xAB1F          *"},
        {t.bannerSum1Format, 0x00c3, " *         更新区 CheckSum 1 = 0x00C3          *"},
        {"%x and x", 0xbeef, "BEEF and x"},
    };
    for (const HexCase& c : cases) EXPECT_EQ(FormatUpperHex(c.format, c.value), c.expected);
}

TEST(UpgradeTexts, CodesWithoutATextOfTheirOwn) {
    for (const int code : {1, 2, 42, 65, 78, 97, 255}) {
        EXPECT_STREQ(ResultText(static_cast<UpgradeResult>(code)), "操作失败！") << code;
    }
    EXPECT_STREQ(ResultText(77), "总数据校验和不一致！");
}

TEST(UpgradeTexts, FileNameGoesIntoTheReleaseMessage) {
    EXPECT_EQ(FormatText("a %s b", "/x/y.krs"), "a /x/y.krs b");
    EXPECT_EQ(FormatText("none", "/x"), "none");
}

TEST(UpgradeTexts, SeveralValuesGoInOrder) {
    EXPECT_EQ(FormatTexts("%s (%s, %s)", {"/a.krs", "demo", "1.0.0"}), "/a.krs (demo, 1.0.0)");
    // A value holding "%s" (a path may) is never taken for the next directive.
    EXPECT_EQ(FormatTexts("%s then %s", {"/x%s", "y"}), "/x%s then y");
    EXPECT_EQ(FormatTexts("%s only", {"a", "b"}), "a only");
    EXPECT_EQ(FormatTexts("%s and %s", {"a"}), "a and %s");
    const UpgradeTexts& t = upgradeTexts();
    EXPECT_EQ(FormatTexts(t.rollbackQuestionFormat, {"2.0.0", "1.0.0"}).find("%s"),
              std::string::npos);
    EXPECT_EQ(FormatTexts(t.releaseInUseFormat, {"/p", t.releaseKindDemo, "1.0.0"}).find("%s"),
              std::string::npos);
}

}  // namespace
}  // namespace kelvor::upgrade
