#pragma once

namespace kelvor::platform {

// The system's default beep.
void DefaultBeep();

}  // namespace kelvor::platform
