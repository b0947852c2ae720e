// The library's C entry points: argument checks, and a guard so that nothing thrown inside
// ever crosses the C boundary.

#include "loader/KelvorLDR.h"

#include <cstdio>
#include <cstring>

#include "loader/BinaryFile.h"
#include "loader/Checksums.h"
#include "loader/ImagePlacement.h"
#include "loader/RegularFile.h"
#include "loader/TextReaders.h"

namespace {

using kelvor::loader::Extent;
using kelvor::loader::kImageBytes;

constexpr uint32_t kRowBytes = 16;

// Both ends are inclusive, so first == last is a range of one byte. Once this holds, last - first
// + 1 in the checksum functions lies between 1 and 1,048,576 and cannot wrap.
bool RangeInImage(uint32_t first, uint32_t last) {
    return first <= last && last < kImageBytes;
}

// Shared body of the HEX and S19 entry points, which differ only in the reader passed in. start
// and end are zeroed before the open, so they are defined even when the file cannot be opened.
template <typename Reader>
int ReadTextFile(const char* fileName, uint8_t* buffer, uint32_t* start, uint32_t* end,
                 Reader reader) {
    if (fileName == nullptr || buffer == nullptr || start == nullptr || end == nullptr) {
        return KLDR_ERR_ARGUMENT;
    }
    *start = 0;
    *end = 0;
    Extent extent;
    int result = KLDR_ERR_OPEN;
    std::FILE* file = kelvor::loader::OpenRegularFile(fileName, &result);
    if (file == nullptr) return result;
    try {
        result = reader(file, buffer, &extent);
    } catch (...) {
        // Turning the exception into a code here lets the steps below still run: the file is
        // closed, and the bytes stored before the exception are reported in start and end.
        result = KLDR_ERR_OPEN;
    }
    std::fclose(file);
    kelvor::loader::ReportExtent(extent, start, end);
    return result;
}

}  // namespace

extern "C" {

void InitialDataBuffer(uint8_t* buffer, uint32_t lastRow, uint8_t fill) {
    if (buffer == nullptr) return;
    // The comparison comes before the + 1, so lastRow 0xFFFFFFFF gives 65,536 rows instead of
    // wrapping to 0. lastRow is inclusive: 0 fills 16 bytes, and 65535 fills 65,536 * 16 =
    // 1,048,576 bytes, the whole image.
    const uint32_t rows = lastRow >= KELVORLDR_LAST_ROW ? KELVORLDR_LAST_ROW + 1 : lastRow + 1;
    std::memset(buffer, fill, size_t{rows} * kRowBytes);
}

int DoOpenFile_HEX_Routine(const char* fileName, uint8_t* buffer, uint32_t* start, uint32_t* end) {
    return ReadTextFile(fileName, buffer, start, end, kelvor::loader::ReadHexFile);
}

int DoOpenFile_S19_Routine(const char* fileName, uint8_t* buffer, uint32_t* start, uint32_t* end) {
    return ReadTextFile(fileName, buffer, start, end, kelvor::loader::ReadSRecordFile);
}

int DoOpenFile_BIN_Routine(const char* fileName, uint8_t* buffer, uint32_t* end) {
    if (fileName == nullptr || buffer == nullptr || end == nullptr) return KLDR_ERR_ARGUMENT;
    try {
        return kelvor::loader::ReadBinaryFile(fileName, buffer, end);
    } catch (...) {
        return KLDR_ERR_OPEN;
    }
}

uint32_t GetBinaryCheckSum(const uint8_t* buffer, uint32_t first, uint32_t last) {
    // 0 is also a possible sum of real bytes, so the return value alone does not tell a refused
    // range from a computed result.
    if (buffer == nullptr || !RangeInImage(first, last)) return 0;
    return kelvor::loader::ByteSum(buffer + first, size_t{last} - first + 1);
}

uint32_t GetDrumonCheckSum(const uint8_t* buffer, uint32_t first, uint32_t last) {
    if (buffer == nullptr || !RangeInImage(first, last)) return 0;
    return kelvor::loader::Crc16CcittFalse(buffer + first, size_t{last} - first + 1);
}

int DoSaveToBinaryFile(const char* fileName, const uint8_t* buffer, uint32_t first, uint32_t last) {
    if (fileName == nullptr || buffer == nullptr) return KLDR_ERR_ARGUMENT;
    try {
        return kelvor::loader::WriteBinaryFile(fileName, buffer, first, last);
    } catch (...) {
        return KLDR_ERR_WRITE;
    }
}

}  // extern "C"
