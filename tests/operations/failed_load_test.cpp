// After a failed load no command sends the image or saves it until a load succeeds; Blank
// check, Erase and Read go on as before (English edition).

#include "operations/failed_load_table.h"

namespace kelvor::testing::failed_load {
namespace {

const EditionTexts kEnglish{"Please Load Object File！", "Invalid file format!",
                            "File not loaded!"};

class FailedLoadTable : public ::testing::TestWithParam<Param> {};

TEST_P(FailedLoadTable, ImageCommandsRefuseUntilALoadSucceeds) {
    CheckFailedLoad(GetParam(), kEnglish);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedLoadTable,
                         ::testing::Combine(::testing::ValuesIn(kFailedLoads),
                                            ::testing::ValuesIn(kCommands)),
                         ParamName);

}  // namespace
}  // namespace kelvor::testing::failed_load
