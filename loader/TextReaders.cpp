#include "loader/TextReaders.h"

#include <memory>

#include "loader/KelvorLDR.h"
#include "loader/LineReader.h"
#include "loader/RecordParse.h"
#include "loader/Result.h"

namespace kelvor::loader {
namespace {

// Where the data records of an Intel HEX file go: a segment base lets the offset wrap
// inside its 64 KB segment, a linear base does not.
struct HexBase {
    uint32_t value = 0;
    bool segment = false;
};

int PlaceHexData(const Record& record, const HexBase& base, uint8_t* image, Extent* extent) {
    if (!base.segment) {
        return PlaceRun(image, uint64_t{base.value} + record.address, record.data, record.count,
                        extent);
    }
    // Bytes past offset 0xFFFF continue at offset 0 of the same segment; check both parts
    // before storing either.
    const size_t firstPart =
        record.address + record.count > 0x10000u ? 0x10000u - record.address : record.count;
    const uint64_t firstAddress = uint64_t{base.value} + record.address;
    const size_t secondPart = record.count - firstPart;
    if (!FitsImage(firstAddress, firstPart) || !FitsImage(base.value, secondPart)) {
        return KLDR_ERR_ADDRESS;
    }
    StoreRun(image, static_cast<uint32_t>(firstAddress), record.data, firstPart, extent);
    StoreRun(image, base.value, record.data + firstPart, secondPart, extent);
    return KLDR_OK;
}

// One reading pass, common to both formats: handle(record) returns a code, or -1 to stop
// reading after the file's end record.
template <typename Parse, typename Handle>
int ReadRecords(std::FILE* file, Extent* extent, Parse parse, Handle handle) {
    // The reader holds a chunk buffer; keep it off the caller's stack.
    auto reader = std::make_unique<LineReader>(file);
    auto record = std::make_unique<Record>();
    const char* text = nullptr;
    size_t length = 0;
    bool tooLong = false;
    while (reader->Next(&text, &length, &tooLong)) {
        if (tooLong) return WithLine(KLDR_ERR_LENGTH, reader->LineNumber());
        if (length == 0) continue;
        int code = parse(text, length, record.get());
        if (code == KLDR_OK) code = handle(*record);
        if (code < 0) break;
        if (code != KLDR_OK) return WithLine(code, reader->LineNumber());
    }
    if (reader->Failed()) return WithLine(KLDR_ERR_OPEN, reader->LineNumber() + 1);
    return extent->any ? KLDR_OK : KLDR_ERR_EMPTY;
}

}  // namespace

int ReadHexFile(std::FILE* file, uint8_t* image, Extent* extent) {
    HexBase base;
    return ReadRecords(file, extent, ParseHexRecord, [&](const Record& record) -> int {
        switch (record.type) {
            case kHexData:
                return PlaceHexData(record, base, image, extent);
            case kHexEndOfFile:
                return -1;
            case kHexSegmentBase:
                base.value = static_cast<uint32_t>(record.data[0] << 8 | record.data[1]) << 4;
                base.segment = true;
                return KLDR_OK;
            case kHexLinearBase:
                base.value = static_cast<uint32_t>(record.data[0] << 8 | record.data[1]) << 16;
                base.segment = false;
                return KLDR_OK;
            default:  // start addresses
                return KLDR_OK;
        }
    });
}

int ReadSRecordFile(std::FILE* file, uint8_t* image, Extent* extent) {
    return ReadRecords(file, extent, ParseSRecord, [&](const Record& record) -> int {
        switch (record.type) {
            case 1:
            case 2:
            case 3:
                return PlaceRun(image, record.address, record.data, record.count, extent);
            case 7:
            case 8:
            case 9:
                return -1;
            default:  // header and record counts
                return KLDR_OK;
        }
    });
}

}  // namespace kelvor::loader
