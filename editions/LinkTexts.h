#pragma once

namespace kelvor::editions {

// Texts of the programmer link: port list, device search and identification.
struct LinkTexts {
    const char* PortListEmpty;        // list text when no programmer port was found
    const char* PortListAfterHangup;  // list text when a hang-up removed the last entry
    const char* PortListInitial;      // list text before the first listing
    const char* SelectDeviceLabel;
    const char* FreshListButton;
    const char* FindDeviceButton;
    const char* InfoPanelUnknown;  // identity panel before a programmer answered
    const char* FindDeviceLine;
    const char* FoundDeviceLine;  // printf format: %d = the channel, %s = the identity text
    const char* NoDeviceLine;
    const char* OpenFailed;          // printf format: port name, then the port's own message
    const char* OpenFailedNoReason;  // printf format: port name; when the port gave no message
    // InfoPanel when several programmers answered: %d = how many, %s = channel 1's identity
    const char* InfoPanelSeveral;
    // Find Device found more ports than free channels: printf format: %d = the channels,
    // %s = the ports not tried, separated by ", "
    const char* PortsLeftLine;
};

[[nodiscard]] const LinkTexts& linkTexts();

}  // namespace kelvor::editions
