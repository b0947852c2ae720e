#pragma once

#include <QIcon>

namespace kelvor::ops {

enum class ToolIcon { Exit, Load, Save, Download, Auto, Blank, Erase, Program, Verify, Logo };

// The pictures of the toolbar and the About box, drawn at run time.
[[nodiscard]] QIcon MakeToolIcon(ToolIcon which);

}  // namespace kelvor::ops
