/*
 * Drives the hex grid from an image buffer to the cells a user would see. The fixture fills the
 * image with a known pattern and gives the viewer a model that notes which rows are asked for
 * text; a test then fills an address range and reads cells back through that model. The grid shows
 * what it was given at the last fill or refresh, so edits to the image stay unseen until a refresh
 * call. The last test makes its calls through the widget bundle, which passes them to the same
 * viewer.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>

#include <memory>
#include <set>
#include <string>

#include "job/widgets/HexViewer.h"
#include "job/widgets/ImageViewWidgets.h"

namespace {

using kelvor::job::HexGridModel;
using kelvor::job::HexLayout;
using kelvor::job::HexViewer;
using kelvor::job::ImageBuffer;
using kelvor::job::kImageSize;

// Records which rows the view asks to paint.
class CountingModel : public HexGridModel {
  public:
    // Notes a row only when its display text is asked for, as painting a cell does. The fixture's
    // Text() comes through here as well, so a test must clear the set right before the paint it
    // measures.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole) askedRows.insert(index.row());
        return HexGridModel::data(index, role);
    }
    // Mutable because data() is const; ordered, so begin() is the topmost row asked for and
    // rbegin() the lowest.
    mutable std::set<int> askedRows;
};

class HexViewerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        image = std::make_unique<ImageBuffer>();
        // The low byte of i * 31 repeats every 256 addresses, so the shifted part sets the
        // 4096-byte blocks of the first megabyte apart. Address 0x12342 gives 0xFE ^ 0x12 = 0xEC,
        // while 0x00342 gives 0xFE.
        for (uint32_t i = 0; i < kImageSize; ++i) {
            (*image)[i] = static_cast<uint8_t>((i * 31) ^ (i >> 12));
        }
        model = new CountingModel;
        viewer = std::make_unique<HexViewer>(model, nullptr);
        // At 20 pixels a row, 490 pixels keep the page to about 24 rows, which the row limit in
        // the paint test relies on.
        viewer->resize(713, 490);
    }
    QString Text(int row, int column) const {
        return model->data(model->index(row, column), Qt::DisplayRole).toString();
    }
    // Reads the live image and not the grid's copy, so it fits only bytes unchanged since the last
    // fill or refresh.
    QString Expected(uint32_t address) const {
        return QString::asprintf("%02X", (*image)[address]);
    }

    std::unique_ptr<ImageBuffer> image;
    CountingModel* model = nullptr;
    std::unique_ptr<HexViewer> viewer;
};

TEST_F(HexViewerTest, LayoutOfTheGrid) {
    EXPECT_EQ(model->columnCount(), 18);
    EXPECT_EQ(model->rowCount(), 1);  // one empty row before the first fill
    EXPECT_EQ(Text(0, 0), "");
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "  0");
    EXPECT_EQ(model->headerData(11, Qt::Horizontal, Qt::DisplayRole).toString(), "  A");
    EXPECT_EQ(model->headerData(16, Qt::Horizontal, Qt::DisplayRole).toString(), "  F");
    EXPECT_EQ(model->headerData(17, Qt::Horizontal, Qt::DisplayRole).toString(), "");
    struct Width {
        int column, pixels;
    };
    // 70 + 16 * 25 + 130 makes 600 pixels, inside the viewer's 713; with the horizontal scroll bar
    // off, a wider grid would be cut.
    for (const Width& w :
         {Width{0, 70}, Width{1, 25}, Width{9, 25}, Width{16, 25}, Width{17, 130}}) {
        EXPECT_EQ(viewer->columnWidth(w.column), w.pixels) << w.column;
    }
    EXPECT_EQ(viewer->verticalHeader()->defaultSectionSize(), 20);
    // The viewer is not shown here, so isVisible() would be false whatever the setting;
    // isVisibleTo() tells whether the header would appear along with it.
    EXPECT_FALSE(viewer->verticalHeader()->isVisibleTo(viewer.get()));
    EXPECT_EQ(viewer->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(viewer->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
}

TEST_F(HexViewerTest, MegabyteFillShowsAtOnceAndPaintsOnlyVisibleRows) {
    viewer->show();
    viewer->FillHexViewer(*image, 0, 0xFFFFF, HexLayout::Flash);
    // The end address is inclusive: 0x100000 bytes at 16 a row.
    ASSERT_EQ(model->rowCount(), 65536);
    EXPECT_EQ(viewer->verticalHeader()->count(), 65536);
    EXPECT_EQ(viewer->rowHeight(65535), 20);

    model->askedRows.clear();
    viewer->scrollToBottom();
    (void)viewer->grab();  // paints the viewport
    ASSERT_FALSE(model->askedRows.empty());
    EXPECT_EQ(*model->askedRows.rbegin(), 65535);
    // The page holds about two dozen rows; nothing else is asked for.
    EXPECT_LT(model->askedRows.size(), 60u);
    EXPECT_GT(*model->askedRows.begin(), 65000);

    const QModelIndex bottom = viewer->indexAt(QPoint(5, viewer->viewport()->height() - 3));
    EXPECT_EQ(bottom.row(), 65535);
    EXPECT_EQ(Text(65535, 0), "0x0FFFF0");
    EXPECT_EQ(Text(65535, 16), Expected(0xFFFFF));
    EXPECT_EQ(Text(0, 0), "0x000000");
    // Row 0x1234 starts at 0x12340 and column 3 is its third byte, 0x12342.
    EXPECT_EQ(Text(0x1234, 3), Expected(0x12342));
    EXPECT_EQ(Text(0x8000, 0), "0x080000");
}

TEST_F(HexViewerTest, AFillStartsAtTheTop) {
    viewer->show();
    viewer->FillHexViewer(*image, 0, 0xFFFFF, HexLayout::Flash);
    viewer->scrollToBottom();
    ASSERT_GT(viewer->verticalScrollBar()->value(), 0);
    viewer->FillHexViewer(*image, 0, 0xFFFF, HexLayout::Flash);
    EXPECT_EQ(viewer->verticalScrollBar()->value(), 0);
    EXPECT_EQ(model->rowCount(), 4096);
}

TEST_F(HexViewerTest, ShowsTheSnapshotUntilRowsAreRefreshed) {
    viewer->FillHexViewer(*image, 0, 0xFFFF, HexLayout::Flash);
    const QString before = Text(0x100, 1);
    const QString nextRow = Text(0x102, 1);
    // Three rows change, 0x100 to 0x102, but the refresh below covers two, so the third must keep
    // its old text.
    for (uint32_t a = 0x1000; a < 0x1030; ++a) (*image)[a] = 0x5A;
    EXPECT_EQ(Text(0x100, 1), before);

    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    // 0x1004 lies inside row 0x100: the refresh goes back to the row's start and takes in the
    // following row too. The address column stays out of the signal, as it does not change.
    viewer->RefreshHexRows(*image, 0x1004);
    ASSERT_EQ(changed.count(), 1);
    const auto topLeft = changed.at(0).at(0).value<QModelIndex>();
    const auto bottomRight = changed.at(0).at(1).value<QModelIndex>();
    EXPECT_EQ(topLeft.row(), 0x100);
    EXPECT_EQ(topLeft.column(), 1);
    EXPECT_EQ(bottomRight.row(), 0x101);
    EXPECT_EQ(bottomRight.column(), 17);

    EXPECT_EQ(Text(0x100, 0), "0x001000");
    EXPECT_EQ(Text(0x100, 1), "5A");
    EXPECT_EQ(Text(0x101, 16), "5A");
    EXPECT_EQ(Text(0x101, 17), "ZZZZZZZZZZZZZZZZ");
    EXPECT_EQ(Text(0x102, 1), nextRow);

    // A row the grid does not hold changes nothing.
    viewer->RefreshHexRows(*image, 0x20000);
    EXPECT_EQ(changed.count(), 1);

    (*image)[0x1FF] = 0x41;
    // 0x1FF is row 0x1F, digit F, so column 16.
    viewer->RefreshHexCell(*image, 0x1FF);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(0).value<QModelIndex>().column(), 16);
    EXPECT_EQ(Text(0x1F, 16), "41");
}

TEST_F(HexViewerTest, CptFillAndEmptyFill) {
    viewer->FillHexViewer(*image, 0x1C00, 0x1DFF, HexLayout::Cpt);
    ASSERT_EQ(model->rowCount(), 32);
    EXPECT_EQ(Text(0, 0), "0x001C00");
    EXPECT_EQ(Text(31, 0), "0x001DF0");
    EXPECT_EQ(Text(31, 1), Expected(0x1DF0));

    // The end lies below the start, which leaves the single blank row of a grid not yet filled.
    viewer->FillHexViewer(*image, 0x200, 0x100, HexLayout::Flash);
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(Text(0, 0), "");
    EXPECT_EQ(Text(0, 17), "");
}

TEST_F(HexViewerTest, ImageViewWidgetsForwardToTheControls) {
    QLineEdit editFile;
    QLineEdit product;
    QLineEdit version;
    QLineEdit date;
    QLabel label;
    kelvor::job::ImageViewWidgets view(
        {&editFile, &product, &version, &date, &label, viewer.get()});

    view.SetFilePath("/data/prog.hex");
    view.SetImageName("prog.hex");
    view.SetImageVersion("A0");
    view.SetImageDate("2021-03-04 05:06:07");
    view.SetFileLabel("Invalid file format!");
    // 0x10 to 0x20 inclusive is 17 bytes, so the last one opens a second row.
    view.FillHexViewer(*image, 0x10, 0x20, HexLayout::Flash);
    view.RefreshHexRows(*image, 0x10);
    view.RefreshHexCell(*image, 0x10);

    EXPECT_EQ(editFile.text(), "/data/prog.hex");
    EXPECT_EQ(product.text(), "prog.hex");
    EXPECT_EQ(version.text(), "A0");
    EXPECT_EQ(date.text(), "2021-03-04 05:06:07");
    EXPECT_EQ(label.text(), "Invalid file format!");
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(Text(1, 0), "0x000020");

    // Controls the window did not hand over are skipped.
    kelvor::job::ImageViewWidgets partial({});
    partial.SetFilePath("x");
    partial.SetFileLabel("x");
    partial.FillHexViewer(*image, 0, 0xF, HexLayout::Flash);
    EXPECT_EQ(editFile.text(), "/data/prog.hex");
    EXPECT_EQ(model->rowCount(), 2);
}

}  // namespace
