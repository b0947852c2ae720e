/*
 * Supplies the Chinese wording for finding and opening programmers through one shared table, built
 * on the first linkTexts() call.
 */
#include "editions/LinkTexts.h"

namespace kelvor::editions {

const LinkTexts& linkTexts() {
    // Some lines stay in English, but their places still match the English table: FoundDeviceLine
    // takes a number, then a name, in both editions.
    static const LinkTexts texts{
        // The empty list keeps its English text (seven points) in this edition too.
        .PortListEmpty = "Please Connect Device.......",
        .PortListAfterHangup = "请连接设备......",
        .PortListInitial = "请选择通讯口......",
        .SelectDeviceLabel = "选择设备：",
        .FreshListButton = "刷新列表",
        .FindDeviceButton = "查找设备",
        .InfoPanelUnknown = "Device = ??????",
        .FindDeviceLine = "> 查找设备............",
        .FoundDeviceLine = "> Found Device %d: %s!",
        .NoDeviceLine = "> 设备未连接,请连接设备!",
        .OpenFailed = "Cannot open %s: %s",
        .OpenFailedNoReason = "Cannot open %s.",
        .InfoPanelSeveral = "%d 台编程器: %s",
        .PortsLeftLine = "> %d 个通道已全部占用，未查找：%s",
    };
    return texts;
}

}  // namespace kelvor::editions
