/*
 * Fixes the edition at English: CurrentEdition() answers without any state.
 */
#include "editions/Edition.h"

namespace kelvor::editions {

Edition CurrentEdition() { return Edition::English; }

}  // namespace kelvor::editions
