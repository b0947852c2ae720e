#pragma once

// A plain reading of the two text formats, as the loader's header documents them, to hold
// the readers to: which line is the first bad one, and which bytes land where before it.
// Where the header leaves a case open (an end record carrying data, a start-address record
// of another size, a line beyond the line limit, a lone carriage return), the reading gives
// up and the reader is only held to the general rules.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvor::fuzz {

struct ModelStore {
    uint32_t Address;
    uint8_t Value;
};

struct ModelResult {
    enum Kind { Open, Good, Bad } What = Open;  // Open: the header does not decide
    uint32_t BadLine = 0;                       // 1-based, for Bad
    std::vector<ModelStore> Stores;             // in order, from the good records
};

namespace model {

inline constexpr uint32_t kImage = 1048576;
inline constexpr size_t kLineLimit = 1024;

inline int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The bytes of the hex digits text[from..end); false when a character is not a hex digit or
// their number is odd.
inline bool HexBytes(const char* text, size_t from, size_t end, std::vector<uint8_t>* out) {
    out->clear();
    if ((end - from) % 2 != 0) return false;
    for (size_t i = from; i < end; i += 2) {
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0) return false;
        out->push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return true;
}

// Splits the file into lines as the header describes. False when a line's form is one the
// header leaves open.
inline bool SplitLines(const uint8_t* data, size_t size, std::vector<std::vector<char>>* lines) {
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && data[end] != '\n') ++end;
        std::vector<char> line(data + start, data + end);
        if (!line.empty() && line.back() == '\r' && end < size) line.pop_back();
        for (const char c : line) {
            if (c == '\r') return false;
        }
        if (line.size() > kLineLimit) return false;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
        lines->push_back(std::move(line));
        start = end + 1;
    }
    return true;
}

}  // namespace model

inline ModelResult ModelHex(const uint8_t* data, size_t size) {
    using namespace model;
    ModelResult r;
    std::vector<std::vector<char>> lines;
    if (!SplitLines(data, size, &lines)) return r;
    uint32_t base = 0;
    bool segment = false;
    std::vector<uint8_t> bytes;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::vector<char>& line = lines[n];
        const auto bad = [&] {
            r.What = ModelResult::Bad;
            r.BadLine = static_cast<uint32_t>(n + 1);
            return r;
        };
        if (line.empty()) continue;
        if (line[0] != ':' || !HexBytes(line.data(), 1, line.size(), &bytes)) return bad();
        if (bytes.size() < 5 || bytes.size() != size_t{bytes[0]} + 5) return bad();
        unsigned sum = 0;
        for (const uint8_t b : bytes) sum += b;
        if ((sum & 0xFF) != 0) return bad();
        const uint8_t count = bytes[0];
        const uint32_t offset = uint32_t{bytes[1]} << 8 | bytes[2];
        const uint8_t type = bytes[3];
        const uint8_t* payload = bytes.data() + 4;
        switch (type) {
            case 0: {
                std::vector<ModelStore> stores;
                for (uint32_t k = 0; k < count; ++k) {
                    const uint64_t address = segment ? uint64_t{base} + ((offset + k) & 0xFFFF)
                                                     : uint64_t{base} + offset + k;
                    if (address >= kImage) return bad();
                    stores.push_back({static_cast<uint32_t>(address), payload[k]});
                }
                r.Stores.insert(r.Stores.end(), stores.begin(), stores.end());
                break;
            }
            case 1:
                if (count != 0) return r;
                r.What = ModelResult::Good;
                return r;
            case 2:
            case 4:
                if (count != 2) return bad();
                base = (uint32_t{payload[0]} << 8 | payload[1]) << (type == 2 ? 4 : 16);
                segment = type == 2;
                break;
            case 3:
            case 5:
                if (count != 4) return r;
                break;
            default:
                return bad();
        }
    }
    r.What = ModelResult::Good;
    return r;
}

inline ModelResult ModelSRecord(const uint8_t* data, size_t size) {
    using namespace model;
    ModelResult r;
    std::vector<std::vector<char>> lines;
    if (!SplitLines(data, size, &lines)) return r;
    std::vector<uint8_t> bytes;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::vector<char>& line = lines[n];
        const auto bad = [&] {
            r.What = ModelResult::Bad;
            r.BadLine = static_cast<uint32_t>(n + 1);
            return r;
        };
        if (line.empty()) continue;
        if (line[0] != 'S') return line[0] == 's' ? r : bad();
        if (line.size() < 2 || line[1] < '0' || line[1] > '9') return bad();
        const int type = line[1] - '0';
        if (type == 4) return bad();
        if (!HexBytes(line.data(), 2, line.size(), &bytes)) return bad();
        static constexpr size_t kAddressBytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
        const size_t width = kAddressBytes[type];
        if (bytes.empty() || bytes.size() != size_t{bytes[0]} + 1 || bytes[0] < width + 1) {
            return bad();
        }
        unsigned sum = 0;
        for (const uint8_t b : bytes) sum += b;
        if ((sum & 0xFF) != 0xFF) return bad();
        uint32_t address = 0;
        for (size_t i = 0; i < width; ++i) address = address << 8 | bytes[1 + i];
        const size_t count = bytes[0] - width - 1;
        const uint8_t* payload = bytes.data() + 1 + width;
        if (type >= 1 && type <= 3) {
            if (count > 0 && uint64_t{address} + count > kImage) return bad();
            for (size_t k = 0; k < count; ++k) {
                r.Stores.push_back({static_cast<uint32_t>(address + k), payload[k]});
            }
        } else if (type >= 7) {
            if (count != 0) return r;
            r.What = ModelResult::Good;
            return r;
        } else if (type != 0 && count != 0) {
            return r;  // a record count with data
        }
    }
    r.What = ModelResult::Good;
    return r;
}

}  // namespace kelvor::fuzz
