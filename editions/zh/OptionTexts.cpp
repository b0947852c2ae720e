/*
 * Supplies the Chinese captions and hints of the chip and program settings, with the control
 * positions and the start-up setting that go with them. The table is built on the first
 * optionTexts() call, and later calls return the same object.
 */
#include "editions/OptionTexts.h"

namespace kelvor::editions {

const OptionTexts& optionTexts() {
    // Where a caption's width changes, its neighbour moves with it. ChipNameRect starts at 135
    // instead of 112 but is narrower, so the right edge stays put: 135 + 178 = 313, as 112 + 201 =
    // 313 in English. PowerOnSpinRect does the same at 201. The quantity pair moves right by 8 and
    // keeps its gap of 7, from 103 + 113 = 216 to 223. Change such a pair together, or the
    // controls may overlap.
    static const OptionTexts texts{
        .GroupChipSetting = "芯片设置",
        .SelectChipType = "请选择MCU的型号：",
        .ChipNameInitial = "请选择目标MCU的型号...",
        .DevButtonCaption = "...",
        .DevButtonHint = "Select Chip Type",
        .FlashSize = "Flash 容量：",
        .InterfaceGroup = " 编程接口 ",
        .InterfaceItems = {"C2", "JTAG/SWD"},
        .VoltageGroup = " 接口电平 ",
        .VoltageItems = {"3.3V", "5.0V"},
        .SecurityLockByte = "Security Lock Byte:",
        .ReadLockBits = "Read Lock Bits:",
        .WriteEraseLockBits = "Write/Erase Lock Bits:",
        .LockNote = "注：双击鼠标更改设置！",
        .LockCellHint = "Double Click to change the setting.",
        .LockHighBit = "b7",
        .LockLowBit = "b0",
        .WriteSecurityLock = "校验成功后写入Security Lock Byte!",
        .LockSiM3 = "Lock Chip to prevent Read/Write",
        // Moved and resized to fit the Chinese captions.
        .ChipNameRect = {135, 24, 178, 24},
        .FlashSizeRect = {8, 52, 64, 13},

        .GroupProgramSetting = "烧写功能配置",
        .InitialSerial = "序列号初值：",
        .SerialGain = "序列号增量：",
        .SerialAddress = "序列号地址：",
        .SerialAddressHint = "For SI4010, Hi-Order word define the File No.",
        .EnableSerial = "添加序列号功能",
        .EnableSerialHint = "序列号只存储于Flash区域！",
        .OnlineSerial = "允许联机序列号",
        .BigEndian = "大端模式存储",
        .ShowDecimal = "序列号十进制显示",
        .QuantityLimited = "最大烧写数量：",
        .QuantityControl = "限制烧写总数",
        .PowerOnTime = "上电时间(ms)： ",
        .ShutPowerOut = "编程完成后关闭电源输出",
        .AutoDetection = "自动芯片检测",
        .InStableTime = "稳定时间(ms)： ",
        .OffStableTime = "拿开时间(ms)：  ",
        .PioCheck = "使用PIO2/PIO3进行状态检查",
        // Ticked at start while SNEdit keeps its hexadecimal text until the box is clicked.
        .ShowDecimalAtStart = true,
        .PowerOnTimeRect = {8, 154, 82, 13},
        .PowerOnSpinRect = {106, 147, 95, 22},
        .QuantityControlRect = {223, 111, 113, 17},
        .QuantitySpinRect = {103, 110, 113, 22},
        .InStableLabelRect = {8, 214, 82, 13},
        .InStableSpinRect = {98, 210, 72, 22},
        .OffStableLabelRect = {192, 214, 85, 13},

        .SerialDecimalFormat = "%u",
        .SerialHexFormat = "0x%0.8x",

        .SerialOutOfSpace = ">序列号地址设置超出芯片地址空间！",
        .SerialChecksum = ">主 Flash CheckSum  = 0x%0.8x",
        .InvalidInteger = "'%s' is not a valid integer value",
    };
    // Handing out the static by reference gives every caller the same captions and positions.
    return texts;
}

}  // namespace kelvor::editions
