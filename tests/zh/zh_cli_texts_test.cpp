// The command line's text table in the Chinese edition: every member set.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>

#include "editions/CliTexts.h"

namespace kelvor::editions {
namespace {

TEST(ZhCliTexts, EveryTextIsSetAndTranslated) {
    static_assert(sizeof(CliTexts) % sizeof(const char*) == 0, "a member that is not a text");
    constexpr size_t kCount = sizeof(CliTexts) / sizeof(const char*);
    const auto texts = std::bit_cast<std::array<const char*, kCount>>(cliTexts());
    for (size_t i = 0; i < kCount; ++i) {
        ASSERT_NE(texts[i], nullptr) << "member " << i;
        EXPECT_GT(std::strlen(texts[i]), 0u) << "member " << i;
    }
    EXPECT_STREQ(cliTexts().NoProgrammer, "未找到编程器");
}

}  // namespace
}  // namespace kelvor::editions
