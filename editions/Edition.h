#pragma once

namespace kelvor::editions {

enum class Edition { English, Chinese };

// The edition this program was built as (chosen by the build, per target).
[[nodiscard]] Edition CurrentEdition();

}  // namespace kelvor::editions
