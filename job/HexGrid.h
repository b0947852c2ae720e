#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "job/ImageBuffer.h"
#include "job/ImageView.h"

namespace kelvor::job {

inline constexpr int kHexColumnCount = 18;
inline constexpr int kHexAddressColumn = 0;
inline constexpr int kHexFirstByteColumn = 1;
inline constexpr int kHexTextColumn = 17;
inline constexpr uint32_t kHexBytesPerRow = 16;
inline constexpr uint32_t kHexImageRows = kImageSize / kHexBytesPerRow;  // 65,536
inline constexpr int kHexRowHeight = 20;

// Which 16-byte image rows the grid shows, and where an address lands in it. Data rows are
// counted from 0; the fixed header row is not one of them.
class HexGeometry {
  public:
    HexGeometry() = default;
    // The rows covering first..last; last is cut to the image, last below first gives none.
    [[nodiscard]] static HexGeometry ForFlash(uint32_t first, uint32_t last);
    // (last - first + 1) / 16 whole rows from first's row, within the image.
    [[nodiscard]] static HexGeometry ForCpt(uint32_t first, uint32_t last);

    [[nodiscard]] uint32_t FirstImageRow() const { return firstImageRow_; }
    [[nodiscard]] uint32_t RowCount() const { return rowCount_; }
    // Image row number and start address of data row `row` (row < RowCount()).
    [[nodiscard]] uint32_t ImageRow(uint32_t row) const { return firstImageRow_ + row; }
    [[nodiscard]] uint32_t RowAddress(uint32_t row) const {
        return ImageRow(row) * kHexBytesPerRow;
    }
    // The data row holding address; false when the grid does not show it.
    [[nodiscard]] bool RowOf(uint32_t address, uint32_t* row) const;

  private:
    HexGeometry(uint32_t firstImageRow, uint32_t rowCount)
        : firstImageRow_(firstImageRow), rowCount_(rowCount) {}
    uint32_t firstImageRow_ = 0;
    uint32_t rowCount_ = 0;
};

// One cell's text, held without allocation.
struct HexCell {
    std::array<char, 20> chars{};
    uint8_t size = 0;
    [[nodiscard]] std::string_view View() const { return {chars.data(), size}; }
};

// The hex viewer's content: a snapshot of the image rows at the last fill, rewritten only
// where a row or cell refresh asks. Cell texts are made when asked for, so a 1 MB range costs
// one copy of its bytes and nothing per cell.
class HexGrid {
  public:
    HexGrid();

    // Replaces every data row by the rows of the range, copying their bytes now.
    void Fill(const ImageBuffer& image, uint32_t first, uint32_t last, HexLayout layout);
    // Copies the image rows holding address and address + 16 again. Returns the data rows
    // rewritten as first and count; count 0 when the grid shows neither.
    void RefreshRows(const ImageBuffer& image, uint32_t address, uint32_t* firstRow,
                     uint32_t* count);
    // Copies the one byte at address again; false when the grid does not show its row.
    bool RefreshCell(const ImageBuffer& image, uint32_t address, uint32_t* row);

    // Data rows the grid shows: an empty range (and the grid before its first fill) shows one
    // empty row below the header.
    [[nodiscard]] uint32_t RowCount() const;
    [[nodiscard]] bool RowIsEmpty(uint32_t row) const { return row >= geometry_.RowCount(); }
    [[nodiscard]] HexCell Cell(uint32_t row, int column) const;
    // The byte shown in row, column 1..16 (0 for an empty row).
    [[nodiscard]] uint8_t Byte(uint32_t row, uint32_t index) const;

    [[nodiscard]] const HexGeometry& Geometry() const { return geometry_; }
    [[nodiscard]] HexLayout Layout() const { return layout_; }

    [[nodiscard]] static HexCell HeaderText(int column);
    [[nodiscard]] static int ColumnWidth(int column);

  private:
    void CopyRow(const ImageBuffer& image, uint32_t row);

    HexGeometry geometry_;
    HexLayout layout_ = HexLayout::Flash;
    // bytes_[16 * row + k] is byte k of data row `row`; allocated once, 1 MB.
    std::unique_ptr<ImageBuffer> bytes_;
};

}  // namespace kelvor::job
