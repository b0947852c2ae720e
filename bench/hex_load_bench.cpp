// Loading a 1 MB Intel HEX file, measured in one run and printed as two ratios:
//   whole process against whole process: kelvor-hexload (KelvorLDR, then the image written
//   as binary) against srec_cat converting the same file to binary;
//   in process: KelvorLDR's reader against a minimal Intel HEX reader written here, both
//   filling the same 1 MB image (their images are compared before anything is timed).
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
// Times the loading of one HEX file in four benchmarks and sets the results against each other in
// pairs. main takes the file from the command line or has MakeHexFile build it, and goes on only
// once SameImages has found both in-process readers in agreement. The benchmark functions take
// their paths from two globals, which must therefore be set before the benchmarks run.
// RatioReporter picks the times out of the library's reports as they pass, and main reads them
// from it afterwards to print the ratios.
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

#include "loader/KelvorLDR.h"

namespace {

#if defined(_WIN32)
// A bare name is enough here, as Run hands the command to the shell, which searches PATH.
constexpr const char* kSrecCat = "srec_cat.exe";
#else
// A full path, because posix_spawn does not search PATH.
constexpr const char* kSrecCat = "/usr/bin/srec_cat";
#endif

// Globals, since a benchmark function is given nothing but its State.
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
    // The pointers borrow the strings of argv, which outlive the call; posix_spawn wants char* but
    // does not write to them.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The redirections take place in the child only, so this program's own output is untouched.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A program that cannot be run shows up either here or as exit status 127 from the child; both
    // end in false.
    if (spawned != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    // A child ended by a signal has no exit status and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
bool ToTerminal() {
    return isatty(STDOUT_FILENO) != 0;
}
#endif

// The least an Intel HEX reader must do: records of data, end of file and both extended
// address kinds, each line's checksum; no diagnostics.
// Hex digit values by character, -1 for anything else.
struct NibbleTable {
    NibbleTable() {
        // Everything starts as -1, so that only the three digit ranges below become valid.
        for (auto& v : value) v = -1;
        for (int c = '0'; c <= '9'; ++c) value[c] = static_cast<int8_t>(c - '0');
        for (int c = 'A'; c <= 'F'; ++c) value[c] = static_cast<int8_t>(c - 'A' + 10);
        for (int c = 'a'; c <= 'f'; ++c) value[c] = static_cast<int8_t>(c - 'a' + 10);
    }
    // Must stay a signed type: the sign is what marks a character that is no digit.
    int8_t value[256];
};
const NibbleTable kNibbles;

int Nibble(char c) {
    // Plain char may be signed; without the cast a byte of 0x80 or more would index before the
    // table.
    return kNibbles.value[static_cast<unsigned char>(c)];
}

// The image must hold KELVORLDR_IMAGE_SIZE bytes and be filled by the caller, as bytes that no
// record covers are left alone. On false it may already hold the records before the bad one. The
// text buffer belongs to the caller so that repeated loads reuse its memory.
bool MinimalLoadHex(const std::string& path, std::vector<char>& text, uint8_t* image) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return false;
    text.resize(static_cast<size_t>(std::filesystem::file_size(path)));
    const size_t got = std::fread(text.data(), 1, text.size(), in);
    std::fclose(in);
    if (got != text.size()) return false;
    uint32_t base = 0;
    size_t at = 0;
    const size_t n = text.size();
    while (at < n) {
        // Line ends, and whatever else stands between records, are passed over up to the next
        // colon.
        if (text[at] != ':') {
            ++at;
            continue;
        }
        // Value of the two digits at i, or -1 past the end of the text or for a non-digit. As -1
        // has all bits set, hi | lo is negative when either is: "3A" gives 3 * 16 + 10 = 58, "3G"
        // gives -1.
        auto byteAt = [&](size_t i) -> int {
            if (i + 1 >= n) return -1;
            const int hi = Nibble(text[i]);
            const int lo = Nibble(text[i + 1]);
            return (hi | lo) < 0 ? -1 : hi * 16 + lo;
        };
        // Offsets from the colon: count at 1, address at 3 and 5, type at 7, data from 9, two
        // characters to a byte.
        const int count = byteAt(at + 1);
        const int addrHi = byteAt(at + 3);
        const int addrLo = byteAt(at + 5);
        const int type = byteAt(at + 7);
        if (count < 0 || addrHi < 0 || addrLo < 0 || type < 0) return false;
        // The count is one byte, at most 255, so the data fits; the checksum is summed but not
        // stored.
        uint8_t data[256];
        unsigned sum = static_cast<unsigned>(count + addrHi + addrLo + type);
        for (int i = 0; i <= count; ++i) {  // the data, then the checksum
            const int b = byteAt(at + 9 + 2 * static_cast<size_t>(i));
            if (b < 0) return false;
            if (i < count) data[i] = static_cast<uint8_t>(b);
            sum += static_cast<unsigned>(b);
        }
        // The checksum brings the sum of all the record's bytes to a multiple of 256: for
        // ":00000001FF" it is 1 + 0xFF = 0x100, whose low byte is 0.
        if ((sum & 0xFF) != 0) return false;
        const uint32_t address = static_cast<uint32_t>(addrHi << 8 | addrLo);
        if (type == 0) {
            for (int i = 0; i < count; ++i) {
                const uint32_t where = base + address + static_cast<uint32_t>(i);
                if (where >= KELVORLDR_IMAGE_SIZE) return false;
                image[where] = data[i];
            }
        } else if (type == 1) {
            // Text after the end of file record is not looked at.
            return true;
        } else if (type == 2 && count == 2) {
            // A segment, counted in units of 16 bytes: data F0 00 gives 0xF000 << 4 = 0xF0000.
            base = static_cast<uint32_t>(data[0] << 8 | data[1]) << 4;
        } else if (type == 4 && count == 2) {
            // The upper 16 bits of the address: data 00 0F gives the same base, 0xF0000. It holds
            // until the next base record.
            base = static_cast<uint32_t>(data[0] << 8 | data[1]) << 16;
        }
        // Colon, eight header digits and two checksum digits make 11, plus two per data byte: a
        // 16-byte record takes 43 characters.
        at += 11 + 2 * static_cast<size_t>(count);
    }
    // Text that runs out without an end of file record still counts as loaded.
    return true;
}

void BM_MinimalReaderLoadHex(benchmark::State& state) {
    std::vector<uint8_t> image(KELVORLDR_IMAGE_SIZE);
    std::vector<char> text;
    for (auto _ : state) {
        // The fill is inside the timed loop because the KelvorLDR benchmark has its own fill there
        // too.
        std::memset(image.data(), 0xFF, image.size());
        if (!MinimalLoadHex(g_hexFile, text, image.data())) {
            state.SkipWithError("the minimal reader did not load the HEX file");
            // SkipWithError does not leave the loop by itself.
            break;
        }
        // These two keep the compiler from dropping the writes to an image that nothing reads.
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
    // The rate is per byte of HEX text, not per byte of image.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(g_hexFile)));
}

void BM_KelvorLdrLoadHex(benchmark::State& state) {
    std::vector<uint8_t> image(KELVORLDR_IMAGE_SIZE);
    // The loader needs somewhere to put the range; the benchmark does not use it.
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

// Each iteration pays for process start, reading, converting and writing, just as the srec_cat
// benchmark does.
void BM_KelvorLdrProcessHexToBinary(benchmark::State& state) {
    const std::vector<std::string> argv = {KELVOR_HEXLOAD_TOOL, g_hexFile, g_binaryOut};
    for (auto _ : state) {
        if (!Run(argv)) {
            state.SkipWithError("kelvor-hexload failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(g_hexFile)));
}

void BM_SrecCatHexToBinary(benchmark::State& state) {
    // Writes to the same output path as kelvor-hexload, so each run replaces the file of the one
    // before.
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
    // Colour only on a terminal, so that redirected output carries no escape sequences.
    RatioReporter() : ConsoleReporter(ToTerminal() ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Failed runs and aggregates such as means are left out; with repetitions the last one
            // is kept.
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            // The adjusted time is in the run's own unit, and the multiplier is units per second:
            // 12.5 ms / 1000 = 0.0125 s.
            const double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string name = run.benchmark_name();
            // Compared by prefix, since the library appends parts such as "/real_time" to the
            // name.
            if (name.rfind("BM_KelvorLdrLoadHex", 0) == 0) loader = seconds;
            if (name.rfind("BM_MinimalReaderLoadHex", 0) == 0) minimal = seconds;
            if (name.rfind("BM_KelvorLdrProcessHexToBinary", 0) == 0) ourProcess = seconds;
            if (name.rfind("BM_SrecCatHexToBinary", 0) == 0) srecCat = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Seconds per iteration; 0 means no result, which main tests before it divides.
    double loader = 0;
    double minimal = 0;
    double ourProcess = 0;
    double srecCat = 0;
};

// Both in-process readers must give the same image, or their times say nothing.
bool SameImages() {
    std::vector<uint8_t> ours(KELVORLDR_IMAGE_SIZE);
    // Both images start as 0xFF, so the gaps between records compare equal as well.
    std::vector<uint8_t> theirs(KELVORLDR_IMAGE_SIZE, 0xFF);
    std::vector<char> text;
    InitialDataBuffer(ours.data(), KELVORLDR_LAST_ROW, 0xFF);
    uint32_t start = 0;
    uint32_t end = 0;
    return DoOpenFile_HEX_Routine(g_hexFile.c_str(), ours.data(), &start, &end) == KLDR_OK &&
           MinimalLoadHex(g_hexFile, text, theirs.data()) && ours == theirs;
}

// 1 MB of random bytes, as Intel HEX from srec_cat, in a fresh temporary folder.
bool MakeHexFile(const std::filesystem::path& folder) {
    // The fixed seed gives the same bytes, and so the same work, in each run.
    std::mt19937 random(0x4B4C4452u);
    std::vector<char> bytes(KELVORLDR_IMAGE_SIZE);
    for (auto& b : bytes) b = static_cast<char>(random() & 0xFF);
    const std::string binary = (folder / "image.bin").string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // srec_cat reads it.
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
            // argv[0] is kept too, as Initialize expects the program name first.
            rest.push_back(argv[i]);
        }
    }
    // The benchmark needs srec_cat for the file and as the measure.
    if (!Run({kSrecCat, "-version"})) {
        std::fprintf(stderr, "hex_load_bench: %s is needed (Debian package srecord)\n", kSrecCat);
        return 2;
    }
    // The random suffix keeps runs at the same time out of each other's files.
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

    // Status 1 stands for readers that disagree, 2 for a bench that could not be set up.
    if (!SameImages()) {
        std::fprintf(stderr, "hex_load_bench: KelvorLDR and the minimal reader disagree\n");
        return 1;
    }

    benchmark::RegisterBenchmark("BM_KelvorLdrLoadHex", BM_KelvorLdrLoadHex)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_MinimalReaderLoadHex", BM_MinimalReaderLoadHex)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // Real time matters most here: the work is done in a child, whose CPU time is not in this
    // process's.
    benchmark::RegisterBenchmark("BM_KelvorLdrProcessHexToBinary", BM_KelvorLdrProcessHexToBinary)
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

    // A benchmark that was filtered out or failed leaves its time at 0, and its ratio is not
    // printed.
    if (reporter.ourProcess > 0 && reporter.srecCat > 0) {
        std::printf("\nwhole process, HEX to binary file:\n");
        std::printf("  kelvor-hexload (KelvorLDR) : %10.3f ms\n", reporter.ourProcess * 1e3);
        std::printf("  srec_cat                   : %10.3f ms\n", reporter.srecCat * 1e3);
        std::printf("  ratio kelvor-hexload / srec_cat = %.3f\n",
                    reporter.ourProcess / reporter.srecCat);
    }
    if (reporter.loader > 0 && reporter.minimal > 0) {
        std::printf("in process, HEX into the 1 MB image:\n");
        std::printf("  KelvorLDR                  : %10.3f ms\n", reporter.loader * 1e3);
        std::printf("  minimal reader             : %10.3f ms\n", reporter.minimal * 1e3);
        std::printf("  ratio KelvorLDR / minimal reader = %.3f\n",
                    reporter.loader / reporter.minimal);
    }
    // With an error code, a file that cannot be removed does not throw and spoil a finished run.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
