#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelvor::upgrade {

using Sha256Digest = std::array<uint8_t, 32>;

// SHA-256 (FIPS 180-4), fed in pieces.
class Sha256 {
  public:
    Sha256();
    void Update(const uint8_t* bytes, size_t n);
    [[nodiscard]] Sha256Digest Final();

  private:
    void Compress(const uint8_t* block);

    uint32_t state_[8];
    uint8_t block_[64] = {};
    size_t used_ = 0;
    uint64_t totalBytes_ = 0;
};

[[nodiscard]] Sha256Digest ComputeSha256(const uint8_t* bytes, size_t n);

}  // namespace kelvor::upgrade
