#pragma once

// Shared pieces of the loader library tests: a scratch folder, a guarded image that shows
// any write outside its 1 MB, file helpers and the srec_cat runner.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "loader/KelvorLDR.h"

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

// A named pipe that nobody writes to: an ordinary open of it for reading waits for a writer
// for ever.
class Fifo {
  public:
    explicit Fifo(std::string path) : path_(std::move(path)) {
        ok_ = ::mkfifo(path_.c_str(), 0600) == 0;
    }
    [[nodiscard]] bool Ok() const { return ok_; }
    [[nodiscard]] const std::string& Path() const { return path_; }
    // Lets a reader that waits on the pipe go on: it opens, and then reads the pipe's end.
    void Release() const {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }

  private:
    std::string path_;
    bool ok_ = false;
};

// Runs call on a thread of its own; true when it returned within limit. When it did not,
// the pipe is released so that the thread ends and the test fails instead of hanging.
inline bool ReturnsWithin(std::chrono::milliseconds limit, const Fifo& fifo,
                          const std::function<void()>& call) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread worker([call, done] {
        call();
        done->set_value();
    });
    const bool inTime = finished.wait_for(limit) == std::future_status::ready;
    for (int round = 0; !inTime && round < 500; ++round) {
        fifo.Release();
        if (finished.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready) break;
    }
    if (finished.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) {
        worker.join();
    } else {
        worker.detach();  // still stuck: the process ends with it
    }
    return inTime;
}

inline bool HaveSrecCat() {
    return std::filesystem::exists(kSrecCat);
}

}  // namespace kelvor::testing::loader
