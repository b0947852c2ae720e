/* KelvorLDR: object-file readers, binary save and image checksums.
 *
 * C linkage so that any program can link the library. Every buffer argument is the
 * 1,048,576-byte job image (KELVORLDR_IMAGE_SIZE); first, last, start and end are inclusive
 * byte addresses into it.
 *
 * Readers
 *   DoOpenFile_HEX_Routine  Intel HEX, record types 00 to 05: 02 (extended segment address)
 *                           and 04 (extended linear address) set the base of later data
 *                           records; 03 and 05 (start addresses) are accepted and ignored;
 *                           01 ends the file (later lines are not read). Under a segment base
 *                           the offset of each byte wraps inside its 64 KB segment.
 *   DoOpenFile_S19_Routine  Motorola S-records S0 to S9: S1, S2, S3 carry data with 16-, 24-
 *                           and 32-bit addresses; S0 (header), S5 and S6 (record counts) are
 *                           checked for form and checksum, then ignored; S7, S8, S9 end the
 *                           file (later lines are not read).
 *   DoOpenFile_BIN_Routine  raw binary, stored from address 0.
 *   Lines end in CR LF or LF; blanks and tabs at the end of a line and empty lines are
 *   ignored. Hex digits may be upper or lower case.
 *   Only regular files are read: a folder, a device or a pipe is refused with
 *   KLDR_ERR_NOT_REGULAR before anything is read, so no reader ever waits for data.
 *   Each data byte is stored at the buffer index equal to its absolute address. start and
 *   end receive the lowest and the highest address written (for the binary reader end is the
 *   file length - 1); when nothing was written both are set to 0.
 *   A reader stops at the first bad record. The bytes of good records before it stay stored,
 *   no byte of the bad record is stored, and start and end describe what was stored. No
 *   byte is ever written at or beyond KELVORLDR_IMAGE_SIZE.
 *
 * Results
 *   0 is success. Any other value is KLDR_CODE(result), one of the KLDR_ERR_* codes below,
 *   plus the 1-based number of the offending line in the upper bits: KLDR_LINE(result), 0
 *   when no line applies (lines beyond 8,388,607 are reported as 8,388,607).
 *
 * Checksums
 *   GetBinaryCheckSum   the sum of the bytes first..last modulo 2^32.
 *   GetDrumonCheckSum   CRC-16/CCITT-FALSE of the bytes first..last in the low 16 bits
 *                       (polynomial 0x1021, initial value 0xFFFF, no reflection, no final
 *                       XOR; 0x29B1 over the ASCII text "123456789").
 *   A range with last below first, or reaching at or beyond the image end, gives 0 and
 *   reads nothing.
 *
 * InitialDataBuffer(buffer, lastRow, fill) sets the 16-byte rows 0..lastRow to fill;
 * 65535 is the last row of the image, larger values are taken as 65535.
 *
 * DoSaveToBinaryFile writes bytes first..last, in order, as the whole content of the named
 * file. It writes a new file of its own beside the target (created exclusively under a
 * fresh name, so a link planted there is never followed), pushes it to the disk and renames
 * it over the target. A failed save leaves the old file as it was and no new file behind. A
 * link at the target's own name is replaced, not followed. */
#ifndef KELVOR_LDR_H
#define KELVOR_LDR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && defined(KELVORLDR_BUILD)
#define KELVORLDR_API __declspec(dllexport)
#elif defined(_WIN32)
#define KELVORLDR_API __declspec(dllimport)
#else
#define KELVORLDR_API __attribute__((visibility("default")))
#endif

#define KELVORLDR_IMAGE_SIZE 1048576u
#define KELVORLDR_LAST_ROW 65535u

/* The code and the line number of a reader's or the save's result. */
#define KLDR_CODE(result) ((int)((unsigned)(result)&0xFFu))
#define KLDR_LINE(result) ((int)((unsigned)(result) >> 8))

/* Result codes. */
enum {
    KLDR_OK = 0,
    KLDR_ERR_OPEN = 1,        /* the file cannot be opened or read */
    KLDR_ERR_TOO_LARGE = 2,   /* a binary file larger than the image; nothing is stored */
    KLDR_ERR_SYNTAX = 3,      /* a record does not start with ':' or 'S', or has a character
                                 that is not a hex digit */
    KLDR_ERR_LENGTH = 4,      /* a record's length does not match its byte count (a short
                                 line, characters after the checksum, a line over 1,024
                                 characters, or an address record of the wrong size) */
    KLDR_ERR_CHECKSUM = 5,    /* a record's checksum is wrong */
    KLDR_ERR_RECORD_TYPE = 6, /* an unknown record type (Intel 06 and above, S4) */
    KLDR_ERR_ADDRESS = 7,     /* data at or beyond the end of the image */
    KLDR_ERR_RANGE = 8,       /* save: last below first or beyond the image */
    KLDR_ERR_WRITE = 9,       /* save: the file cannot be written */
    KLDR_ERR_EMPTY = 10,      /* the file holds no data record (or a binary file is empty) */
    KLDR_ERR_ARGUMENT = 11,   /* a null file name, buffer or result pointer */
    KLDR_ERR_NOT_REGULAR = 12 /* the name is a folder, a device or a pipe: only regular
                                 files are read, and nothing was read */
};
/* Former name of KLDR_ERR_LENGTH. */
#define KLDR_ERR_SHORT KLDR_ERR_LENGTH

KELVORLDR_API void InitialDataBuffer(uint8_t* buffer, uint32_t lastRow, uint8_t fill);
KELVORLDR_API int DoOpenFile_HEX_Routine(const char* fileName, uint8_t* buffer, uint32_t* start,
                                         uint32_t* end);
KELVORLDR_API int DoOpenFile_S19_Routine(const char* fileName, uint8_t* buffer, uint32_t* start,
                                         uint32_t* end);
KELVORLDR_API int DoOpenFile_BIN_Routine(const char* fileName, uint8_t* buffer, uint32_t* end);
KELVORLDR_API uint32_t GetBinaryCheckSum(const uint8_t* buffer, uint32_t first, uint32_t last);
KELVORLDR_API uint32_t GetDrumonCheckSum(const uint8_t* buffer, uint32_t first, uint32_t last);
KELVORLDR_API int DoSaveToBinaryFile(const char* fileName, const uint8_t* buffer, uint32_t first,
                                     uint32_t last);

#ifdef __cplusplus
}
#endif

#endif /* KELVOR_LDR_H */
