#pragma once

#include "job/ImageView.h"

class QLabel;
class QLineEdit;

namespace kelvor::job {

class HexViewer;

// job::ImageView over the main window's controls: the window builds the widgets, hands them
// over here and sets JobContext::ImageUi to this object. Null controls are skipped.
class ImageViewWidgets : public ImageView {
  public:
    struct Controls {
        QLineEdit* EditFile = nullptr;
        QLineEdit* ProductEdit = nullptr;
        QLineEdit* VerEdit = nullptr;
        QLineEdit* DateEdit = nullptr;
        QLabel* FileLabel = nullptr;
        HexViewer* Hex = nullptr;
    };

    explicit ImageViewWidgets(const Controls& controls) : controls_(controls) {}

    void SetFilePath(std::string_view path) override;
    void SetImageName(std::string_view name) override;
    void SetImageVersion(std::string_view version) override;
    void SetImageDate(std::string_view date) override;
    void SetFileLabel(std::string_view text) override;
    void FillHexViewer(const ImageBuffer& image, uint32_t first, uint32_t last,
                       HexLayout layout) override;
    void RefreshHexRows(const ImageBuffer& image, uint32_t address) override;
    void RefreshHexCell(const ImageBuffer& image, uint32_t address) override;

  private:
    Controls controls_;
};

}  // namespace kelvor::job
