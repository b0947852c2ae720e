/*
 * Checks how release set files are read, written, signed and found. Most tests build a set with
 * MadeUpSet, sign it into bytes with Signed, damage or relabel those bytes, and parse them against
 * the test keys, expecting one exact status. ParseKeepingOnRefusal does the parsing for the
 * refusal tests and also checks that the caller's record is left alone. Together the expected
 * statuses fix the order of the reader's checks: overall size limits, then the signature, then the
 * fields, then whether the signing key fits the kind. The remaining tests cover the demo file,
 * version texts and the search order for files.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "simulator/UpgradeDevice.h"
#include "tests/upgrade/ReleaseSigning.h"
#include "upgrade_tool/ReleaseSet.h"

namespace kelvor::upgrade {
namespace {

using testing::DemoKey;
using testing::MadeUpSet;
using testing::Signed;
using testing::StandInReleaseKey;
using testing::StrangerKey;
using testing::TestKeys;

const std::string kDemoSetPath = std::string(KELVOR_SOURCE_DIR) + "/releases/demo.krs";

std::vector<uint8_t> ReadFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    // A file that cannot be opened gives the same empty result as an empty file, so callers must
    // not take empty bytes for a real set.
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = file.readAll();
    return {data.begin(), data.end()};
}

// Compares field by field, including the whole key table with its unused tail. A field added to
// ReleaseSet must be added here too, or the read-back test will not notice when it is lost.
bool SameSet(const ReleaseSet& a, const ReleaseSet& b) {
    return a.kind == b.kind && a.version == b.version && a.commonMask == b.commonMask &&
           a.keyTableLength == b.keyTableLength && a.keyTable == b.keyTable &&
           a.v3.bytes == b.v3.bytes && a.v1.bytes == b.v1.bytes && a.v3.evenMask == b.v3.evenMask &&
           a.v3.oddMask == b.v3.oddMask && a.v1.evenMask == b.v1.evenMask &&
           a.v1.oddMask == b.v1.oddMask && a.v3.expectedSum1 == b.v3.expectedSum1 &&
           a.v3.expectedSum2 == b.v3.expectedSum2 && a.v1.expectedSum1 == b.v1.expectedSum1 &&
           a.v1.expectedSum2 == b.v1.expectedSum2;
}

// Parses bytes against the test keys and checks that a refusal left the record alone.
ReleaseSetStatus ParseKeepingOnRefusal(const std::vector<uint8_t>& bytes, const std::string& what) {
    // These starting values are marks to recognise afterwards. Three separate fields are set so
    // that a parser which fills the record before it has finished checking is likely to be caught.
    auto set = std::make_unique<ReleaseSet>();
    set->commonMask = 0x5C;
    set->v3.expectedSum1 = 0x1234;
    set->version = {9, 9, 9};
    const ReleaseSetStatus status =
        ParseReleaseSet(bytes.data(), bytes.size(), TestKeys(), set.get());
    if (status != ReleaseSetStatus::Ok) {
        // EXPECT is used because the ASSERT macros return without a value, which does not compile
        // in a function that returns a status.
        EXPECT_EQ(set->commonMask, 0x5C) << what;
        EXPECT_EQ(set->v3.expectedSum1, 0x1234) << what;
        EXPECT_EQ(set->version, (ReleaseVersion{9, 9, 9})) << what;
    }
    return status;
}

TEST(ReleaseSet, DemoSetIsSignedWithTheDemoKeyAndMatchesTheDemoDevice) {
    auto set = std::make_unique<ReleaseSet>();
    ASSERT_EQ(LoadReleaseSet(kDemoSetPath.c_str(), set.get()), ReleaseSetStatus::Ok);
    EXPECT_EQ(set->kind, ReleaseKind::Demo);
    EXPECT_EQ(set->version, (ReleaseVersion{1, 0, 0}));
    EXPECT_GE(set->keyTableLength, kKeyTableMin);
    // The generator's expected sums are what the simulated device reports for each image.
    for (const ReleaseImage* image : {&set->v3, &set->v1}) {
        EXPECT_EQ(image->expectedSum1, sim::RegionSum1(image->bytes.data(), kReleaseImageBytes));
        EXPECT_EQ(image->expectedSum2, sim::RegionSum2(image->bytes.data(), kReleaseImageBytes));
    }
    // If the two images were equal, the tests could not tell when one is used in place of the
    // other.
    EXPECT_NE(set->v3.bytes, set->v1.bytes);
    // releases/demo.key is the key the tool holds as the demo key, and signing what was read
    // with it gives the file back byte for byte (the signature is deterministic).
    const testing::TestKey demo = DemoKey();
    // The key file and the key compiled into the tool must change together; replacing only one of
    // them fails here.
    EXPECT_EQ(demo.publicKey, kBuiltInReleaseKeys.demo);
    EXPECT_EQ(Signed(*set, demo), ReadFile(kDemoSetPath));
}

TEST(ReleaseSet, SignedSetsOfEitherKindReadBack) {
    struct Case {
        ReleaseKind kind;
        const testing::TestKey* key;
    };
    const testing::TestKey demo = DemoKey();
    for (const Case& c :
         {Case{ReleaseKind::Production, &StandInReleaseKey()}, Case{ReleaseKind::Demo, &demo}}) {
        // The last version part, 300, does not fit in one byte, so a reader or writer that keeps
        // only eight bits of it would fail the comparison.
        const auto made = MadeUpSet(c.kind, {2, 7, 300});
        const std::vector<uint8_t> bytes = Signed(*made, *c.key);
        // The file size depends on the key table length, since only the entries in use are stored.
        ASSERT_EQ(bytes.size(), ReleaseFileSize(made->keyTableLength));
        auto back = std::make_unique<ReleaseSet>();
        ASSERT_EQ(ParseReleaseSet(bytes.data(), bytes.size(), TestKeys(), back.get()),
                  ReleaseSetStatus::Ok);
        EXPECT_TRUE(SameSet(*made, *back));
        // Entries past the stored length must come back as zero, up to the table's full capacity.
        for (size_t i = made->keyTableLength; i < kKeyTableMax; ++i)
            EXPECT_EQ(back->keyTable[i], 0);
    }
    // The stand-in release key is not the one the tool holds: the same production set is
    // refused by the built-in keys.
    const std::vector<uint8_t> bytes =
        Signed(*MadeUpSet(ReleaseKind::Production, {1, 0, 0}), StandInReleaseKey());
    auto set = std::make_unique<ReleaseSet>();
    EXPECT_EQ(ParseReleaseSet(bytes.data(), bytes.size(), set.get()),
              ReleaseSetStatus::BadSignature);
}

TEST(ReleaseSet, UnsignedWronglySignedAndMislabelledSetsAreRefused) {
    const auto production = MadeUpSet(ReleaseKind::Production, {1, 2, 3});
    const auto demo = MadeUpSet(ReleaseKind::Demo, {1, 2, 3});
    // Overwrites the signature in place, so the size stays right and only the signature check can
    // refuse the set.
    std::vector<uint8_t> unsignedSet = Signed(*production, StandInReleaseKey());
    std::memset(unsignedSet.data() + unsignedSet.size() - kReleaseSignatureBytes, 0,
                kReleaseSignatureBytes);
    // Removing the whole signature takes the file below the smallest size accepted, so it is
    // refused as WrongSize before any signature is looked at.
    std::vector<uint8_t> signatureCut = Signed(*production, StandInReleaseKey());
    signatureCut.resize(signatureCut.size() - kReleaseSignatureBytes);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        ReleaseSetStatus expected;
    };
    // BadSignature means that neither held key fits the bytes. WrongKey means that the signature
    // is valid, but was made with the key of the other kind.
    const std::vector<Case> cases = {
        {"signature all zero", unsignedSet, ReleaseSetStatus::BadSignature},
        {"no signature at all", signatureCut, ReleaseSetStatus::WrongSize},
        {"a stranger's key", Signed(*production, StrangerKey()), ReleaseSetStatus::BadSignature},
        {"production set signed with the demo key", Signed(*production, DemoKey()),
         ReleaseSetStatus::WrongKey},
        {"demo set signed with the release key", Signed(*demo, StandInReleaseKey()),
         ReleaseSetStatus::WrongKey},
        {"the format of an earlier tool",
         ReadFile(std::string(KELVOR_SOURCE_DIR) + "/fuzz/corpus/release_set_fuzz/seed-format-1"),
         ReleaseSetStatus::WrongSize},
    };
    for (const Case& c : cases) {
        // Catches a corpus file that could not be read: empty bytes also give WrongSize, and the
        // case would pass without testing anything.
        ASSERT_FALSE(c.bytes.empty()) << c.name;
        EXPECT_EQ(ParseKeepingOnRefusal(c.bytes, c.name), c.expected) << c.name;
    }
}

TEST(ReleaseSet, OneByteFlippedAnywhereIsRefused) {
    const auto set = MadeUpSet(ReleaseKind::Production, {3, 1, 4});
    const std::vector<uint8_t> good = Signed(*set, StandInReleaseKey());
    // The untouched set must parse first; otherwise the refusals below would prove nothing about
    // the flipped byte.
    ASSERT_EQ(ParseKeepingOnRefusal(good, "unchanged"), ReleaseSetStatus::Ok);
    // Every byte of the header, the key table and the signature, both ends of each image
    // record, and a stride through the images.
    const size_t keyEnd = kReleaseHeaderBytes + set->keyTableLength;
    // The file is laid out as header, key table, two image records and signature. This is where
    // the second record starts.
    const size_t v1Start = keyEnd + kReleaseImageRecordBytes;
    const size_t signatureStart = good.size() - kReleaseSignatureBytes;
    std::vector<size_t> positions;
    for (size_t i = 0; i < keyEnd + 8; ++i) positions.push_back(i);
    for (size_t i = v1Start - 4; i < v1Start + 8; ++i) positions.push_back(i);
    for (size_t i = signatureStart - 4; i < good.size(); ++i) positions.push_back(i);
    // The images are too long to try every byte for each bit. Since 251 is prime, the samples land
    // at shifting offsets within 256-byte and 2048-byte stretches.
    for (size_t i = keyEnd + 8; i < signatureStart; i += 251) positions.push_back(i);
    for (const size_t at : positions) {
        // The lowest and the highest bit are tried separately, each on a fresh copy, so exactly
        // one bit differs from the good set.
        for (const uint8_t bit : {uint8_t{0x01}, uint8_t{0x80}}) {
            std::vector<uint8_t> bytes = good;
            bytes[at] ^= bit;
            // The status is BadSignature even for flips in the magic, version or length bytes. The
            // signature is therefore checked before any field is interpreted.
            EXPECT_EQ(ParseKeepingOnRefusal(bytes, "flip at " + std::to_string(at)),
                      ReleaseSetStatus::BadSignature)
                << "byte " << at << " bit " << int{bit};
        }
    }
}

TEST(ReleaseSet, TruncatedOrExtendedSetsAreRefused) {
    const std::vector<uint8_t> good =
        Signed(*MadeUpSet(ReleaseKind::Production, {1, 0, 0}), StandInReleaseKey());
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> apply;
        ReleaseSetStatus expected;
    };
    // One byte more or less still lies within the accepted size range, so it is the signature, now
    // taken over shifted bytes, that fails. Half a set, an empty one and one past kReleaseFileMax
    // fall outside the range and are refused by size alone.
    const std::vector<Case> cases = {
        {"one byte short", [](auto& b) { b.pop_back(); }, ReleaseSetStatus::BadSignature},
        {"one byte more", [](auto& b) { b.push_back(0); }, ReleaseSetStatus::BadSignature},
        {"half", [](auto& b) { b.resize(b.size() / 2); }, ReleaseSetStatus::WrongSize},
        {"empty", [](auto& b) { b.clear(); }, ReleaseSetStatus::WrongSize},
        {"past the largest set", [](auto& b) { b.resize(kReleaseFileMax + 1); },
         ReleaseSetStatus::WrongSize},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.apply(bytes);
        EXPECT_EQ(ParseKeepingOnRefusal(bytes, c.name), c.expected) << c.name;
    }
}

// A validly signed body whose fields are out of range: the checks behind the signature.
TEST(ReleaseSet, FieldsBehindTheSignatureAreChecked) {
    const std::vector<uint8_t> good =
        Signed(*MadeUpSet(ReleaseKind::Production, {1, 0, 0}), StandInReleaseKey());
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> apply;
        ReleaseSetStatus expected;
    };
    // The cases show the header offsets: magic from 0, format version at 8, image size at 10 and
    // 11, key table length at 12, kind at 14 and a reserved byte at 15.
    const std::vector<Case> cases = {
        {"other magic", [](auto& b) { b[0] = 'X'; }, ReleaseSetStatus::BadMagic},
        {"format version 1", [](auto& b) { b[8] = 1; }, ReleaseSetStatus::BadVersion},
        {"image size 20479",
         [](auto& b) {
             // Low byte first, so FF 4F is 0x4FFF = 20479, one less than the 20480 bytes of an
             // image.
             b[10] = 0xFF;
             b[11] = 0x4F;
         },
         ReleaseSetStatus::BadField},
        {"key table of 9 entries", [](auto& b) { b[12] = 9; }, ReleaseSetStatus::BadField},
        {"key table of 65 entries", [](auto& b) { b[12] = 65; }, ReleaseSetStatus::BadField},
        {"key table length not the size", [](auto& b) { b[12] = 13; }, ReleaseSetStatus::WrongSize},
        // One entry short of the table the file holds: every later field would be read one
        // byte early.
        {"key table length one short", [](auto& b) { b[12] = static_cast<uint8_t>(b[12] - 1); },
         ReleaseSetStatus::WrongSize},
        {"kind 0", [](auto& b) { b[14] = 0; }, ReleaseSetStatus::BadField},
        {"kind 3", [](auto& b) { b[14] = 3; }, ReleaseSetStatus::BadField},
        {"reserved byte set", [](auto& b) { b[15] = 1; }, ReleaseSetStatus::BadField},
        {"relabelled as demo", [](auto& b) { b[14] = 2; }, ReleaseSetStatus::WrongKey},
    };
    const testing::TestKey& key = StandInReleaseKey();
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.apply(bytes);
        // The signature covers everything before it. Without signing again, each case would stop
        // at BadSignature and never reach the check it is meant for.
        const size_t body = bytes.size() - kReleaseSignatureBytes;
        // Sign the changed body again, as someone holding the key would.
        ASSERT_TRUE(testing::SignBody(bytes.data(), body, key)) << c.name;
        EXPECT_EQ(ParseKeepingOnRefusal(bytes, c.name), c.expected) << c.name;
    }
}

TEST(ReleaseSet, FilesThatCannotBeUsed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string missing = dir.filePath("absent.krs").toStdString();
    // A folder does exist at its path, so it must be told apart from a missing file even though it
    // yields no bytes.
    const std::string folder = dir.filePath("folder.krs").toStdString();
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(folder)));
    struct Case {
        std::string path;
        ReleaseSetStatus expected;
    };
    for (const Case& c :
         {Case{missing, ReleaseSetStatus::Missing}, Case{folder, ReleaseSetStatus::Unreadable}}) {
        auto set = std::make_unique<ReleaseSet>();
        EXPECT_EQ(LoadReleaseSet(c.path.c_str(), set.get()), c.expected) << c.path;
    }
}

TEST(ReleaseSet, SerializeRefusesWhatTheReaderWouldRefuse) {
    auto set = MadeUpSet(ReleaseKind::Production, {1, 0, 0});
    const testing::TestKey& key = StandInReleaseKey();
    std::vector<uint8_t> out(kReleaseFileMax);
    // The values lie just outside the allowed 10 to 64 entries, plus zero. A return of 0 means
    // nothing usable was written.
    for (uint8_t length : {uint8_t{0}, uint8_t{9}, uint8_t{65}}) {
        set->keyTableLength = length;
        EXPECT_EQ(SerializeReleaseSet(*set, key.secret.data(), out.data(), out.size()), 0u)
            << int{length};
    }
    set->keyTableLength = 10;
    // The buffer is one byte too small for a table of 10 entries, so the call must refuse instead
    // of writing a cut-off set.
    EXPECT_EQ(SerializeReleaseSet(*set, key.secret.data(), out.data(), ReleaseFileSize(10) - 1),
              0u);
    ASSERT_EQ(SerializeReleaseSet(*set, key.secret.data(), out.data(), out.size()),
              ReleaseFileSize(10));
}

TEST(ReleaseSet, VersionTexts) {
    struct Case {
        const char* text;
        bool ok;
        ReleaseVersion version;
    };
    // Parts left out count as zero, and each part must fit in 16 bits, so 65535 passes and 65536
    // does not. Empty parts, signs, spaces and a fourth part are refused.
    const std::vector<Case> cases = {
        {"1.2.3", true, {1, 2, 3}},
        {"4", true, {4, 0, 0}},
        {"4.5", true, {4, 5, 0}},
        {"65535.0.1", true, {65535, 0, 1}},
        {"65536", false, {}},
        {"1.2.3.4", false, {}},
        {"", false, {}},
        {"1.", false, {}},
        {".1", false, {}},
        {"1..2", false, {}},
        {"1.x", false, {}},
        {"-1", false, {}},
        {" 1", false, {}},
    };
    for (const Case& c : cases) {
        // Starts from 7.7.7 so that a refused text can be seen to leave the caller's version
        // untouched, even when its first part was readable, as in "1.x".
        ReleaseVersion v{7, 7, 7};
        EXPECT_EQ(ParseVersionText(c.text, &v), c.ok) << c.text;
        EXPECT_EQ(v, (c.ok ? c.version : ReleaseVersion{7, 7, 7})) << c.text;
    }
    EXPECT_EQ(VersionText({1, 20, 300}), "1.20.300");
    // The first part decides before the later ones, so 1.9.9 is below 2.0.0. The extra parentheses
    // keep the macro from splitting its arguments at the commas inside the braces.
    EXPECT_LT((ReleaseVersion{1, 9, 9}), (ReleaseVersion{2, 0, 0}));
    EXPECT_LT((ReleaseVersion{2, 0, 9}), (ReleaseVersion{2, 1, 0}));
}

TEST(ReleaseSet, TheProductionSetIsLookedForFirst) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bin = dir.filePath("bin");
    const QString data = dir.filePath("share/kelvor840gpx");
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QDir().mkpath(data));
    const std::string program = bin.toStdString();
    const auto found = [&] {
        // Both sides are compared as cleaned paths, so a result that reaches the share folder
        // through ".." still matches.
        return QDir::cleanPath(QString::fromStdString(FindReleaseSet(program)));
    };
    // A single byte is no valid release set, so the search goes by which files exist and not by
    // what they hold.
    const auto place = [](const QString& path) { return testing::WriteBytes(path, {1}); };
    // Nothing there: the production set beside the program is named as missing.
    EXPECT_EQ(found(), bin + "/Kelvor840GPX_FwUpV3.krs");
    // Files are added from lowest to highest priority and none is removed, so each new one has to
    // win over those already there. The order of these steps is part of the test.
    ASSERT_TRUE(place(data + "/Kelvor840GPX_FwUpV3.demo.krs"));
    EXPECT_EQ(found(), data + "/Kelvor840GPX_FwUpV3.demo.krs");
    ASSERT_TRUE(place(bin + "/Kelvor840GPX_FwUpV3.demo.krs"));
    EXPECT_EQ(found(), bin + "/Kelvor840GPX_FwUpV3.demo.krs");
    // The kind outweighs the place: a production set in the share folder wins over a demo set
    // right beside the program.
    ASSERT_TRUE(place(data + "/Kelvor840GPX_FwUpV3.krs"));
    EXPECT_EQ(found(), data + "/Kelvor840GPX_FwUpV3.krs");
    ASSERT_TRUE(place(bin + "/Kelvor840GPX_FwUpV3.krs"));
    EXPECT_EQ(found(), bin + "/Kelvor840GPX_FwUpV3.krs");
}

}  // namespace
}  // namespace kelvor::upgrade
