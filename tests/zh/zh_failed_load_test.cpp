// After a failed load no command sends the image or saves it until a load succeeds; Blank
// check, Erase and Read go on as before (Chinese edition, with its own texts).

#include "operations/failed_load_table.h"

namespace kelvor::testing::failed_load {
namespace {

const EditionTexts kChinese{"请加载目标文件！", "无效的文件格式!", "文件未加载!"};

class ZhFailedLoadTable : public ::testing::TestWithParam<Param> {};

TEST_P(ZhFailedLoadTable, ImageCommandsRefuseUntilALoadSucceeds) {
    CheckFailedLoad(GetParam(), kChinese);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZhFailedLoadTable,
                         ::testing::Combine(::testing::ValuesIn(kFailedLoads),
                                            ::testing::ValuesIn(kCommands)),
                         ParamName);

}  // namespace
}  // namespace kelvor::testing::failed_load
