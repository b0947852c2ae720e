#pragma once

namespace kelvor::editions {

// Texts of the command line program: its help, its refusals and its own lines. Formats are
// printf formats; %s texts and %d numbers in the order given in the comment.
struct CliTexts {
    const char* Description;  // first line of --help
    const char* CommandHelp;  // the COMMAND argument
    const char* PortHelp;
    const char* ChipHelp;
    const char* FileHelp;
    const char* JobHelp;
    const char* OutputHelp;
    const char* JsonHelp;
    const char* ZhHelp;
    const char* InterfaceHelp;
    const char* VoltageHelp;
    const char* NoLockHelp;
    const char* LockByteHelp;
    const char* SnStartHelp;
    const char* SnGainHelp;
    const char* SnAddressHelp;
    const char* SnOnlineHelp;
    const char* SnBigEndianHelp;
    const char* QuantityHelp;
    const char* PowerOnHelp;
    const char* AutoDetectHelp;
    const char* OnDifferenceHelp;
    const char* NoCommand;       // no COMMAND given
    const char* UnknownCommand;  // %s command
    const char* ExtraArguments;  // %s the first extra argument
    const char* BadChoice;       // %s option, %s value, %s the choices
    const char* BadValue;        // %s option, %s value
    const char* TooManyPorts;    // %d most ports
    const char* ChipNeeded;      // %s command
    const char* UnknownChip;     // %s caption
    const char* FileNeeded;      // %s command
    const char* FileRefused;     // %s path, %s the reason shown
    const char* OutputNeeded;
    const char* OutputFailed;   // %s path, %s the reason shown
    const char* OutputWritten;  // %s path
    // Job files, the production log and save-job.
    const char* AcceptChangedHelp;
    const char* LogDirHelp;
    const char* JobChangedRefused;   // %s job file, %s object file
    const char* JobChangedAccepted;  // %s object file
    const char* JobSaved;            // %s job file
    const char* JobPathNeeded;       // save-job without its PATH
    const char* OtherEdition;        // %s program that could not be started
    const char* NoProgrammer;
    const char* PortSilent;             // %d channel, %s port: did not answer Find Device
    const char* ListLine;               // %s port, %d channel, %s identity
    const char* NotRun;                 // %d channel: connected, but the command did not start it
    const char* Refused;                // %s the refusal the command showed
    const char* DifferenceAnswerYes;    // %s the difference shown
    const char* DifferenceAnswerAbort;  // %s the difference shown
    const char* CommandNotOffered;      // %s command, %s chip: the window offers no such command
    const char* ReasonNotInteger;       // why a value was refused
    const char* ReasonRange;            // %d lowest, %d highest
    const char* ReasonTooLong;          // %d most characters
    const char* ReasonPair;             // --auto-detect needs two numbers
    const char* ReasonFixed;            // the chip fixes this option
    const char* ReasonNoFolder;         // %s folder: missing or not writable
    const char* Interrupted;
    // Records and series.
    const char* NoLogHelp;
    const char* SerialHelp;
    const char* ForceHelp;
    const char* JobExists;      // %s job file
    const char* SnStartNeeded;  // %s new job file, %s the job it is saved from
    const char* SnStartBehind;  // %s --sn-start, %s job file, %s the series' next number
    // Ports and channels.
    const char* PortRefused;     // %s port, %s why the programs do not use it
    const char* ReadChannelOne;  // %d channel: read takes the chip of channel 1 only
    const char* FourOfMore;      // %d programmers found, %s the four ports used
    const char* OutputExists;    // %s path: exists, and --force was not given
    const char* PortHungUp;      // %d channel, %s port: its line went away before the command
    const char* LockHelp;
    const char* Conflicting;      // %s option, %s option: they contradict each other
    const char* DidYouMean;       // %s the refusal, %s the names suggested
    const char* SuggestLastJoin;  // between the last two names suggested
    const char* QuietHelp;
    const char* VerboseHelp;
    const char* VersionHelp;
    const char* ChipsHeader;    // the header of the chips table
    const char* NoChipMatches;  // %s pattern
    const char* WrongFileKind;  // %s the reason shown, %s chip, %s the kinds it takes
    const char* ReasonRange32;  // a 32-bit edit: the integers it takes
};

[[nodiscard]] const CliTexts& cliTexts();

}  // namespace kelvor::editions
