#pragma once

#include <cstddef>
#include <string>

namespace kelvor::seam {

// The port list ComboBoxCOM: entries kept sorted, plus the text shown in its edit field.
class PortList {
  public:
    virtual ~PortList() = default;
    virtual void ClearEntries() = 0;
    virtual void AddEntry(const std::string& name) = 0;     // inserted in sorted order
    virtual void RemoveEntry(const std::string& name) = 0;  // the entry of that name, if listed
    [[nodiscard]] virtual size_t EntryCount() const = 0;
    [[nodiscard]] virtual std::string Entry(size_t index) const = 0;
    virtual void SetText(const std::string& text) = 0;
    [[nodiscard]] virtual std::string Text() const = 0;
};

}  // namespace kelvor::seam
