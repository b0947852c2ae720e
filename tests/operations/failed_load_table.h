#pragma once

// Every kind of failed load against every command, for both editions: after a load that
// fails the commands that would send the image refuse it, the others run, and a good load
// afterwards makes everything work again. Each edition's test program instantiates the
// table with its own texts.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "job/ImageJob.h"
#include "job/image_support.h"
#include "operations/Commands.h"
#include "operations/engine_support.h"

namespace kelvor::testing::failed_load {

// The texts an edition shows.
struct EditionTexts {
    const char* loadFirst;      // the box of a command that needs an image
    const char* invalidFormat;  // FileLabel after a refused extension
    const char* notLoaded;      // FileLabel after any other failed load
};

enum class Kind {
    Missing,
    Unreadable,
    MalformedRecord,
    RefusedExtension,
    Folder,
    Device,
    NbfRefusedExtension,
    NbfBadRecord,
    NbfMissing,
};

struct FailedLoad {
    const char* name;
    Kind kind;
};

inline const FailedLoad kFailedLoads[] = {
    {"missing", Kind::Missing},
    {"unreadable", Kind::Unreadable},
    {"malformed_record", Kind::MalformedRecord},
    {"refused_extension", Kind::RefusedExtension},
    {"folder", Kind::Folder},
    {"device", Kind::Device},
    {"nbf_refused_extension", Kind::NbfRefusedExtension},
    {"nbf_bad_record", Kind::NbfBadRecord},
    {"nbf_missing", Kind::NbfMissing},
};

inline bool IsNbf(Kind kind) {
    return kind == Kind::NbfRefusedExtension || kind == Kind::NbfBadRecord ||
           kind == Kind::NbfMissing;
}

enum class Command { Download, Program, Verify, Auto, Save, BlankCheck, Erase, Read };

struct CommandCase {
    const char* name;
    Command command;
    bool needsImage;
};

inline const CommandCase kCommands[] = {
    {"Download", Command::Download, true}, {"Program", Command::Program, true},
    {"Verify", Command::Verify, true},     {"Auto", Command::Auto, true},
    {"Save", Command::Save, true},         {"BlankCheck", Command::BlankCheck, false},
    {"Erase", Command::Erase, false},      {"Read", Command::Read, false},
};

using Param = std::tuple<FailedLoad, CommandCase>;

inline std::string ParamName(const ::testing::TestParamInfo<Param>& param) {
    return std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name;
}

// The recording image view of the engine tests, keeping FileLabel too.
class LabelledImageView : public engine::FakeImageView {
  public:
    void SetFileLabel(std::string_view text) override { label = std::string(text); }
    std::string label;
};

inline std::string NbfRecord(uint16_t address, const std::vector<uint8_t>& data,
                             bool badSum = false) {
    uint32_t sum = static_cast<uint32_t>(data.size()) + (address >> 8) + (address & 0xFFu);
    std::string line = ":" + HexPair(static_cast<uint32_t>(data.size())) + HexPair(address >> 8) +
                       HexPair(address) + "00";
    for (uint8_t b : data) {
        line += HexPair(b);
        sum += b;
    }
    return line + HexPair((0x100u - (sum & 0xFFu) + (badSum ? 1u : 0u)) & 0xFFu) + "\r\n";
}

class FailedLoadWorld {
  public:
    FailedLoadWorld() {
        world.ctx.ImageUi = &view;
        world.Connect(1);
    }

    // A C8051F340 (or the Si4010 for an NBF kind) with the image of an earlier good load.
    void ChooseChip(bool si4010) {
        if (si4010) {
            world.ReadyJob(240, 5, 1);
        } else {
            world.ReadyJob(71, 64, 4);
        }
    }

    // The file the failed load picks; empty when the kind cannot be made here.
    std::string MakeFailingFile(Kind kind) {
        switch (kind) {
            case Kind::Missing:
                return files.PathOf("missing.hex");
            case Kind::Unreadable: {
                const std::string path = files.Write("unreadable.bin", "\x01\x02");
                if (::geteuid() != 0) {
                    ::chmod(path.c_str(), 0);
                    return path;
                }
                // Root reads any file it may open; its own memory at address 0 fails to read.
                std::filesystem::remove(path);
                std::filesystem::create_symlink("/proc/self/mem", path);
                return path;
            }
            case Kind::MalformedRecord: {
                std::string text = IntelHexFile(0x100, Pattern(64, 5));
                text[text.find('\n', text.find('\n') + 1) - 2] ^= 0x01;  // second record's sum
                return files.Write("malformed.hex", text);
            }
            case Kind::RefusedExtension:
                return files.Write("program.txt", IntelHexFile(0x100, Pattern(64, 5)));
            case Kind::Folder:
                std::filesystem::create_directories(files.PathOf("folder.hex/inside"));
                return files.PathOf("folder.hex");
            case Kind::Device:
                std::filesystem::create_symlink("/dev/zero", files.PathOf("device.bin"));
                return files.PathOf("device.bin");
            case Kind::NbfRefusedExtension:
                return files.Write("remote.hex", "Files=1\r\n[File 1]\r\n" + NbfRecord(0, {1, 2}));
            case Kind::NbfBadRecord:
                return files.Write("remote.nbf", "Files=1\r\n[File 1]\r\n" + NbfRecord(0, {1, 2}) +
                                                     NbfRecord(2, {3}, true));
            case Kind::NbfMissing:
                return files.PathOf("missing.nbf");
        }
        return {};
    }

    std::string MakeGoodFile(Kind kind) {
        if (IsNbf(kind)) {
            return files.Write("good.nbf", "Files=1\r\n[File 1]\r\n" + NbfRecord(0, {1, 2, 3}));
        }
        return files.Write("good.hex", IntelHexFile(0x100, Pattern(64, 9)));
    }

    void Load(const std::string& path) {
        world.boxes.openPaths.push_back(path);
        job::OpenObjectFile(world.ctx);
        // Boxes of the load itself (data errors, fit warnings) are not the command's.
        world.boxes.infos.clear();
        world.boxes.warnings.clear();
        world.boxes.errors.clear();
    }

    void Run(Command command) {
        world.boxes.lastFilter.clear();
        switch (command) {
            case Command::Download:
                ops::DownloadCommand(world.ctx);
                break;
            case Command::Program:
                ops::ProgramCommand(world.ctx);
                break;
            case Command::Verify:
                ops::VerifyCommand(world.ctx);
                break;
            case Command::Auto:
                ops::AutoCommand(world.ctx);
                break;
            case Command::Save:
                world.boxes.savePath = files.PathOf("saved-" + std::to_string(++saves_) + ".bin");
                job::SaveImageAsBinary(world.ctx);
                break;
            case Command::BlankCheck:
                ops::BlankCheckCommand(world.ctx);
                break;
            case Command::Erase:
                ops::EraseCommand(world.ctx);
                break;
            case Command::Read:
                ops::ReadChipMemoryCommand(world.ctx);
                break;
        }
    }

    // Whether the command went ahead: a request on the line, or the saved file.
    bool Ran(Command command, size_t writesBefore) {
        if (command == Command::Save) return std::filesystem::exists(world.boxes.savePath);
        return world.Port(1).writes.size() > writesBefore;
    }

    void Reset() {
        world.Ch(1).Busy = false;
        world.Ch(1).AutoMode = false;
        world.log.Clear();
        world.boxes.infos.clear();
    }

    engine::EngineWorld world;
    LabelledImageView view;
    TempFolder files;

  private:
    int saves_ = 0;
};

inline void CheckFailedLoad(const Param& param, const EditionTexts& texts) {
    const FailedLoad& load = std::get<0>(param);
    const CommandCase& command = std::get<1>(param);
    FailedLoadWorld w;
    w.ChooseChip(IsNbf(load.kind));
    ASSERT_TRUE(w.world.ctx.Job.ImageLoaded);

    w.Load(w.MakeFailingFile(load.kind));
    EXPECT_FALSE(w.world.ctx.Job.ImageLoaded);
    EXPECT_EQ(w.view.label,
              load.kind == Kind::RefusedExtension ? texts.invalidFormat : texts.notLoaded);

    const size_t writes = w.world.Port(1).writes.size();
    w.Run(command.command);
    if (command.needsImage) {
        EXPECT_FALSE(w.Ran(command.command, writes)) << "the failed image went out";
        if (command.command == Command::Save) {
            EXPECT_TRUE(w.world.boxes.lastFilter.empty()) << "the save dialog opened";
            EXPECT_TRUE(w.world.boxes.infos.empty());
        } else {
            EXPECT_EQ(w.world.boxes.infos, std::vector<std::string>{texts.loadFirst});
            EXPECT_FALSE(w.world.Ch(1).Busy);
        }
    } else {
        EXPECT_TRUE(w.Ran(command.command, writes));
        EXPECT_TRUE(w.world.boxes.infos.empty());
    }
    // The red text stays while the failed image is there.
    EXPECT_NE(w.view.label, "");

    // A good load afterwards works as before the failure.
    w.Reset();
    w.Load(w.MakeGoodFile(load.kind));
    EXPECT_TRUE(w.world.ctx.Job.ImageLoaded);
    EXPECT_EQ(w.view.label, "");
    const size_t writesAfter = w.world.Port(1).writes.size();
    w.Run(command.command);
    EXPECT_TRUE(w.Ran(command.command, writesAfter));
    EXPECT_TRUE(w.world.boxes.infos.empty());
}

}  // namespace kelvor::testing::failed_load
