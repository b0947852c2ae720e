/* KelvorLDR: object-file readers, binary save and image checksums.
 * C linkage so that any program can link the library. Every buffer argument is the
 * 1,048,576-byte job image. */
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

/* Result codes. Readers that fail on a line return code + (line number << 8), so
 * (result & 0xFF) is the code and (result >> 8) the 1-based line (0 when no line applies). */
enum {
    KLDR_OK = 0,
    KLDR_ERR_OPEN = 1,         /* the file cannot be opened or read */
    KLDR_ERR_TOO_LARGE = 2,    /* a binary file larger than the image */
    KLDR_ERR_SYNTAX = 3,       /* a record does not start right or has a non-hex digit */
    KLDR_ERR_SHORT = 4,        /* a record is shorter than its byte count says */
    KLDR_ERR_CHECKSUM = 5,     /* a record's checksum is wrong */
    KLDR_ERR_RECORD_TYPE = 6,  /* an unknown record type */
    KLDR_ERR_ADDRESS = 7,      /* data at or beyond the end of the image */
    KLDR_ERR_RANGE = 8,        /* save: range outside the image or last below first */
    KLDR_ERR_WRITE = 9,        /* save: the file cannot be written */
    KLDR_ERR_EMPTY = 10        /* the file holds no data */
};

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
