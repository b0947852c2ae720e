// The job set-up of the Chinese edition: the Si106x reserved pages, the narrower C8051F
// set-up range and the NBF end address, through the same code the English edition runs.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <string>

#include "job/ChipCatalog.h"
#include "job/ChipSetup.h"
#include "job/ImageJob.h"
#include "job/JobOptions.h"
#include "job/LockBytes.h"
#include "job/NbfFile.h"
#include "link/Requests.h"
#include "operations/engine_support.h"

namespace kelvor::testing {
namespace {

using engine::Bytes;
using engine::EngineWorld;

void Choose(EngineWorld& w, std::string_view caption) {
    const job::ChipEntry* entry = job::FindChipEntry(caption);
    ASSERT_NE(entry, nullptr) << caption;
    job::ChipEntryClick(w.ctx, static_cast<size_t>(entry - job::ChipEntries().data()));
}

TEST(ZhCatalog, OnlyTheFourSi106xEntriesLoseTheirReservedPages) {
    struct Case {
        const char* caption;
        uint8_t reservedPages;
    };
    const Case cases[] = {
        {"Si1060xx", 0},  {"Si1061xx", 0},  {"Si1062xx", 0},  {"Si1064xx", 0},
        {"Si1063xx", 0},  {"Si1000xx", 4},  {"Si1002xx", 4},  {"C8051F340-GQ", 4},
        {"C8051F000", 2}, {"C8051F130", 4}, {"C8051F132", 0},
    };
    for (const Case& c : cases) {
        EngineWorld w;
        Choose(w, c.caption);
        EXPECT_EQ(w.ctx.Job.ReservedPages, c.reservedPages) << c.caption;
    }
}

// With no reserved pages the lock byte is the last flash byte itself, and the request
// carries 0 pages; an image byte where four pages would have put the lock stays as loaded.
TEST(ZhCatalog, Si1061xxTakesItsLockByteFromTheFlashEnd) {
    EngineWorld w;
    Choose(w, "Si1061xx");
    ASSERT_EQ(w.ctx.Job.FlashEnd, 0x7FFFu);

    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("si1061.bin")).toStdString();
    Bytes file(32 * 1024);
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 13u + 1u);
    file[0x7FFF] = 0x5C;  // the lock byte with no reserved pages
    file[0x7BFF] = 0xA7;  // where four reserved pages would put it
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
    }
    w.boxes.openPaths.push_back(path);
    job::OpenObjectFile(w.ctx);
    ASSERT_TRUE(w.ctx.Job.ImageLoaded);

    EXPECT_EQ(w.ctx.Job.LockByte1, 0x5C);
    EXPECT_EQ(w.ctx.Image[0x7FFF], 0xFF);
    EXPECT_EQ(w.ctx.Image[0x7BFF], 0xA7);
    EXPECT_EQ(w.ctx.Image[0x7FFE], file[0x7FFE]);
    // The cells show the lock byte: 0x5C = 0101 1100, bit 0 first.
    const std::array<std::string, 8> cells{"0", "0", "1", "1", "1", "0", "1", "0"};
    EXPECT_EQ(w.options.state.RdLock, cells);

    ASSERT_EQ(job::CollectJobSettings(w.ctx), job::OptionResult::Ok);
    link::BuildControl(w.ctx, w.Ch(1), link::kCmdControl, link::kControlBlankCheck);
    const uint8_t* common = w.Ch(1).PacketBuffer.data() + link::kHeaderSize;
    EXPECT_EQ(common[39], 0) << "reserved pages of the request";
    EXPECT_EQ(common[1], 0x5C) << "the security lock byte travels in the request";
}

TEST(ZhFamilySetup, C8051FColumnEndsAtCode32) {
    struct Case {
        const char* caption;
        uint8_t family;  // guards the table against a catalog change
        int interfaceIndex;
        bool securityCells;  // SecuLabel and PanelLA shown
        bool lockBitCells;   // RdLkLabel, WrEsLabel and PanelLB shown
        uint8_t lockByteCount;
    };
    const Case cases[] = {
        {"C8051F000", 16, job::kInterfaceJtagSwd, false, true, 2},
        {"C8051F130", 32, job::kInterfaceJtagSwd, false, true, 2},
        {"C8051F133", 32, job::kInterfaceJtagSwd, false, true, 2},
        // From code 33 on the Si10xx column, while the lock classes stay as they are.
        {"C8051F300-GM", 64, job::kInterfaceC2, true, false, 2},
        {"C8051F340-GQ", 71, job::kInterfaceC2, true, false, 1},
        {"Si1000xx", 0, job::kInterfaceC2, true, false, 1},
    };
    for (const Case& c : cases) {
        EngineWorld w;
        Choose(w, c.caption);
        ASSERT_EQ(w.ctx.Job.FamilyCode, c.family) << c.caption;
        const job::FamilySetup s = job::FamilySetupFor(c.family);
        EXPECT_EQ(s.RadioGroupIFIndex, c.interfaceIndex) << c.caption;
        EXPECT_EQ(s.SecuLabelVisible, c.securityCells) << c.caption;
        EXPECT_EQ(s.PanelLAVisible, c.securityCells) << c.caption;
        EXPECT_EQ(s.RdLkLabelVisible, c.lockBitCells) << c.caption;
        EXPECT_EQ(s.WrEsLabelVisible, c.lockBitCells) << c.caption;
        EXPECT_EQ(s.PanelLBVisible, c.lockBitCells) << c.caption;
        ASSERT_EQ(job::CollectJobSettings(w.ctx), job::OptionResult::Ok);
        EXPECT_EQ(w.ctx.Job.LockByteCount, c.lockByteCount) << c.caption;
    }
}

TEST(ZhFamilySetup, CodesWithoutEntriesFollowTheNarrowRange) {
    struct Case {
        uint8_t family;
        job::FamilySetupClass setupClass;
    };
    const Case cases[] = {
        {1, job::FamilySetupClass::C8051F},   {32, job::FamilySetupClass::C8051F},
        {33, job::FamilySetupClass::Si10xx},  {135, job::FamilySetupClass::Si10xx},
        {223, job::FamilySetupClass::Si10xx}, {0, job::FamilySetupClass::Si10xx},
        {224, job::FamilySetupClass::Cpt},    {240, job::FamilySetupClass::Si4010},
        {248, job::FamilySetupClass::SiM3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(job::FamilySetupClassOf(c.family), c.setupClass) << int{c.family};
    }
}

// FileEnd is count x 5120 - 1 whatever markers were read; a file without a count takes it
// from its sections, so the end stays inside the four slots.
TEST(ZhNbf, EndAddressFollowsTheCount) {
    struct Case {
        const char* what;
        std::string text;
        uint8_t count;
        uint32_t fileEnd;
    };
    const std::string record = ":040000001122334452\n";
    const Case cases[] = {
        {"count 2, one section", "Files=2\n[File 1]\n" + record, 2, 10239},
        {"count 1, one section", "Files=1\n[File 1]\n" + record, 1, 5119},
        {"count 3, two sections", "Files=3\n[File 1]\n" + record + "[File 2]\n" + record, 3, 15359},
        {"count 2, last marker first", "Files=2\n[File 2]\n" + record + "[File 1]\n" + record, 2,
         10239},
        {"count above four", "Files=9\n[File 1]\n" + record, 4, 20479},
        {"no count, two sections", "[File 1]\n" + record + "[File 2]\n" + record, 2, 10239},
        {"no count, no section", record, 1, 5119},
        {"count 0, sections up to 3", "Files=0\n[File 3]\n" + record + "[File 1]\n" + record, 3,
         15359},
    };
    for (const Case& c : cases) {
        EngineWorld w;
        w.ctx.Image.fill(0xFF);
        const job::NbfReadResult r =
            job::ParseNbfText(c.text, job::EditionNbfEndRule(), w.ctx.Image, w.ctx.Job);
        ASSERT_TRUE(r.Read) << c.what;
        EXPECT_EQ(r.Count, c.count) << c.what;
        EXPECT_EQ(w.ctx.Job.ReservedPages, c.count) << c.what;
        EXPECT_EQ(w.ctx.Job.FileStart, 0u) << c.what;
        EXPECT_EQ(w.ctx.Job.FileEnd, c.fileEnd) << c.what;
        EXPECT_LT(w.ctx.Job.FileEnd, job::kNbfMaxFiles * job::kNbfSlotSize) << c.what;
    }
}

}  // namespace
}  // namespace kelvor::testing
