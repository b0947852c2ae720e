/*
 * Fixes the edition at Chinese: CurrentEdition() answers without any state.
 */
#include "editions/Edition.h"

namespace kelvor::editions {

Edition CurrentEdition() {
    return Edition::Chinese;
}

}  // namespace kelvor::editions
