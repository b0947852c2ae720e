/*
 * Supplies the English wording of the command line: option help, usage and refusal messages, and
 * progress lines, held in one constant table that a single accessor hands out by reference.
 * Nothing is formatted here; texts with %s or %d are printf-style patterns for the calling code to
 * fill in. Short reason fragments are kept apart from the longer messages that have a slot for a
 * reason. The wording also states behaviour, such as the exit statuses and the limit of four
 * programmers, so a change of behaviour elsewhere can require a change of text here.
 */
#include "editions/CliTexts.h"

namespace kelvor::editions {

// The table is a function-local static, so repeated calls return the same object, and C++ runs its
// initialisation once even when several threads arrive together. The reference and the string
// literals behind it stay valid until the program ends: a caller may keep them and must not free
// them.
const CliTexts& cliTexts() {
    // Designated initialisers must follow the member order of CliTexts, so a new text goes in
    // where the struct declares it. Adjacent literals join with nothing between them, which is why
    // the pieces of a wrapped text carry their own space at the break. The number, type and order
    // of the conversions must match the caller's arguments, since a mismatch in a printf-style
    // call is undefined behaviour. Patterns with --%s supply the dashes, so the option name goes
    // in bare: BadValue filled with x, sn-start and ReasonNotInteger reads: bad value "x" for
    // --sn-start: not an integer.
    static const CliTexts texts{
        .Description =
            "Kelvor840GPX programmer from the command line: programs the attached "
            "chips and answers with an exit status\n(0 success, 1 a channel failed, "
            "2 bad usage or input, 3 no programmer found, 130 interrupted).",
        .CommandHelp =
            "list | auto | download | blank | erase | program | verify | read | save-job PATH | "
            "chips [PATTERN] | "
            "db init URI | db status | report",
        .PortHelp =
            "A programmer: a device path, or a simulated programmer by its link name "
            "or path; repeat for up to four (channels 1..4 in order). Default: every "
            "programmer listed.",
        .ChipHelp = "The chip by its catalog caption (case-insensitive).",
        .FileHelp = "The object file (Intel HEX, S-record, binary; NBF for the Si4010).",
        .JobHelp =
            "A job file (chip, object file, options, serial state); --chip, --file and the "
            "job options given as well override it.",
        .OutputHelp = "read: write the chip memory as a binary file (addresses 0..FlashEnd).",
        .JsonHelp = "Events on standard output as JSON, one object per line.",
        .ZhHelp = "The Chinese edition's texts and behaviour.",
        .InterfaceHelp = "Programming interface: c2 or jtag.",
        .VoltageHelp = "Target voltage: 3.3 or 5.",
        .NoLockHelp = "auto: do not write the security lock byte after verify.",
        .LockByteHelp = "The security lock byte.",
        .SnStartHelp = "First serial number (turns the S/N function on).",
        .SnGainHelp = "Serial number step (turns the S/N function on).",
        .SnAddressHelp = "Serial number address (turns the S/N function on).",
        .SnOnlineHelp = "On-line S/N: the serial number is written into the image.",
        .SnBigEndianHelp = "Serial number in big-endian byte order.",
        .QuantityHelp = "Quantity control: stop after N parts.",
        .PowerOnHelp = "Power-on time in milliseconds.",
        .AutoDetectHelp = "Auto-chip detection with its in and out stable times.",
        .OnDifferenceHelp = "Answer to a verify difference: abort (default) or continue.",
        .NoCommand =
            "no command given (list, auto, download, blank, erase, program, verify, "
            "read, save-job, chips)",
        .UnknownCommand = "unknown command \"%s\"",
        .ExtraArguments = "unexpected argument \"%s\"",
        .BadChoice = "bad value \"%s\" for --%s (expected %s)",
        .BadValue = "bad value \"%s\" for --%s: %s",
        .TooManyPorts = "at most %d programmers (--port)",
        .ChipNeeded = "%s needs a chip (--chip)",
        .UnknownChip = "unknown chip \"%s\"",
        .FileNeeded = "%s needs an object file (--file)",
        .FileRefused = "cannot use the object file %s: %s",
        .OutputNeeded = "read needs an output file (--output)",
        .OutputFailed = "cannot write %s: %s",
        .OutputWritten = "> Chip memory written to %s",
        .AcceptChangedHelp =
            "--job: use the job's object file even when it changed since the job was "
            "saved (size, time or checksums).",
        .LogDirHelp =
            "Folder of the production log (one CSV file per day). Default: logs/ in "
            "the program's local data folder.",
        .JobChangedRefused =
            "job %s: the object file %s changed since the job was saved (size, time or "
            "checksums); give --accept-changed-file to use it as it is now",
        .JobChangedAccepted = "> The object file %s is used as it is now (--accept-changed-file).",
        .JobSaved = "> Job saved: %s",
        .JobPathNeeded = "save-job needs the path of the job file to write",
        .OtherEdition = "cannot start the Chinese edition (%s)",
        .NoProgrammer = "no programmer found",
        .PortSilent = "> Channel %d: no programmer answered on %s",
        .ListLine = "%s\tchannel %d\t%s",
        .NotRun = "> Channel %d: the command did not start",
        .Refused = "refused: %s",
        .DifferenceAnswerYes = "%s (continue)",
        .DifferenceAnswerAbort = "%s (abort)",
        .CommandNotOffered = "%s is not offered for the chip %s",
        .ReasonNotInteger = "not an integer",
        .ReasonRange = "out of range %d..%d",
        .ReasonTooLong = "longer than %d characters",
        .ReasonPair = "expected IN_MS,OUT_MS",
        .ReasonFixed = "the chip fixes this option",
        .ReasonNoFolder = "the folder %s is missing or not writable",
        .Interrupted = "> Interrupted: the running request was abandoned and the ports closed.",
        .NoLogHelp = "Keep no production record (bench use only: the parts are not traced).",
        .SerialHelp =
            "verify: the serial number the part holds (on-line S/N), compared at the S/N "
            "address.",
        .ForceHelp =
            "replace what exists: read's --output file, or save-job's job file (its series starts "
            "again).",
        .JobExists =
            "%s exists: saving over it would start its series again; add --force to do "
            "so.",
        .SnStartNeeded =
            "%s is a new job saved from %s: it gets a series of its own; give its "
            "first serial number with --sn-start.",
        .SnStartBehind =
            "--sn-start %s lies behind the series of %s, which is at %s: a number "
            "once given out is never given again.",
        .PortRefused = "port %s is refused: %s",
        .ReadChannelOne = "> Channel %d: read takes the chip of channel 1 only; not run",
        .FourOfMore = "%d programmers found; the first four are used: %s",
        .OutputExists = "%s exists; give --force to replace it",
        .PortHungUp = "> Channel %d: the programmer on %s went away before the command",
        .LockHelp = "verify: write the security lock byte after a verify that passes.",
        .Conflicting = "--%s and --%s contradict each other; give one of them",
        .DidYouMean = "%s; did you mean %s?",
        .SuggestLastJoin = " or ",
        .QuietHelp = "Show only the results and the problems.",
        .VerboseHelp = "Also show every request and reply, as bytes on standard error.",
        .VersionHelp = "Show the version.",
        .ChipsHeader = "CAPTION\tFAMILY\tFLASH",
        .NoChipMatches = "no chip matches \"%s\"",
        .WrongFileKind = "%s (the chip %s takes %s)",
        .ReasonRange32 = "out of range -0x80000000..0xFFFFFFFF",
    };
    // Returning a const reference copies no text and keeps callers from changing what others read.
    // ReasonRange32, the last entry above, spells out its bounds where ReasonRange takes two %d:
    // its top, 0xFFFFFFFF, is 4294967295, which a signed 32-bit int cannot hold, while its bottom
    // is -2147483648.
    return texts;
}

}  // namespace kelvor::editions
