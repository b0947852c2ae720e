#include "job/LoaderMessages.h"

#include <cstdio>
#include <string>

#include "editions/LoaderTexts.h"
#include "loader/KelvorLDR.h"

namespace kelvor::job {
namespace {

// The texts carry one %d or one %s at most.
std::string WithNumber(const char* format, int number) {
    char line[256];
    std::snprintf(line, sizeof line, format, number);
    return line;
}

std::string WithName(const char* format, std::string_view name) {
    const std::string text(name);
    char line[512];
    std::snprintf(line, sizeof line, format, text.c_str());
    return line;
}

}  // namespace

std::string LoaderMessage(int result, std::string_view fileName) {
    const auto& t = editions::loaderTexts();
    const int line = KLDR_LINE(result);
    switch (KLDR_CODE(result)) {
        case KLDR_OK:
            return result == 0 ? std::string() : WithNumber(t.OtherError, result);
        case KLDR_ERR_OPEN:
            return WithName(t.OpenFailed, fileName);
        case KLDR_ERR_TOO_LARGE:
            return t.TooLarge;
        case KLDR_ERR_SYNTAX:
            return WithNumber(t.BadCharacter, line);
        case KLDR_ERR_LENGTH:
            return WithNumber(t.BadLength, line);
        case KLDR_ERR_CHECKSUM:
            return WithNumber(t.BadChecksum, line);
        case KLDR_ERR_RECORD_TYPE:
            return WithNumber(t.BadRecordType, line);
        case KLDR_ERR_ADDRESS:
            return WithNumber(t.BadAddress, line);
        case KLDR_ERR_EMPTY:
            return WithName(t.NoData, fileName);
        case KLDR_ERR_RANGE:
            return t.BadSaveRange;
        case KLDR_ERR_WRITE:
            return WithName(t.WriteFailed, fileName);
        case KLDR_ERR_ARGUMENT:
            return t.BadArgument;
        case KLDR_ERR_NOT_REGULAR:
            return WithName(t.NotRegularFile, fileName);
        default:
            return WithNumber(t.OtherError, KLDR_CODE(result));
    }
}

}  // namespace kelvor::job
