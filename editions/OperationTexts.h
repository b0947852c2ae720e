#pragma once

namespace kelvor::editions {

// Texts of the operations: channel lines, result and burn error lines, the commands' refusal
// boxes and start lines, the reply handlers' step lines, time-out lines and the counter,
// plus the operation values that differ between the editions.
// "%d" in a channel text is the channel number.
struct OperationTexts {
    // Channel prefix of LogChannelLine, and the "> " of channel 1's step lines.
    const char* ChannelPrefix;  // "> Channel %d: "
    const char* StepPrefix;     // "> "

    // Result lines; %d is the chip (channel) number. A null line means the code has no line
    // of its own in this edition: it gets the default line (ResultOther).
    const char* ResultSuccess;
    const char* ResultNoResponse;
    const char* ResultNotErased;
    const char* ResultWriteProtected;
    const char* ResultReadProtected;
    const char* ResultFlashLocked;
    const char* ResultPacketError;
    const char* ResultUnknownCommand;
    const char* ResultPacketDataError;
    const char* ResultFlashMemoryError;
    const char* ResultWriteEepOtpError;
    const char* ResultVerifyError;
    const char* ResultChecksumError;
    const char* ResultChipUnmatched;
    const char* ResultManufacturerUnmatched;
    const char* ResultCommandTimeout;
    const char* ResultCommandError;
    const char* ResultWriteSnError;
    const char* ResultWriteOptionByteError;
    const char* ResultFlashOutOfSpace;
    const char* ResultAddressOutOfChip;
    const char* ResultInterfaceError;
    const char* ResultCommunicationError;
    const char* ResultReceiveTimeout;
    const char* ResultOther;          // chip number, then the code
    const char* ResultOtherChannel2;  // the same on channel 2

    // Burn error lines of the Si4010: the number, then the text directly.
    const char* BurnErrorFormat;  // "> Error=%d:"
    const char* BurnXdataOverflow;
    const char* BurnBitConflict;
    const char* BurnThreshold;
    const char* BurnOutsideNvm;
    const char* BurnUserNotEmpty;
    const char* BurnUserCrcBurned;
    const char* BurnUserCrcUnexpected;
    const char* BurnUserCrcMismatch;
    const char* BurnMtpWrite;
    const char* BurnMtpFraming;
    const char* BurnNotStarted;
    const char* BurnStillRunning;
    const char* BurnFailed;

    // Refusal boxes of the commands.
    const char* PleaseConnectDevice;
    const char* CommandNotSupported;
    const char* PleaseSelectChipFirst;
    const char* PleaseLoadObjectFile;

    // Start lines; %d is the channel number.
    const char* StartDownload;
    const char* StartBlankCheck;
    const char* StartErase;
    const char* StartProgram;
    const char* StartVerify;
    const char* StartAuto;
    const char* StartRead;

    // Step texts of the reply handlers.
    const char* DownloadSuccess;
    const char* ChipErased;
    const char* StartChipProgramming;
    const char* ChipBlank;
    const char* ChipNotBlank;
    const char* DoChipErase;
    const char* ChipLockedErasing;
    const char* ProgrammingSuccess;
    const char* StartDataVerify;
    const char* VerifyDifference;  // image address, image byte, chip byte
    // The verify-difference box's first line, when the channel's port is known. printf
    // format: %d = the channel, %s = the port
    const char* VerifyDifferenceWhere;
    const char* VerifySuccess;
    const char* WriteSecurityLock;
    const char* ReadSuccess;
    const char* CptReadSuccess;
    const char* LockSuccess;
    // A status reply with a success code where data was asked for (chip number, status):
    // the operation fails with this line rather than a success line.
    const char* NoDataReply;
    // A reply on a channel that awaits none, or that does not answer the request sent last:
    // it is dropped with this text behind the channel prefix.
    const char* ReplyIgnored;

    // Time-outs and the counter.
    const char* TimeoutChannel1;      // channel 1 busy
    const char* TimeoutChannel1Idle;  // channel 1 idle: the identify answer did not come
    const char* TimeoutDownload;      // channels 2 to 4, download
    const char* TimeoutOther;         // channels 2 to 4, other operations
    const char* CounterPanel;         // "Counter: %d"
    // Several programmers share the programmer-side serial numbers of a download:
    // printf format: programmers, S/N start, S/N gain, the gain each programmer counts by
    const char* SerialShareLine;
    // The download is refused: the gain each programmer would count by does not fit 16 bits.
    // printf format: S/N gain, programmers, their product
    const char* SerialGainTooWide;
    const char* Interrupted;  // after the channel prefix; %.*s the cause
    // %08X the S/N address, then the first and last address the S/N may start at.
    const char* SerialOutsideWritten;

    // A connected programmer's port hung up. printf format: %d = the channel, %s = the port
    const char* ChannelUnplugged;
    // The outcome a channel's gauge shows after its operation.
    const char* OutcomeOk;
    const char* OutcomeUnplugged;
    const char* OutcomeTimeout;
    const char* OutcomeFailed;
    const char* OutcomeVerifyError;  // printf format: the first differing address

    // The channel commands refuse to run before Find Device has found a programmer; when
    // false they make their other checks and then start no channel.
    bool CommandsCheckFound;
    // The verify of every family but the CPT is decided by the programmer, which compares
    // the chip itself and answers the verify start (and, in Auto, the first read after
    // programming) with a status: byte 8 is 6 when the chip matches. A programmer that
    // answers with data instead gets its data compared on the PC as in the other edition.
    // The lock step's line carries the prefix on every channel.
    bool VerifyByProgrammerStatus;
};

[[nodiscard]] const OperationTexts& operationTexts();

}  // namespace kelvor::editions
