#pragma once

// Raw binary files: reading into the image from address 0, and writing a range of it.

#include <cstdint>

namespace kelvor::loader {

// Reads the named regular file into image[0..]; *end receives length - 1. Returns 0 or a
// KLDR_ERR_* code. A file larger than the image stores nothing.
[[nodiscard]] int ReadBinaryFile(const char* fileName, uint8_t* image, uint32_t* end);

// Writes image[first..last] as the whole content of the named file, through a new file
// beside it, created exclusively under a fresh name, synced and renamed over it once
// complete. Returns 0 or a KLDR_ERR_* code; on failure the old file is untouched.
[[nodiscard]] int WriteBinaryFile(const char* fileName, const uint8_t* image, uint32_t first,
                                  uint32_t last);

}  // namespace kelvor::loader
