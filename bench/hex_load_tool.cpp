// The loader as a whole program, for comparison with another whole program: reads an Intel
// HEX file with KelvorLDR and writes the loaded bytes (first to last address) as binary.
//
//   kelvor-hexload FILE.hex OUT.bin

#include <cstdint>
#include <cstdio>
#include <vector>

#include "loader/KelvorLDR.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kelvor-hexload FILE.hex OUT.bin\n");
        return 2;
    }
    std::vector<uint8_t> image(KELVORLDR_IMAGE_SIZE);
    InitialDataBuffer(image.data(), KELVORLDR_LAST_ROW, 0xFF);
    uint32_t start = 0;
    uint32_t end = 0;
    if (DoOpenFile_HEX_Routine(argv[1], image.data(), &start, &end) != KLDR_OK || end < start) {
        std::fprintf(stderr, "kelvor-hexload: %s did not load\n", argv[1]);
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) return 1;
    const size_t n = static_cast<size_t>(end) - start + 1;
    const bool written = std::fwrite(image.data() + start, 1, n, out) == n;
    return std::fclose(out) == 0 && written ? 0 : 1;
}
