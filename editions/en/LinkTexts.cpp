/*
 * Supplies the English wording for finding and opening programmers, as one table built on the
 * first linkTexts() call and shared afterwards.
 */
#include "editions/LinkTexts.h"

namespace kelvor::editions {

const LinkTexts& linkTexts() {
    // The empty list and the list after a hang-up differ by a single point, seven against six, so
    // they are separate entries and not duplicates.
    static const LinkTexts texts{
        .PortListEmpty = "Please Connect Device.......",
        .PortListAfterHangup = "Please Connect Device......",
        .PortListInitial = "Select COM Port.....",
        .SelectDeviceLabel = "Select Device: ",
        .FreshListButton = "Fresh List",
        .FindDeviceButton = "Find Device",
        .InfoPanelUnknown = "Device = ??????",
        .FindDeviceLine = "> Find Device............",
        .FoundDeviceLine = "> Found Device %d: %s!",
        .NoDeviceLine = "> No device, Please connecting..!",
        .OpenFailed = "Cannot open %s: %s",
        .OpenFailedNoReason = "Cannot open %s.",
        .InfoPanelSeveral = "%d programmers: %s",
        .PortsLeftLine = "> All %d channels are taken, not searched: %s",
    };
    return texts;
}

}  // namespace kelvor::editions
