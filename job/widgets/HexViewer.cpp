#include "job/widgets/HexViewer.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QString>

namespace kelvor::job {

namespace {

QString ToQString(const HexCell& cell) {
    return QString::fromLatin1(cell.chars.data(), static_cast<qsizetype>(cell.size));
}

}  // namespace

HexGridModel::HexGridModel(QObject* parent) : QAbstractTableModel(parent) {}

int HexGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(grid_.RowCount());
}

int HexGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kHexColumnCount;
}

QVariant HexGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0) return {};
    if (role == Qt::DisplayRole) {
        return ToQString(grid_.Cell(static_cast<uint32_t>(index.row()), index.column()));
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    }
    return {};
}

QVariant HexGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) return ToQString(HexGrid::HeaderText(section));
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    }
    return {};
}

Qt::ItemFlags HexGridModel::flags(const QModelIndex& index) const {
    // Cells may be selected, never edited: the viewer does not change the image.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void HexGridModel::Fill(const ImageBuffer& image, uint32_t first, uint32_t last, HexLayout layout) {
    beginResetModel();
    grid_.Fill(image, first, last, layout);
    endResetModel();
}

void HexGridModel::RefreshRows(const ImageBuffer& image, uint32_t address) {
    uint32_t firstRow = 0;
    uint32_t count = 0;
    grid_.RefreshRows(image, address, &firstRow, &count);
    if (count == 0) return;
    emit dataChanged(index(static_cast<int>(firstRow), kHexFirstByteColumn),
                     index(static_cast<int>(firstRow + count - 1), kHexTextColumn),
                     {Qt::DisplayRole});
}

void HexGridModel::RefreshCell(const ImageBuffer& image, uint32_t address) {
    uint32_t row = 0;
    if (!grid_.RefreshCell(image, address, &row)) return;
    const int r = static_cast<int>(row);
    const int column = kHexFirstByteColumn + static_cast<int>(address % kHexBytesPerRow);
    emit dataChanged(index(r, column), index(r, column), {Qt::DisplayRole});
}

HexViewer::HexViewer(QWidget* parent) : HexViewer(new HexGridModel, parent) {}

HexViewer::HexViewer(HexGridModel* model, QWidget* parent) : QTableView(parent), model_(model) {
    model_->setParent(this);
    setObjectName(QStringLiteral("HexViewer"));
    setModel(model_);

    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(12);
    setFont(fixed);
    horizontalHeader()->setFont(fixed);

    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    setCornerButtonEnabled(false);

    // Fixed sizes keep the header's layout work constant however many rows there are.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(kHexRowHeight);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setFixedHeight(kHexRowHeight);
    for (int column = 0; column < kHexColumnCount; ++column) {
        setColumnWidth(column, HexGrid::ColumnWidth(column));
    }
}

void HexViewer::FillHexViewer(const ImageBuffer& image, uint32_t first, uint32_t last,
                              HexLayout layout) {
    model_->Fill(image, first, last, layout);
    scrollToTop();
}

void HexViewer::RefreshHexRows(const ImageBuffer& image, uint32_t address) {
    model_->RefreshRows(image, address);
}

void HexViewer::RefreshHexCell(const ImageBuffer& image, uint32_t address) {
    model_->RefreshCell(image, address);
}

}  // namespace kelvor::job
