#pragma once

// Shared pieces of the loader library tests: a scratch folder, a guarded image that shows
// any write outside its 1 MB, file helpers and the srec_cat runner.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "job/KelvorLDR.h"

#if defined(_WIN32)
#define popen _popen
#define pclose _pclose
#endif

namespace kelvor::testing::loader {

inline constexpr uint32_t kImage = KELVORLDR_IMAGE_SIZE;
inline constexpr const char* kSrecCat = "/usr/bin/srec_cat";

// The 1 MB image with canary bytes on both sides.
class GuardedImage {
  public:
    static constexpr size_t kGuard = 4096;
    static constexpr uint8_t kCanary = 0xA5;

    GuardedImage() : storage_(kGuard + kImage + kGuard, kCanary) {}
    uint8_t* data() { return storage_.data() + kGuard; }
    const uint8_t* data() const { return storage_.data() + kGuard; }
    uint8_t& operator[](size_t i) { return data()[i]; }

    // True when no byte outside the image was touched.
    [[nodiscard]] bool GuardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i) {
            if (storage_[i] != kCanary || storage_[kGuard + kImage + i] != kCanary) return false;
        }
        return true;
    }
    [[nodiscard]] std::vector<uint8_t> Image() const {
        return std::vector<uint8_t>(data(), data() + kImage);
    }

  private:
    std::vector<uint8_t> storage_;
};

// A fresh folder per test, removed afterwards.
class ScratchDir {
  public:
    ScratchDir() {
        static int serial = 0;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("kelvor-loader-") + (info ? info->name() : "test") + "-" +
                           std::to_string(std::random_device{}()) + "-" + std::to_string(++serial);
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        path_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    [[nodiscard]] std::string File(const std::string& name) const {
        return (path_ / name).string();
    }
    [[nodiscard]] const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out.good()) << path;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes) b = static_cast<uint8_t>(random() & 0xFF);
    return bytes;
}

// Runs srec_cat with the arguments; true when it succeeded. Its messages go to *output.
inline bool RunSrecCat(const std::string& arguments, std::string* output) {
    // Appended piece by piece: the chain of + trips a false -Warray-bounds in GCC 12.
    std::string command = kSrecCat;
    command += ' ';
    command += arguments;
    command += " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    char chunk[512];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output->append(chunk, got);
    return ::pclose(pipe) == 0;
}

inline bool HaveSrecCat() {
    return std::filesystem::exists(kSrecCat);
}

}  // namespace kelvor::testing::loader
