// The Intel HEX reader over arbitrary file contents.

#include "fuzz/loader_fuzz_support.h"
#include "loader/TextReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelvor::fuzz::ReadObjectFile(data, size, kelvor::loader::ReadHexFile, kelvor::fuzz::ModelHex);
    return 0;
}
