#pragma once

#include <string>
#include <string_view>

namespace kelvor::job {

// The log line that explains a result of the loader library (loader/KelvorLDR.h): the code's
// meaning with the line number where the fault was found, or the file's name. fileName is
// what the operator should read (the name without its folder is enough). Empty for success.
[[nodiscard]] std::string LoaderMessage(int result, std::string_view fileName);

}  // namespace kelvor::job
