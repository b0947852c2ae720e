/*
 * Supplies the English captions and hints of the chip and program settings, together with control
 * positions and one start-up setting that depend on the edition. optionTexts() builds the table on
 * its first call and returns the same object afterwards.
 */
#include "editions/OptionTexts.h"

namespace kelvor::editions {

const OptionTexts& optionTexts() {
    // The rectangles work out as left, top, width and height, and belong to the captions:
    // QuantitySpinRect runs from 95 to 95 + 113 = 208, which leaves 7 before QuantityControlRect
    // at 215. A longer caption may therefore need its rectangle changed too. The two serial
    // formats show one value in two ways: 255 becomes "255" with %u and "0x000000ff" with 0x%0.8x,
    // whose precision pads to eight digits. ShowDecimalAtStart is a setting, not a text.
    static const OptionTexts texts{
        .GroupChipSetting = "Chip Setting",
        .SelectChipType = "Select Chip Type:",
        .ChipNameInitial = "Please Select Chip Type...",
        .DevButtonCaption = "...",
        .DevButtonHint = "Select Chip Type",
        .FlashSize = "Flash Size: ",
        .InterfaceGroup = "Programing Interface",
        .InterfaceItems = {"C2", "JTAG/SWD"},
        .VoltageGroup = "Interface Voltage",
        .VoltageItems = {"3.3V", "5.0V"},
        .SecurityLockByte = "Security Lock Byte:",
        .ReadLockBits = "Read Lock Bits:",
        .WriteEraseLockBits = "Write/Erase Lock Bits:",
        .LockNote = "Note: Double Click to change!  ",
        .LockCellHint = "Double Click to change the setting.",
        .LockHighBit = "b7",
        .LockLowBit = "b0",
        .WriteSecurityLock = "Write Security Lock Byte After Verify!",
        .LockSiM3 = "Lock Chip to prevent Read/Write",
        .ChipNameRect = {112, 24, 201, 24},
        .FlashSizeRect = {8, 52, 54, 13},

        .GroupProgramSetting = "Program Setting",
        .InitialSerial = "Initial S/N : ",
        .SerialGain = "S/N Gain:",
        .SerialAddress = "S/N Address:",
        .SerialAddressHint = "For SI4010, Hi-Order word define the File No.",
        .EnableSerial = "Enable S/N Function",
        .EnableSerialHint = "序列号只存储于Flash区域！",
        .OnlineSerial = "Enable On-Line S/N",
        .BigEndian = "Big Endian Mode",
        .ShowDecimal = "Show Decimal Value",
        .QuantityLimited = "Quantity Limited: ",
        .QuantityControl = "Enable Quantity Control",
        .PowerOnTime = "Power On Time(ms):",
        .ShutPowerOut = "Shut Power Out after Programmed",
        .AutoDetection = "Auto-Chip Detection",
        .InStableTime = "In Stable Time(ms)： ",
        .OffStableTime = "Off Stable Time(ms)：  ",
        .PioCheck = "Use PIO2/PIO3 to Check",
        .ShowDecimalAtStart = false,
        .PowerOnTimeRect = {8, 154, 95, 13},
        .PowerOnSpinRect = {112, 147, 89, 22},
        .QuantityControlRect = {215, 111, 138, 17},
        .QuantitySpinRect = {95, 110, 113, 22},
        .InStableLabelRect = {8, 214, 102, 13},
        .InStableSpinRect = {106, 210, 72, 22},
        .OffStableLabelRect = {184, 214, 110, 13},

        .SerialDecimalFormat = "%u",
        .SerialHexFormat = "0x%0.8x",

        .SerialOutOfSpace = ">S/N Address is out of Chip Space！",
        .SerialChecksum = ">Main Flash CheckSum  = 0x%0.8x",
        .InvalidInteger = "'%s' is not a valid integer value",
    };
    // Callers get a reference to the static table, which stays valid after the call.
    return texts;
}

}  // namespace kelvor::editions
