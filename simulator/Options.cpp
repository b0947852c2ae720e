#include "simulator/Options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kelvor::sim {

namespace {

constexpr const char* kUsage =
    "Usage: kelvor840gpx-sim [OPTION]...\n"
    "       kelvor840gpx-sim --upgrade [UPGRADE OPTION]...\n"
    "\n"
    "Simulated Kelvor840GPX programmer: opens a pseudo-terminal, announces it as a link\n"
    "NAME in $XDG_RUNTIME_DIR/kelvor840gpx/ (or /tmp/kelvor840gpx-<uid>/), prints\n"
    "\"<link> -> <terminal>\" on standard output and answers the programmer link protocol\n"
    "with a simulated target chip. It ends, removing the link, on SIGINT, SIGTERM or when\n"
    "its standard input closes (a terminal is never read: it may run in the background of\n"
    "an interactive shell). With --upgrade as the first argument it runs the simulated\n"
    "upgrade device instead.\n"
    "\n"
    "Requests are numbered 1, 2, ... in the order they arrive; identify requests and\n"
    "frames that cannot be decoded are not counted. A request that fails a check is\n"
    "answered with a status (35 checksum, 37 unknown command, 42 malformed, 52 settings\n"
    "checksum, 54 unknown family, 85 address out of chip, 224 out of sequence) and noted\n"
    "on standard error and in the log. The chip answers 2 when silent, 4 when programmed\n"
    "over old content, 16/19 when locked, 21 when not blank; the Si4010 burn errors 130,\n"
    "132 and 136.\n"
    "\n"
    "Options:\n"
    "  --name NAME            name of the link (default SIM1)\n"
    "  --identity TEXT        identity sent in the identify reply\n"
    "                         (default \"Kelvor840GPX V4.0\")\n"
    "  --silent               never answer the identify request\n"
    "  --log FILE             write every frame received, decoded, as one line of hex\n"
    "                         bytes per frame; notes start with '#'\n"
    "  --chip STATE           state of the target chip: blank (default), not-blank,\n"
    "                         locked (read and write protected), silent (does not answer)\n"
    "  --status CODE@WHEN     answer status CODE instead of carrying the request out;\n"
    "                         WHEN is a request number N, a kind (settings, image, erase,\n"
    "                         blank, lock, verify, program, read) for every request of that\n"
    "                         kind, or KIND:K for the K-th request of that kind\n"
    "  --bad-checksum N       the reply to request N carries a wrong checksum\n"
    "  --bad-frame N          the reply to request N has broken framing (a bad escape)\n"
    "  --no-reply N           request N is never answered\n"
    "  --hangup N             answer N requests, then hang the line up when the next\n"
    "                         request arrives (0: at the first request)\n"
    "  --baud N               pace the line at N baud, 11 bits per byte, both directions\n"
    "  --verify-by-status     the programmer compares the chip itself: the verify start\n"
    "                         and the first read after a completed program run get a\n"
    "                         status reply, 6 when the chip matches, 49 when not (the\n"
    "                         CPT family's read always gets its data)\n"
    "  --weak-cell ADDR       the chip's byte at ADDR reads back with bit 0 inverted\n"
    "  --socket-family CODE   the chip in the socket is of family CODE; chip requests for\n"
    "                         another family are answered with status 54\n"
    "  --ignore-stdin         keep running when standard input closes (always so when\n"
    "                         standard input is a terminal)\n"
    "  --help                 print this text and exit\n"
    "\n"
    "--status, --bad-checksum, --bad-frame, --no-reply and --weak-cell may be given up to\n"
    "16 times each. Numbers may be decimal or 0x hexadecimal.\n";

bool ParseNumber(const char* text, uint64_t max, uint64_t& value) {
    if (text == nullptr || *text == '\0' || *text == '-' || *text == '+') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || v > max) return false;
    value = v;
    return true;
}

bool Number(const char* option, const char* text, uint64_t min, uint64_t max, uint64_t& value,
            std::string& error) {
    if (!ParseNumber(text, max, value) || value < min) {
        error = std::string(option) + ": '" + text + "' is not a number from " +
                std::to_string(min) + " to " + std::to_string(max);
        return false;
    }
    return true;
}

bool AddNumber(const char* option, const char* text, uint64_t min, uint64_t max,
               std::vector<uint32_t>& list, std::string& error) {
    if (list.size() >= kMaxFaultsPerOption) {
        error = std::string(option) + ": at most " + std::to_string(kMaxFaultsPerOption) + " times";
        return false;
    }
    uint64_t value = 0;
    if (!Number(option, text, min, max, value, error)) return false;
    list.push_back(static_cast<uint32_t>(value));
    return true;
}

bool ParseKind(const char* text, size_t length, RequestKind& kind) {
    constexpr RequestKind kKinds[] = {RequestKind::Settings,     RequestKind::ImageBlock,
                                      RequestKind::Erase,        RequestKind::BlankCheck,
                                      RequestKind::WriteLock,    RequestKind::VerifyStart,
                                      RequestKind::ProgramBlock, RequestKind::ReadBlock};
    for (RequestKind k : kKinds) {
        const char* name = RequestKindName(k);
        if (std::strlen(name) == length && std::strncmp(name, text, length) == 0) {
            kind = k;
            return true;
        }
    }
    return false;
}

using Setter = bool (*)(const char* option, const char* value, SimOptions& o, std::string& error);

bool SetName(const char* option, const char* value, SimOptions& o, std::string& error) {
    const size_t n = std::strlen(value);
    bool ok = n > 0 && n <= kMaxNameLength && std::strcmp(value, ".") != 0 &&
              std::strcmp(value, "..") != 0;
    for (size_t i = 0; ok && i < n; ++i) {
        const char c = value[i];
        ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
             c == '_' || c == '-' || c == '.';
    }
    if (!ok) {
        error = std::string(option) + ": '" + value +
                "' is not a name of 1 to 64 letters, digits, '_', '-' or '.'";
        return false;
    }
    o.Name = value;
    return true;
}

bool SetIdentity(const char* option, const char* value, SimOptions& o, std::string& error) {
    const size_t n = std::strlen(value);
    bool ok = n <= kMaxIdentityLength;
    for (size_t i = 0; ok && i < n; ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        ok = c >= 0x20 && c < 0x7F;
    }
    if (!ok) {
        error = std::string(option) + ": the identity must be at most " +
                std::to_string(kMaxIdentityLength) + " printable characters";
        return false;
    }
    o.Identity = value;
    return true;
}

bool SetSilent(const char*, const char*, SimOptions& o, std::string&) {
    o.Silent = true;
    return true;
}

bool SetLog(const char* option, const char* value, SimOptions& o, std::string& error) {
    if (*value == '\0') {
        error = std::string(option) + ": a file name is needed";
        return false;
    }
    o.LogPath = value;
    return true;
}

bool SetChip(const char* option, const char* value, SimOptions& o, std::string& error) {
    struct Choice {
        const char* Text;
        ChipState State;
    };
    constexpr Choice kChoices[] = {{"blank", ChipState::Blank},
                                   {"not-blank", ChipState::NotBlank},
                                   {"notblank", ChipState::NotBlank},
                                   {"locked", ChipState::Locked},
                                   {"silent", ChipState::Silent}};
    for (const Choice& c : kChoices) {
        if (std::strcmp(c.Text, value) == 0) {
            o.Chip = c.State;
            return true;
        }
    }
    error =
        std::string(option) + ": '" + value + "' is not one of blank, not-blank, locked, silent";
    return false;
}

bool SetStatus(const char* option, const char* value, SimOptions& o, std::string& error) {
    if (o.StatusFaults.size() >= kMaxFaultsPerOption) {
        error = std::string(option) + ": at most " + std::to_string(kMaxFaultsPerOption) + " times";
        return false;
    }
    const char* at = std::strchr(value, '@');
    const std::string code(value, at != nullptr ? static_cast<size_t>(at - value) : 0);
    uint64_t status = 0;
    if (at == nullptr || !ParseNumber(code.c_str(), 255, status)) {
        error = std::string(option) + ": '" + value + "' is not CODE@WHEN with CODE 0..255";
        return false;
    }
    StatusFault fault;
    fault.Status = static_cast<uint8_t>(status);
    const char* when = at + 1;
    uint64_t number = 0;
    if (ParseNumber(when, 0xFFFFFFFFu, number) && number >= 1) {
        fault.AtRequest = static_cast<uint32_t>(number);
        o.StatusFaults.push_back(fault);
        return true;
    }
    const char* colon = std::strchr(when, ':');
    const size_t kindLength =
        colon != nullptr ? static_cast<size_t>(colon - when) : std::strlen(when);
    bool ok = ParseKind(when, kindLength, fault.Kind);
    if (ok && colon != nullptr) {
        ok = ParseNumber(colon + 1, 0xFFFFFFFFu, number) && number >= 1;
        fault.Occurrence = static_cast<uint32_t>(number);
    }
    if (!ok) {
        error = std::string(option) + ": '" + when +
                "' is neither a request number nor KIND or KIND:K with KIND one of settings, "
                "image, erase, blank, lock, verify, program, read";
        return false;
    }
    o.StatusFaults.push_back(fault);
    return true;
}

bool SetBadChecksum(const char* option, const char* value, SimOptions& o, std::string& error) {
    return AddNumber(option, value, 1, 0xFFFFFFFFu, o.BadChecksumAt, error);
}

bool SetBadFrame(const char* option, const char* value, SimOptions& o, std::string& error) {
    return AddNumber(option, value, 1, 0xFFFFFFFFu, o.BadFrameAt, error);
}

bool SetNoReply(const char* option, const char* value, SimOptions& o, std::string& error) {
    return AddNumber(option, value, 1, 0xFFFFFFFFu, o.NoReplyAt, error);
}

bool SetHangUp(const char* option, const char* value, SimOptions& o, std::string& error) {
    uint64_t n = 0;
    if (!Number(option, value, 0, 0xFFFFFFFFu, n, error)) return false;
    o.HangUpAfter = static_cast<int64_t>(n);
    return true;
}

bool SetBaud(const char* option, const char* value, SimOptions& o, std::string& error) {
    uint64_t n = 0;
    if (!Number(option, value, 50, 100000000u, n, error)) return false;
    o.Baud = static_cast<uint32_t>(n);
    return true;
}

bool SetVerifyByStatus(const char*, const char*, SimOptions& o, std::string&) {
    o.VerifyByStatus = true;
    return true;
}

bool SetWeakCell(const char* option, const char* value, SimOptions& o, std::string& error) {
    return AddNumber(option, value, 0, kImageSize - 1, o.WeakCells, error);
}

bool SetSocketFamily(const char* option, const char* value, SimOptions& o, std::string& error) {
    uint64_t n = 0;
    if (!Number(option, value, 0, 255, n, error)) return false;
    o.SocketFamily = static_cast<int>(n);
    return true;
}

bool SetIgnoreStdin(const char*, const char*, SimOptions& o, std::string&) {
    o.IgnoreStdin = true;
    return true;
}

struct OptionDef {
    const char* Name;
    bool TakesValue;
    Setter Set;
};

constexpr OptionDef kOptions[] = {
    {"--name", true, SetName},
    {"--identity", true, SetIdentity},
    {"--silent", false, SetSilent},
    {"--log", true, SetLog},
    {"--chip", true, SetChip},
    {"--status", true, SetStatus},
    {"--bad-checksum", true, SetBadChecksum},
    {"--bad-frame", true, SetBadFrame},
    {"--no-reply", true, SetNoReply},
    {"--hangup", true, SetHangUp},
    {"--baud", true, SetBaud},
    {"--verify-by-status", false, SetVerifyByStatus},
    {"--weak-cell", true, SetWeakCell},
    {"--socket-family", true, SetSocketFamily},
    {"--ignore-stdin", false, SetIgnoreStdin},
};

}  // namespace

ParseResult ParseSimOptions(int argc, const char* const* argv, SimOptions& out,
                            std::string& error) {
    out = SimOptions{};
    error.clear();
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            return ParseResult::Help;
        }
        // Both "--opt value" and "--opt=value".
        const char* equals = std::strchr(arg, '=');
        const size_t nameLength =
            equals != nullptr ? static_cast<size_t>(equals - arg) : std::strlen(arg);
        const OptionDef* def = nullptr;
        for (const OptionDef& s : kOptions) {
            if (std::strlen(s.Name) == nameLength && std::strncmp(s.Name, arg, nameLength) == 0) {
                def = &s;
                break;
            }
        }
        if (def == nullptr) {
            error = std::string("unknown option '") + arg + "' (see --help)";
            return ParseResult::Error;
        }
        const char* value = nullptr;
        if (def->TakesValue) {
            if (equals != nullptr) {
                value = equals + 1;
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                error = std::string(def->Name) + " needs a value";
                return ParseResult::Error;
            }
        } else if (equals != nullptr) {
            error = std::string(def->Name) + " takes no value";
            return ParseResult::Error;
        }
        if (!def->Set(def->Name, value, out, error)) return ParseResult::Error;
    }
    return ParseResult::Run;
}

const char* UsageText() {
    return kUsage;
}

}  // namespace kelvor::sim
