#pragma once

namespace kelvor::editions {

struct Rect {
    int left, top, width, height;
};

// Texts and the edition-dependent geometry of the programmer's main window and About box.
struct WindowTexts {
    const char* ApplicationTitle;
    const char* WindowCaption;
    const char* WindowHint;

    // Toolbar: caption and hint per button.
    const char* ExitCaption;
    const char* ExitHint;
    const char* LoadCaption;
    const char* LoadHint;
    const char* SaveCaption;
    const char* SaveHint;
    const char* DownloadCaption;
    const char* DownloadHint;
    const char* AutoCaption;
    const char* AutoHint;
    const char* BlankCaption;
    const char* BlankHint;
    const char* EraseCaption;
    const char* EraseHint;
    const char* ProgCaption;
    const char* ProgHint;
    const char* VerifyCaption;
    const char* VerifyHint;

    // Main menu.
    const char* MenuFile;
    const char* MenuLoadFile;
    const char* MenuSaveFile;
    const char* MenuExit;
    const char* MenuCommands;
    const char* MenuDownload;
    const char* MenuBlankCheck;
    const char* MenuEraseChip;
    const char* MenuProgramming;
    const char* MenuVerification;
    const char* MenuAutoProgram;
    const char* MenuReadChipMemory;
    const char* MenuHelp;
    const char* MenuAbout;
    const char* ClearInformation;

    // Pages and the right column.
    const char* PageChipSetting;
    const char* PageMainFlash;
    const char* InfoPanelInitial;

    // Communication group.
    const char* GroupCommunication;
    const char* SelectDevice;
    const char* PortListInitial;
    const char* FreshList;
    const char* FindDevice;
    Rect SelectDeviceRect;
    Rect PortListRect;
    Rect FreshListRect;
    Rect FindDeviceRect;

    // Status bar panels.
    const char* StatusPanels[6];

    // Hidden job texts.
    const char* ProductInitial;
    const char* VersionInitial;
    const char* DateInitial;

    // About box.
    const char* AboutCaption;
    const char* AboutProduct;
    const char* AboutFamily;
    const char* AboutVersion;
    const char* AboutOk;

    // Message box titles (the window's own choice).
    const char* BoxInformation;
    const char* BoxWarning;
    const char* BoxError;
    const char* BoxConfirm;

    // The installed desktop entry of this edition's program, without ".desktop".
    const char* DesktopFileName;
};

[[nodiscard]] const WindowTexts& windowTexts();

}  // namespace kelvor::editions
