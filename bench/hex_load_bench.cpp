// Loading a 1 MB Intel HEX file with KelvorLDR, against srec_cat converting the same file
// to binary, measured in the same run and printed as a ratio.
//
//   hex_load_bench [--hex=FILE] [benchmark options]
//
// Without --hex the file is made here: 1 MB of random bytes written by srec_cat as Intel HEX
// with 16-byte records and extended linear address records.

#if defined(_WIN32)
#include <io.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "job/KelvorLDR.h"

namespace {

#if defined(_WIN32)
constexpr const char* kSrecCat = "srec_cat.exe";
#else
constexpr const char* kSrecCat = "/usr/bin/srec_cat";
#endif

std::string g_hexFile;
std::string g_binaryOut;

// Runs a program with its arguments, its output discarded, and waits for it; true when it
// exited with 0.
#if defined(_WIN32)
bool Run(const std::vector<std::string>& argv) {
    std::string command;
    for (const auto& a : argv) command += "\"" + a + "\" ";
    return std::system((command + ">NUL 2>&1").c_str()) == 0;
}
bool ToTerminal() {
    return _isatty(_fileno(stdout)) != 0;
}
#else
bool Run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
bool ToTerminal() {
    return isatty(STDOUT_FILENO) != 0;
}
#endif

void BM_KelvorLdrLoadHex(benchmark::State& state) {
    std::vector<uint8_t> image(KELVORLDR_IMAGE_SIZE);
    uint32_t start = 0;
    uint32_t end = 0;
    for (auto _ : state) {
        InitialDataBuffer(image.data(), KELVORLDR_LAST_ROW, 0xFF);
        const int result = DoOpenFile_HEX_Routine(g_hexFile.c_str(), image.data(), &start, &end);
        if (result != KLDR_OK) {
            state.SkipWithError("the HEX file did not load");
            break;
        }
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(g_hexFile)));
}

void BM_SrecCatHexToBinary(benchmark::State& state) {
    const std::vector<std::string> argv = {kSrecCat, g_hexFile,   "-intel",
                                           "-o",     g_binaryOut, "-binary"};
    for (auto _ : state) {
        if (!Run(argv)) {
            state.SkipWithError("srec_cat failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(g_hexFile)));
}

// Keeps the mean time per iteration of each benchmark, to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(ToTerminal() ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string name = run.benchmark_name();
            if (name.rfind("BM_KelvorLdrLoadHex", 0) == 0) ours = seconds;
            if (name.rfind("BM_SrecCatHexToBinary", 0) == 0) theirs = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double ours = 0;
    double theirs = 0;
};

// 1 MB of random bytes, as Intel HEX from srec_cat, in a fresh temporary folder.
bool MakeHexFile(const std::filesystem::path& folder) {
    std::mt19937 random(0x4B4C4452u);
    std::vector<char> bytes(KELVORLDR_IMAGE_SIZE);
    for (auto& b : bytes) b = static_cast<char>(random() & 0xFF);
    const std::string binary = (folder / "image.bin").string();
    std::ofstream(binary, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    g_hexFile = (folder / "image.hex").string();
    return Run({kSrecCat, binary, "-binary", "-o", g_hexFile, "-intel", "-output-block-size=16"});
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--hex=", 6) == 0) {
            g_hexFile = argv[i] + 6;
        } else {
            rest.push_back(argv[i]);
        }
    }
    // The benchmark needs srec_cat for the file and as the measure.
    if (!Run({kSrecCat, "-version"})) {
        std::fprintf(stderr, "hex_load_bench: %s is needed (Debian package srecord)\n", kSrecCat);
        return 2;
    }
    const auto folder = std::filesystem::temp_directory_path() /
                        ("kelvor-hex-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    g_binaryOut = (folder / "srec_cat-out.bin").string();
    if (g_hexFile.empty() && !MakeHexFile(folder)) {
        std::fprintf(stderr, "hex_load_bench: srec_cat could not write the HEX file\n");
        return 2;
    }
    std::printf("HEX file: %s (%ju bytes)\n", g_hexFile.c_str(),
                static_cast<uintmax_t>(std::filesystem::file_size(g_hexFile)));

    benchmark::RegisterBenchmark("BM_KelvorLdrLoadHex", BM_KelvorLdrLoadHex)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_SrecCatHexToBinary", BM_SrecCatHexToBinary)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    if (reporter.ours > 0 && reporter.theirs > 0) {
        std::printf("\nKelvorLDR load : %10.3f ms\n", reporter.ours * 1e3);
        std::printf("srec_cat       : %10.3f ms\n", reporter.theirs * 1e3);
        std::printf("ratio KelvorLDR / srec_cat = %.3f\n", reporter.ours / reporter.theirs);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
