#pragma once

namespace kelvor::editions {

// Texts of the operations: channel lines, result and burn error lines, the commands' refusal
// boxes and start lines, the reply handlers' step lines, time-out lines and the counter.
// "%d" in a channel text is the channel number.
struct OperationTexts {
    // Channel prefix of LogChannelLine, and the "> " of channel 1's step lines.
    const char* ChannelPrefix;  // "> Channel %d: "
    const char* StepPrefix;     // "> "

    // Result lines; %d is the chip (channel) number.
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
    const char* ResultOther;  // chip number, then the code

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
    const char* VerifySuccess;
    const char* WriteSecurityLock;
    const char* ReadSuccess;
    const char* CptReadSuccess;
    const char* LockSuccess;
    // A status reply with a success code where data was asked for (chip number, status):
    // the operation fails with this line rather than a success line.
    const char* NoDataReply;

    // Time-outs and the counter.
    const char* TimeoutChannel1;
    const char* TimeoutDownload;  // channels 2 to 4, download
    const char* TimeoutOther;     // channels 2 to 4, other operations
    const char* CounterPanel;     // "Counter: %d"
};

[[nodiscard]] const OperationTexts& operationTexts();

}  // namespace kelvor::editions
