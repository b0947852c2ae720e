#include "job/HexGrid.h"

#include <algorithm>
#include <cstring>

namespace kelvor::job {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr uint32_t kLastImageAddress = kImageSize - 1;

void PutHex(HexCell* cell, uint32_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        cell->chars[cell->size++] = kHexDigits[(value >> shift) & 0xFu];
    }
}

void PutChar(HexCell* cell, char c) {
    cell->chars[cell->size++] = c;
}

}  // namespace

HexGeometry HexGeometry::ForFlash(uint32_t first, uint32_t last) {
    last = std::min(last, kLastImageAddress);
    if (first > last) return {};
    const uint32_t firstRow = first / kHexBytesPerRow;
    return {firstRow, last / kHexBytesPerRow - firstRow + 1};
}

HexGeometry HexGeometry::ForCpt(uint32_t first, uint32_t last) {
    if (first > last || first > kLastImageAddress) return {};
    const uint32_t firstRow = first / kHexBytesPerRow;
    const uint64_t length = uint64_t{last} - first + 1;
    const uint64_t rows = std::min<uint64_t>(length / kHexBytesPerRow, kHexImageRows - firstRow);
    return {firstRow, static_cast<uint32_t>(rows)};
}

bool HexGeometry::RowOf(uint32_t address, uint32_t* row) const {
    const uint32_t imageRow = address / kHexBytesPerRow;
    if (imageRow < firstImageRow_ || imageRow - firstImageRow_ >= rowCount_) return false;
    *row = imageRow - firstImageRow_;
    return true;
}

HexGrid::HexGrid() : bytes_(std::make_unique<ImageBuffer>()) {}

void HexGrid::Fill(const ImageBuffer& image, uint32_t first, uint32_t last, HexLayout layout) {
    layout_ = layout;
    geometry_ = layout == HexLayout::Cpt ? HexGeometry::ForCpt(first, last)
                                         : HexGeometry::ForFlash(first, last);
    if (geometry_.RowCount() == 0) return;
    std::memcpy(bytes_->data(), image.data() + geometry_.RowAddress(0),
                size_t{geometry_.RowCount()} * kHexBytesPerRow);
}

void HexGrid::CopyRow(const ImageBuffer& image, uint32_t row) {
    std::memcpy(bytes_->data() + size_t{row} * kHexBytesPerRow,
                image.data() + geometry_.RowAddress(row), kHexBytesPerRow);
}

void HexGrid::RefreshRows(const ImageBuffer& image, uint32_t address, uint32_t* firstRow,
                          uint32_t* count) {
    *firstRow = 0;
    *count = 0;
    if (address > kLastImageAddress) return;
    const uint32_t rowStart = address - address % kHexBytesPerRow;
    for (uint32_t step = 0; step < 2; ++step) {
        const uint32_t rowAddress = rowStart + step * kHexBytesPerRow;
        uint32_t row = 0;
        if (rowAddress > kLastImageAddress || !geometry_.RowOf(rowAddress, &row)) continue;
        CopyRow(image, row);
        if (*count == 0) *firstRow = row;
        ++*count;
    }
}

bool HexGrid::RefreshCell(const ImageBuffer& image, uint32_t address, uint32_t* row) {
    if (address > kLastImageAddress || !geometry_.RowOf(address, row)) return false;
    (*bytes_)[size_t{*row} * kHexBytesPerRow + address % kHexBytesPerRow] = image[address];
    return true;
}

uint32_t HexGrid::RowCount() const {
    return std::max<uint32_t>(geometry_.RowCount(), 1);
}

uint8_t HexGrid::Byte(uint32_t row, uint32_t index) const {
    if (RowIsEmpty(row) || index >= kHexBytesPerRow) return 0;
    return (*bytes_)[size_t{row} * kHexBytesPerRow + index];
}

HexCell HexGrid::Cell(uint32_t row, int column) const {
    HexCell cell;
    if (RowIsEmpty(row) || column < 0 || column >= kHexColumnCount) return cell;
    if (column == kHexAddressColumn) {
        PutChar(&cell, '0');
        PutChar(&cell, 'x');
        if (layout_ == HexLayout::Cpt) {
            // The row number followed by a literal 0.
            PutHex(&cell, geometry_.ImageRow(row), 5);
            PutChar(&cell, '0');
        } else {
            PutHex(&cell, geometry_.RowAddress(row), 6);
        }
    } else if (column == kHexTextColumn) {
        for (uint32_t k = 0; k < kHexBytesPerRow; ++k) {
            const uint8_t b = Byte(row, k);
            PutChar(&cell, b >= 0x20 && b <= 0x7F ? static_cast<char>(b) : '.');
        }
    } else {
        PutHex(&cell, Byte(row, static_cast<uint32_t>(column - kHexFirstByteColumn)), 2);
    }
    return cell;
}

HexCell HexGrid::HeaderText(int column) {
    HexCell cell;
    if (column >= kHexFirstByteColumn && column < kHexTextColumn) {
        PutChar(&cell, ' ');
        PutChar(&cell, ' ');
        PutHex(&cell, static_cast<uint32_t>(column - kHexFirstByteColumn), 1);
    }
    return cell;
}

int HexGrid::ColumnWidth(int column) {
    if (column == kHexAddressColumn) return 70;
    if (column == kHexTextColumn) return 130;
    return 25;
}

}  // namespace kelvor::job
