#pragma once

#include <QAbstractTableModel>
#include <QTableView>

#include <cstdint>

#include "job/HexGrid.h"
#include "job/ImageBuffer.h"
#include "job/ImageView.h"

namespace kelvor::job {

// The table model over the hex grid snapshot. The view asks it only for the cells it paints,
// so no cell object exists and a fill costs one copy of the range's bytes.
class HexGridModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit HexGridModel(QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

    void Fill(const ImageBuffer& image, uint32_t first, uint32_t last, HexLayout layout);
    void RefreshRows(const ImageBuffer& image, uint32_t address);
    void RefreshCell(const ImageBuffer& image, uint32_t address);

    [[nodiscard]] const HexGrid& Grid() const { return grid_; }

  private:
    HexGrid grid_;
};

// HexViewer on the "Main Flash" page: a read-only hex dump, 18 columns under one fixed header
// row, rows 20 pixels high, vertical scrolling only.
class HexViewer : public QTableView {
    Q_OBJECT
  public:
    explicit HexViewer(QWidget* parent = nullptr);
    // With a model of the caller's (tests count what the view asks for); the view adopts it.
    HexViewer(HexGridModel* model, QWidget* parent);

    [[nodiscard]] HexGridModel* Model() const { return model_; }

    // The hex-viewer part of job::ImageView.
    void FillHexViewer(const ImageBuffer& image, uint32_t first, uint32_t last, HexLayout layout);
    void RefreshHexRows(const ImageBuffer& image, uint32_t address);
    void RefreshHexCell(const ImageBuffer& image, uint32_t address);

  private:
    HexGridModel* model_;
};

}  // namespace kelvor::job
