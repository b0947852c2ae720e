#pragma once

// Si4010 NBF files: a text file that bundles up to four small images ("[File 1]" to
// "[File 4]"), each in Intel-HEX-style records whose addresses are offsets inside the
// image's own 5,120-byte slot of the job image.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "job/ImageBuffer.h"
#include "job/JobSettings.h"

namespace kelvor::job {

struct JobContext;

inline constexpr uint32_t kNbfSlotSize = 5120;
inline constexpr uint8_t kNbfMaxFiles = 4;

// Codes of one record (ParseNbfRecord), shown in the "Line %d Data Error : %d." box.
inline constexpr int kNbfRecordOk = 0;
inline constexpr int kNbfNotRecord = 1;    // the line does not begin with ':'
inline constexpr int kNbfShortRecord = 2;  // the line ends before the record does
inline constexpr int kNbfChecksum = 4;     // the record's sum is not 0; its data stay stored
inline constexpr int kNbfRecordType = 5;   // a type other than 0, 1, 3 and 5
inline constexpr int kNbfAddress = 6;      // slot base + address beyond 0xFFFF
inline constexpr int kNbfOutsideSlot = 7;  // data beyond the end of the image's slot

// The value of two characters taken as hex digits, without a validity check: 'A'..'Z' and
// 'a'..'z' count 10..35, any other character its code minus '0'; modulo 256.
[[nodiscard]] uint8_t HexPairToByte(char high, char low);

// Which image the records of a read belong to.
struct NbfSection {
    uint8_t ImageIndex = 0;  // 0..3
    uint32_t SlotBase = 0;   // ImageIndex * 5120
};

// Stores one record of the current section and returns its code. A data record sets
// job.NbfSize[ImageIndex] to the end offset of its data (address + byte count), also when
// its checksum is wrong; a record that is short or lies outside the slot stores nothing
// and leaves the size alone.
[[nodiscard]] int ParseNbfRecord(std::string_view line, const NbfSection& section,
                                 ImageBuffer& image, JobSettings& job);

// Where FileEnd comes from once the file is read. LastMarker: count * 5120 - 1 when a
// "[File 2]" or later marker was the last seen, else 5119. Count: count * 5120 - 1 always.
enum class NbfEndRule : uint8_t { LastMarker, Count };

struct NbfLineError {
    uint32_t Line;  // 1-based, counting every line read
    int Code;       // the record's code
};

// A file of bad lines must not bury the operator in boxes: only the first ones are kept.
inline constexpr size_t kNbfMaxLineErrors = 10;

struct NbfReadResult {
    bool Read = false;        // false: the file could not be opened or read
    bool NotRegular = false;  // the name is a folder, a device or a pipe (nothing was read)
    std::vector<NbfLineError> LineErrors;  // the first kNbfMaxLineErrors bad records, in order
    uint32_t ErrorCount = 0;               // every bad record of the file
    uint8_t DeclaredCount = 0;             // the "Files=" number as written
    uint8_t Count = 0;                     // the count taken, 1..4
};

// Reads an NBF text into the image (which the caller has cleared) and, when done, sets
// job.ReservedPages (the count), NbfSize, FileStart and FileEnd. A declared count above 4
// is taken as 4; a count of 0 or a file without "Files=" takes the number of the highest
// "[File n]" section seen (1 when there is none). The pure core of ParseNbfFile.
[[nodiscard]] NbfReadResult ParseNbfText(std::string_view text, NbfEndRule rule, ImageBuffer& image,
                                         JobSettings& job);

// The same over a file. Only a regular file is read; when the file cannot be opened or
// read, Read is false and no job field is changed.
[[nodiscard]] NbfReadResult ParseNbfFile(const std::string& path, NbfEndRule rule,
                                         ImageBuffer& image, JobSettings& job);

// The FileEnd rule of the edition this program was built as.
[[nodiscard]] NbfEndRule EditionNbfEndRule();

// The Load command while the Si4010 is chosen: asks for an NBF file, reads it into a
// cleared image and reports the job range, the hex view and each contained image's size
// and sums. A refused or unreadable file, or one with bad records, leaves ImageLoaded
// clear (FinishLoad); returns whether the image is loaded.
bool OpenNbfFile(JobContext& ctx);

}  // namespace kelvor::job
