#pragma once

// The two text-record readers. Each reads the open file to its end record (or its end),
// stores every good data record in the image and stops at the first bad one.

#include <cstdint>
#include <cstdio>

#include "loader/ImagePlacement.h"

namespace kelvor::loader {

// Both return 0 or a KLDR_ERR_* code with the line number (Result.h).
[[nodiscard]] int ReadHexFile(std::FILE* file, uint8_t* image, Extent* extent);
[[nodiscard]] int ReadSRecordFile(std::FILE* file, uint8_t* image, Extent* extent);

}  // namespace kelvor::loader
