/*
 * Supplies the image tests with input files and catches what the code under test shows.
 * IntelHexFile and S19File turn a start address and bytes into object file text with worked-out
 * lengths and checksums, and TempFolder puts such text on disk under a path that can be opened. At
 * the other end RecordingImageView both logs each hex call and applies it to its grid, so a test
 * can check how often a call came as well as the cells it left.
 */
#pragma once

// Helpers of the image tests: object files written on the fly, and a recording image view
// that keeps a real hex grid so that tests can read what the viewer would show.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "job/HexGrid.h"
#include "job/ImageView.h"

namespace kelvor::testing {

// The setters overwrite, so each text is that of the last call, while the vectors grow until a
// test clears them.
class RecordingImageView : public job::ImageView {
  public:
    struct FillCall {
        uint32_t first;
        uint32_t last;
        job::HexLayout layout;
    };
    void SetFilePath(std::string_view value) override { path = value; }
    void SetImageName(std::string_view value) override { name = value; }
    void SetImageVersion(std::string_view value) override { version = value; }
    void SetImageDate(std::string_view value) override { date = value; }
    void SetFileLabel(std::string_view value) override { label = value; }
    void FillHexViewer(const job::ImageBuffer& image, uint32_t first, uint32_t last,
                       job::HexLayout layout) override {
        fills.push_back({first, last, layout});
        grid.Fill(image, first, last, layout);
    }
    void RefreshHexRows(const job::ImageBuffer& image, uint32_t address) override {
        refreshedRows.push_back(address);
        uint32_t first = 0;
        uint32_t count = 0;
        grid.RefreshRows(image, address, &first, &count);
    }
    void RefreshHexCell(const job::ImageBuffer& image, uint32_t address) override {
        refreshedCells.push_back(address);
        uint32_t row = 0;
        (void)grid.RefreshCell(image, address, &row);
    }

    std::string path, name, version, date, label;
    std::vector<FillCall> fills;
    std::vector<uint32_t> refreshedRows, refreshedCells;
    job::HexGrid grid;
};

// A folder of its own under the system's temporary folder, removed again at the end.
class TempFolder {
  public:
    TempFolder() {
        const auto base = std::filesystem::temp_directory_path();
        std::random_device random;
        for (;;) {
            folder_ = base / ("kelvor-image-test-" + std::to_string(random()));
            // create_directory returns false when the folder already exists, so a taken name leads
            // to a new draw; other failures throw and end the loop.
            if (std::filesystem::create_directory(folder_)) break;
        }
    }
    ~TempFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Creates parent folders as needed, so a name such as release.v2/prog works. The stream closes
    // on return, so the content is written out before the caller has the path.
    [[nodiscard]] std::string Write(const std::string& name, const std::string& content) const {
        const auto file = folder_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out << content;
        return file.string();
    }
    [[nodiscard]] std::string PathOf(const std::string& name) const {
        return (folder_ / name).string();
    }

  private:
    std::filesystem::path folder_;
};

inline std::string HexPair(uint32_t value) {
    char text[3];
    // The mask keeps the low byte, so callers may pass a wider value: 0x1234 gives 34 and 0x100
    // gives 00.
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value & 0xFFu));
    return text;
}

// The checksum is the two's complement of the bytes before it, so a whole record sums to 0 modulo
// 256. For the end record, type 1 without data, the sum is 1 and the line is :00000001FF. The
// length takes one byte, so data may hold 255 bytes at most.
inline std::string IntelRecord(uint8_t type, uint16_t address, const std::vector<uint8_t>& data) {
    uint32_t sum = static_cast<uint32_t>(data.size()) + (address >> 8) + (address & 0xFFu) + type;
    std::string line = ":" + HexPair(static_cast<uint32_t>(data.size())) + HexPair(address >> 8) +
                       HexPair(address) + HexPair(type);
    for (uint8_t b : data) {
        line += HexPair(b);
        sum += b;
    }
    return line + HexPair(0x100u - (sum & 0xFFu)) + "\r\n";
}

// An Intel HEX file holding bytes from address on, 16 per record, with extended linear
// address records where the upper 16 bits change.
inline std::string IntelHexFile(uint32_t address, const std::vector<uint8_t>& bytes) {
    std::string text;
    uint32_t upper = 0;
    for (size_t i = 0; i < bytes.size();) {
        const uint32_t at = address + static_cast<uint32_t>(i);
        if ((at >> 16) != upper) {
            upper = at >> 16;
            text +=
                IntelRecord(4, 0, {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)});
        }
        size_t n = std::min<size_t>(16, bytes.size() - i);
        // A record must not run past offset 0xFFFF, so it is cut there: 17 bytes from 0xFFF0 give
        // a record of 16, an address record with 0001, then a record of 1 at 0000.
        n = std::min<size_t>(n, 0x10000u - (at & 0xFFFFu));
        text += IntelRecord(0, static_cast<uint16_t>(at),
                            std::vector<uint8_t>(bytes.begin() + static_cast<long>(i),
                                                 bytes.begin() + static_cast<long>(i + n)));
        i += n;
    }
    return text + IntelRecord(1, 0, {});
}

// A Motorola S-record file of S1 records (16-bit addresses) with its S9 end record.
inline std::string S19File(uint16_t address, const std::vector<uint8_t>& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 16) {
        const size_t n = std::min<size_t>(16, bytes.size() - i);
        const auto at = static_cast<uint16_t>(address + i);
        // The count covers two address bytes, the data and the checksum, hence n + 3. The checksum
        // is the one's complement of the sum, as in the fixed end record: 03 + 00 + 00 gives FC.
        uint32_t sum = static_cast<uint32_t>(n + 3) + (at >> 8) + (at & 0xFFu);
        std::string line =
            "S1" + HexPair(static_cast<uint32_t>(n + 3)) + HexPair(at >> 8) + HexPair(at);
        for (size_t k = 0; k < n; ++k) {
            line += HexPair(bytes[i + k]);
            sum += bytes[i + k];
        }
        text += line + HexPair(~sum) + "\r\n";
    }
    return text + "S9030000FC\r\n";
}

// Steps by 7 modulo 256; as 7 is odd, 256 bytes in a row hold each value once, 0xFF among them.
inline std::vector<uint8_t> Pattern(size_t count, uint8_t seed) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

}  // namespace kelvor::testing
