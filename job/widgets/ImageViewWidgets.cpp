#include "job/widgets/ImageViewWidgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QString>

#include "job/widgets/HexViewer.h"

namespace kelvor::job {

namespace {

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void SetEditText(QLineEdit* edit, std::string_view text) {
    if (edit != nullptr) edit->setText(ToQString(text));
}

}  // namespace

void ImageViewWidgets::SetFilePath(std::string_view path) {
    SetEditText(controls_.EditFile, path);
}

void ImageViewWidgets::SetImageName(std::string_view name) {
    SetEditText(controls_.ProductEdit, name);
}

void ImageViewWidgets::SetImageVersion(std::string_view version) {
    SetEditText(controls_.VerEdit, version);
}

void ImageViewWidgets::SetImageDate(std::string_view date) {
    SetEditText(controls_.DateEdit, date);
}

void ImageViewWidgets::SetFileLabel(std::string_view text) {
    if (controls_.FileLabel == nullptr) return;
    controls_.FileLabel->setText(ToQString(text));
    controls_.FileLabel->adjustSize();
}

void ImageViewWidgets::FillHexViewer(const ImageBuffer& image, uint32_t first, uint32_t last,
                                     HexLayout layout) {
    if (controls_.Hex != nullptr) controls_.Hex->FillHexViewer(image, first, last, layout);
}

void ImageViewWidgets::RefreshHexRows(const ImageBuffer& image, uint32_t address) {
    if (controls_.Hex != nullptr) controls_.Hex->RefreshHexRows(image, address);
}

void ImageViewWidgets::RefreshHexCell(const ImageBuffer& image, uint32_t address) {
    if (controls_.Hex != nullptr) controls_.Hex->RefreshHexCell(image, address);
}

}  // namespace kelvor::job
