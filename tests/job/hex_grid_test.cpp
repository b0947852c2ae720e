#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "job/HexGrid.h"

namespace {

using kelvor::job::HexGeometry;
using kelvor::job::HexGrid;
using kelvor::job::HexLayout;
using kelvor::job::ImageBuffer;
using kelvor::job::kImageSize;

// --- Geometry ------------------------------------------------------------------------------

TEST(HexGeometry, RowsCoveringTheRange) {
    struct Case {
        const char* name;
        HexLayout layout;
        uint32_t first, last;
        uint32_t firstRow, rows;
    };
    const Case cases[] = {
        {"1 KB", HexLayout::Flash, 0x0, 0x3FF, 0x0, 64},
        {"one row", HexLayout::Flash, 0x10, 0x1F, 0x1, 1},
        {"one byte more", HexLayout::Flash, 0x10, 0x20, 0x1, 2},
        {"single byte", HexLayout::Flash, 0x25, 0x25, 0x2, 1},
        {"unaligned start keeps its last row", HexLayout::Flash, 0x18, 0x27, 0x1, 2},
        {"1 MB", HexLayout::Flash, 0x0, 0xFFFFF, 0x0, 65536},
        {"end cut to the image", HexLayout::Flash, 0x0, 0xFFFFFFFF, 0x0, 65536},
        {"last below first", HexLayout::Flash, 0x200, 0x1FF, 0x0, 0},
        {"beyond the image", HexLayout::Flash, 0x100000, 0x100010, 0x0, 0},
        {"CPT area", HexLayout::Cpt, 0x1C00, 0x1DFF, 0x1C0, 32},
        {"CPT whole rows only", HexLayout::Cpt, 0x1C00, 0x1C1E, 0x1C0, 1},
        {"CPT shorter than a row", HexLayout::Cpt, 0x1C00, 0x1C0E, 0x1C0, 0},
        {"CPT unaligned start", HexLayout::Cpt, 0x1C08, 0x1E07, 0x1C0, 32},
        {"CPT cut to the image", HexLayout::Cpt, 0xFFFF0, 0xFFFFFFFF, 0xFFFF, 1},
        {"CPT last below first", HexLayout::Cpt, 0x1DFF, 0x1C00, 0x0, 0},
    };
    for (const Case& c : cases) {
        const HexGeometry g = c.layout == HexLayout::Cpt ? HexGeometry::ForCpt(c.first, c.last)
                                                         : HexGeometry::ForFlash(c.first, c.last);
        EXPECT_EQ(g.RowCount(), c.rows) << c.name;
        if (c.rows > 0) {
            EXPECT_EQ(g.FirstImageRow(), c.firstRow) << c.name;
            EXPECT_EQ(g.RowAddress(0), c.firstRow * 16) << c.name;
            EXPECT_EQ(g.RowAddress(c.rows - 1), (c.firstRow + c.rows - 1) * 16) << c.name;
        }
    }
}

TEST(HexGeometry, AddressToRow) {
    const HexGeometry g = HexGeometry::ForFlash(0x100, 0x1FF);  // rows 0x10..0x1F
    struct Case {
        uint32_t address;
        bool shown;
        uint32_t row;
    };
    const Case cases[] = {
        {0x100, true, 0},  {0x10F, true, 0},  {0x110, true, 1},       {0x1FF, true, 15},
        {0x0FF, false, 0}, {0x200, false, 0}, {0xFFFFFFFF, false, 0},
    };
    for (const Case& c : cases) {
        uint32_t row = 0xDEAD;
        EXPECT_EQ(g.RowOf(c.address, &row), c.shown) << c.address;
        if (c.shown) {
            EXPECT_EQ(row, c.row) << c.address;
        }
    }
    uint32_t row = 0;
    EXPECT_FALSE(HexGeometry().RowOf(0, &row));
}

// --- Grid ----------------------------------------------------------------------------------

class HexGridTest : public ::testing::Test {
  protected:
    void SetUp() override {
        image = std::make_unique<ImageBuffer>();
        for (uint32_t i = 0; i < kImageSize; ++i) (*image)[i] = static_cast<uint8_t>(i ^ (i >> 8));
    }
    std::string Cell(uint32_t row, int column) const {
        return std::string(grid.Cell(row, column).View());
    }
    std::unique_ptr<ImageBuffer> image;
    HexGrid grid;
};

TEST_F(HexGridTest, HeaderAndColumnLayout) {
    EXPECT_EQ(HexGrid::HeaderText(0).View(), "");
    EXPECT_EQ(HexGrid::HeaderText(17).View(), "");
    const char* expected[] = {"  0", "  1", "  2", "  3", "  4", "  5", "  6", "  7",
                              "  8", "  9", "  A", "  B", "  C", "  D", "  E", "  F"};
    for (int column = 1; column <= 16; ++column) {
        EXPECT_EQ(HexGrid::HeaderText(column).View(), expected[column - 1]);
        EXPECT_EQ(HexGrid::ColumnWidth(column), 25);
    }
    EXPECT_EQ(HexGrid::ColumnWidth(0), 70);
    EXPECT_EQ(HexGrid::ColumnWidth(17), 130);
    EXPECT_EQ(HexGrid::HeaderText(18).View(), "");
    EXPECT_EQ(HexGrid::HeaderText(-1).View(), "");
}

TEST_F(HexGridTest, BeforeTheFirstFillOneEmptyRow) {
    EXPECT_EQ(grid.RowCount(), 1u);
    for (int column = 0; column < 18; ++column) {
        EXPECT_EQ(Cell(0, column), "") << column;
    }
}

TEST_F(HexGridTest, CellTexts) {
    for (uint32_t k = 0; k < 16; ++k) (*image)[0x3F0 + k] = static_cast<uint8_t>(0x7A + k);
    (*image)[0x3F0] = 0x1F;
    (*image)[0x3F1] = 0x20;
    grid.Fill(*image, 0, 0x3FF, HexLayout::Flash);
    ASSERT_EQ(grid.RowCount(), 64u);
    struct Case {
        uint32_t row;
        int column;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "0x000000"},
        {63, 0, "0x0003F0"},
        {63, 1, "1F"},
        {63, 2, "20"},
        {63, 3, "7C"},
        {63, 6, "7F"},
        {63, 7, "80"},
        {63, 16, "89"},
        // 0x1F and 0x80.. as points, 0x20..0x7F as themselves.
        {63, 17,
         ". |}~\x7f"
         ".........."},
        {0, 17, "................"},
        {2, 11, "2A"},
        {64, 0, ""},
        {0, 18, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cell(c.row, c.column), c.text) << c.row << "," << c.column;
    }
}

TEST_F(HexGridTest, LastRowShowsSixteenBytesEvenWhenTheRangeEndsInside) {
    grid.Fill(*image, 0x10, 0x20, HexLayout::Flash);
    ASSERT_EQ(grid.RowCount(), 2u);
    EXPECT_EQ(Cell(1, 0), "0x000020");
    char expected[3];
    std::snprintf(expected, sizeof expected, "%02X", (*image)[0x2F]);
    EXPECT_EQ(Cell(1, 16), expected);
}

TEST_F(HexGridTest, CptLayoutWritesTheRowNumberAndAZero) {
    grid.Fill(*image, 0x1C00, 0x1DFF, HexLayout::Cpt);
    ASSERT_EQ(grid.RowCount(), 32u);
    EXPECT_EQ(Cell(0, 0), "0x001C00");
    EXPECT_EQ(Cell(31, 0), "0x001DF0");
    char expected[3];
    std::snprintf(expected, sizeof expected, "%02X", (*image)[0x1C05]);
    EXPECT_EQ(Cell(0, 6), expected);
    // Back to the flash layout with the next fill.
    grid.Fill(*image, 0x1C00, 0x1DFF, HexLayout::Flash);
    EXPECT_EQ(Cell(0, 0), "0x001C00");
    grid.Fill(*image, 0xFFFF0, 0xFFFFF, HexLayout::Cpt);
    EXPECT_EQ(Cell(0, 0), "0x0FFFF0");
}

TEST_F(HexGridTest, EmptyRangeShowsOneEmptyRow) {
    grid.Fill(*image, 0, 0x3FF, HexLayout::Flash);
    grid.Fill(*image, 0x400, 0x3FF, HexLayout::Flash);
    EXPECT_EQ(grid.RowCount(), 1u);
    EXPECT_TRUE(grid.RowIsEmpty(0));
    EXPECT_EQ(Cell(0, 0), "");
    EXPECT_EQ(Cell(0, 1), "");
    EXPECT_EQ(Cell(0, 17), "");
}

TEST_F(HexGridTest, MegabyteFill) {
    grid.Fill(*image, 0, 0xFFFFF, HexLayout::Flash);
    ASSERT_EQ(grid.RowCount(), 65536u);
    EXPECT_EQ(Cell(65535, 0), "0x0FFFF0");
    EXPECT_EQ(Cell(32768, 0), "0x080000");
    for (uint32_t k = 0; k < 16; ++k) {
        ASSERT_EQ(grid.Byte(65535, k), (*image)[0xFFFF0 + k]) << k;
        ASSERT_EQ(grid.Byte(4660, k), (*image)[4660 * 16 + k]) << k;
    }
}

// The grid is a snapshot: later image changes show only where rows are refreshed.
TEST_F(HexGridTest, RefreshRewritesTheRowAndTheNextOnly) {
    grid.Fill(*image, 0, 0xFFFF, HexLayout::Flash);
    const std::string address256 = Cell(0x100, 0);
    const std::string before0x1020 = Cell(0x102, 1);
    for (uint32_t a = 0xFF0; a < 0x1030; ++a) (*image)[a] = 0xEE;
    EXPECT_NE(Cell(0x100, 1), "EE");  // not shown before the refresh

    uint32_t first = 0;
    uint32_t count = 0;
    grid.RefreshRows(*image, 0x1000, &first, &count);
    EXPECT_EQ(first, 0x100u);
    EXPECT_EQ(count, 2u);
    // Grid rows 257 and 258 under the header: addresses 0x1000 and 0x1010.
    EXPECT_EQ(Cell(0x100, 0), address256);
    for (int column = 1; column <= 16; ++column) {
        EXPECT_EQ(Cell(0x100, column), "EE");
        EXPECT_EQ(Cell(0x101, column), "EE");
    }
    EXPECT_EQ(Cell(0x100, 17), std::string(16, '.'));
    EXPECT_EQ(Cell(0x102, 1), before0x1020);
    EXPECT_NE(Cell(0xFF, 16), "EE");
}

TEST_F(HexGridTest, RefreshStaysInsideTheGrid) {
    struct Case {
        const char* name;
        uint32_t first, last;
        uint32_t address;
        uint32_t firstRow, count;
    };
    const Case cases[] = {
        {"unaligned address", 0, 0xFFFF, 0x1009, 0x100, 2},
        {"last row of the grid", 0, 0xFFFF, 0xFFF8, 0xFFF, 1},
        {"last row of the image", 0, 0xFFFFF, 0xFFFFF, 0xFFFF, 1},
        {"before the grid's rows", 0x1000, 0x1FFF, 0x0FF0, 0, 1},
        {"below the grid", 0x1000, 0x1FFF, 0x0F00, 0, 0},
        {"beyond the grid", 0x1000, 0x1FFF, 0x2000, 0, 0},
        {"beyond the image", 0, 0xFFFFF, 0x100000, 0, 0},
    };
    for (const Case& c : cases) {
        grid.Fill(*image, c.first, c.last, HexLayout::Flash);
        uint32_t first = 0xDEAD;
        uint32_t count = 0xDEAD;
        grid.RefreshRows(*image, c.address, &first, &count);
        EXPECT_EQ(count, c.count) << c.name;
        if (c.count > 0) {
            EXPECT_EQ(first, c.firstRow) << c.name;
        }
    }
}

TEST_F(HexGridTest, RefreshedRowsKeepTheirOwnAddresses) {
    // A view that does not begin at 0: the refresh finds the rows by address.
    grid.Fill(*image, 0x8000, 0x8FFF, HexLayout::Flash);
    for (uint32_t a = 0x8100; a < 0x8120; ++a) (*image)[a] = 0x42;
    uint32_t first = 0;
    uint32_t count = 0;
    grid.RefreshRows(*image, 0x8100, &first, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(first, 0x10u);
    EXPECT_EQ(Cell(0x10, 0), "0x008100");
    EXPECT_EQ(Cell(0x10, 1), "42");
    EXPECT_EQ(Cell(0x11, 16), "42");
    EXPECT_EQ(Cell(0x10, 17), "BBBBBBBBBBBBBBBB");
}

TEST_F(HexGridTest, CellRefreshRewritesOneByte) {
    grid.Fill(*image, 0, 0xFFF, HexLayout::Flash);
    (*image)[0x123] = 0x41;
    (*image)[0x124] = 0x42;
    uint32_t row = 0;
    ASSERT_TRUE(grid.RefreshCell(*image, 0x123, &row));
    EXPECT_EQ(row, 0x12u);
    EXPECT_EQ(Cell(0x12, 4), "41");
    EXPECT_NE(Cell(0x12, 5), "42");
    EXPECT_FALSE(grid.RefreshCell(*image, 0x1000, &row));
    EXPECT_FALSE(grid.RefreshCell(*image, 0xFFFFFFFF, &row));
}

}  // namespace
