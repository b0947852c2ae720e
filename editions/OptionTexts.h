#pragma once

#include "editions/WindowTexts.h"

namespace kelvor::editions {

// Texts and the edition-dependent geometry of the "Chip Setting" and "Program Setting" groups,
// and the lines the option logic writes.
struct OptionTexts {
    // "Chip Setting"
    const char* GroupChipSetting;
    const char* SelectChipType;   // Label5
    const char* ChipNameInitial;  // MCUNameEdit
    const char* DevButtonCaption;
    const char* DevButtonHint;
    const char* FlashSize;       // Label8
    const char* InterfaceGroup;  // RadioGroupIF
    const char* InterfaceItems[2];
    const char* VoltageGroup;  // RadioGpVolt
    const char* VoltageItems[2];
    const char* SecurityLockByte;    // SecuLabel
    const char* ReadLockBits;        // RdLkLabel
    const char* WriteEraseLockBits;  // WrEsLabel
    const char* LockNote;            // LabelNote
    const char* LockCellHint;
    const char* LockHighBit;        // "b7"
    const char* LockLowBit;         // "b0"
    const char* WriteSecurityLock;  // EnSecuChkBox
    const char* LockSiM3;           // ChkBoxLockSiM3x
    Rect ChipNameRect;              // MCUNameEdit
    Rect FlashSizeRect;             // Label8

    // "Program Setting"
    const char* GroupProgramSetting;
    const char* InitialSerial;      // LabelSNC
    const char* SerialGain;         // LabelSnGain
    const char* SerialAddress;      // LabelSNAddr
    const char* SerialAddressHint;  // AddrEdit
    const char* EnableSerial;       // CheckBoxSN
    const char* EnableSerialHint;
    const char* OnlineSerial;     // ChkBoxPCSN
    const char* BigEndian;        // ChkBoxSnOrd
    const char* ShowDecimal;      // ChkBoxSNDP
    const char* QuantityLimited;  // LabelMaxNum
    const char* QuantityControl;  // CheckBoxCtrl
    const char* PowerOnTime;      // Label1
    const char* ShutPowerOut;     // CheckBox1
    const char* AutoDetection;    // ChkBoxAuto
    const char* InStableTime;     // LabelTimIn
    const char* OffStableTime;    // LabelTimOut
    const char* PioCheck;         // CheckBoxPIO
    bool ShowDecimalAtStart;      // ChkBoxSNDP ticked at start
    Rect PowerOnTimeRect;         // Label1
    Rect PowerOnSpinRect;         // SpinEditPow
    Rect QuantityControlRect;     // CheckBoxCtrl
    Rect QuantitySpinRect;        // SpinEditNum
    Rect InStableLabelRect;       // LabelTimIn
    Rect InStableSpinRect;        // SpinEditIn
    Rect OffStableLabelRect;      // LabelTimOut

    // The two notations of SNEdit.
    const char* SerialDecimalFormat;
    const char* SerialHexFormat;

    // Log lines and boxes.
    const char* SerialOutOfSpace;
    const char* SerialChecksum;
    const char* InvalidInteger;
};

[[nodiscard]] const OptionTexts& optionTexts();

}  // namespace kelvor::editions
