#include "platform/Beep.h"

#include <QApplication>

namespace kelvor::platform {

void DefaultBeep() { QApplication::beep(); }

}  // namespace kelvor::platform
