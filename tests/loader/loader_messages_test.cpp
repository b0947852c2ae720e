// The log line the application shows for each loader result, from real failing calls.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoaderTestSupport.h"
#include "job/LoaderMessages.h"
#include "loader/KelvorLDR.h"

namespace kelvor::testing::loader {
namespace {

enum class Call { Hex, SRecord, Binary, Save };

struct MessageCase {
    const char* name;
    Call call;
    std::string content;  // file content; for Save: "range" or "folder"
    std::string message;
};

const std::vector<MessageCase>& Cases() {
    static const std::vector<MessageCase> cases = {
        {"checksum", Call::Hex, ":0100000001FE\n:0100010002FF\n",
         "> File Error : Line 2, record checksum error!"},
        {"character", Call::Hex, "\n\n:01000000X1FE\n",
         "> File Error : Line 3, invalid character in the record!"},
        {"length", Call::SRecord, "S10500000102\n",
         "> File Error : Line 1, record length does not match its byte count!"},
        {"record type", Call::Hex, ":00000006FA\n", "> File Error : Line 1, unknown record type!"},
        {"address", Call::SRecord, "S30600100000AA3F\n",
         "> File Error : Line 1, address is beyond the 1 MB image!"},
        {"no data", Call::Hex, ":00000001FF\n", "> File Error : No data in the file input.txt!"},
        {"too large", Call::Binary, std::string(KELVORLDR_IMAGE_SIZE + 1, 'x'),
         "> File Error : Binary file is larger than 1 MB!"},
        {"folder", Call::Hex, "folder",
         "> File Error : input.txt is not a regular file (a folder, a device or a pipe)!"},
        {"save range", Call::Save, "range", "> File Error : Address range is outside the image!"},
        {"save folder", Call::Save, "folder", "> File Error : Can not write the file input.txt!"},
    };
    return cases;
}

TEST(LoaderMessages, EachFailureHasItsLine) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.File("input.txt");
        if (c.content == "folder") {
            std::filesystem::create_directories(path + "/inside");
        } else if (c.call != Call::Save) {
            WriteFile(path, c.content);
        }
        GuardedImage image;
        uint32_t start = 0;
        uint32_t end = 0;
        int result = 0;
        switch (c.call) {
            case Call::Hex:
                result = DoOpenFile_HEX_Routine(path.c_str(), image.data(), &start, &end);
                break;
            case Call::SRecord:
                result = DoOpenFile_S19_Routine(path.c_str(), image.data(), &start, &end);
                break;
            case Call::Binary:
                result = DoOpenFile_BIN_Routine(path.c_str(), image.data(), &end);
                break;
            case Call::Save:
                result = c.content == "range"
                             ? DoSaveToBinaryFile(path.c_str(), image.data(), 5, 4)
                             : DoSaveToBinaryFile(path.c_str(), image.data(), 0, 15);
                break;
        }
        EXPECT_NE(result, KLDR_OK);
        EXPECT_EQ(job::LoaderMessage(result, "input.txt"), c.message);
    }
}

TEST(LoaderMessages, CodesWithoutAFile) {
    struct Case {
        int result;
        std::string message;
    };
    const Case cases[] = {
        {KLDR_OK, ""},
        {KLDR_ERR_OPEN, "> File Error : Can not open or read the file a.hex!"},
        {KLDR_ERR_OPEN | (12 << 8), "> File Error : Can not open or read the file a.hex!"},
        {KLDR_ERR_ARGUMENT, "> File Error : Invalid file name or buffer!"},
        {KLDR_ERR_CHECKSUM | (0x7FFFFF << 8),
         "> File Error : Line 8388607, record checksum error!"},
        {99, "> File Error : Loader error code 99!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(job::LoaderMessage(c.result, "a.hex"), c.message) << c.result;
    }
}

}  // namespace
}  // namespace kelvor::testing::loader
