#pragma once

#include <cstdint>

#include "link/LinkContext.h"

namespace kelvor::ops {

class OperationObserver;

// Everything the programmer application's logic owns, for the whole run: the job and link
// layers' state, and what only the operations use. The layers below take their own part.
struct AppContext : link::LinkContext {
    uint32_t ProgrammedCount = 0;
    OperationObserver* Observer = nullptr;  // production records; optional
};

}  // namespace kelvor::ops
