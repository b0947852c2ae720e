#pragma once

#include <cstdint>
#include <string_view>

#include "job/ImageBuffer.h"

namespace kelvor::job {

// How the hex viewer lays out its rows: the flash view addresses each row as "0x%0.6x"; the
// CPT view writes the row number followed by a literal 0 and has no partial last row.
enum class HexLayout : uint8_t { Flash, Cpt };

// The window's side of the image seam: the file texts of the main window and the hex viewer
// on the "Main Flash" page. The logic owns the image; the viewer keeps its own snapshot of
// the bytes it was last given, so it shows exactly what was filled until the next fill or
// row refresh.
class ImageView {
  public:
    virtual ~ImageView() = default;

    // EditFile: the loaded file's full path.
    virtual void SetFilePath(std::string_view path) = 0;
    // The hidden edits ProductEdit, VerEdit and DateEdit.
    virtual void SetImageName(std::string_view name) = 0;
    virtual void SetImageVersion(std::string_view version) = 0;
    virtual void SetImageDate(std::string_view date) = 0;
    // The red label FileLabel.
    virtual void SetFileLabel(std::string_view text) = 0;

    // Replaces every data row by the rows covering first..last of the image.
    virtual void FillHexViewer(const ImageBuffer& image, uint32_t first, uint32_t last,
                               HexLayout layout) = 0;
    // Rewrites the bytes and text of the row holding address and of the row after it; rows
    // the viewer does not hold are left alone.
    virtual void RefreshHexRows(const ImageBuffer& image, uint32_t address) = 0;
    // Rewrites the one byte cell of address, if the viewer holds its row.
    virtual void RefreshHexCell(const ImageBuffer& image, uint32_t address) = 0;
};

}  // namespace kelvor::job
