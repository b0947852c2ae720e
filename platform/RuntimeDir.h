#pragma once

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace kelvor::platform {

// Per-user folder in which simulated programmers and upgrade devices announce themselves:
// $XDG_RUNTIME_DIR/kelvor840gpx, or /tmp/kelvor840gpx-<uid> (mode 0700) when that is unset.
// Creates the folder when create is true.
inline std::string RuntimeDir(bool create) {
    std::string dir;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg != '\0') {
        dir = std::string(xdg) + "/kelvor840gpx";
    } else {
        dir = "/tmp/kelvor840gpx-" + std::to_string(static_cast<unsigned long>(getuid()));
    }
    if (create) {
        ::mkdir(dir.c_str(), 0700);
    }
    return dir;
}

}  // namespace kelvor::platform
