#pragma once

// Every text the operator of the upgrade tool sees. The tool has one edition: its texts are
// Chinese apart from a few English ones. Formats keep their printf-style directives; a %x in
// them renders upper-case digits (FormatUpperHex).

#include <cstddef>
#include <initializer_list>
#include <string>

#include "upgrade_tool/UpgradeResult.h"

namespace kelvor::upgrade {

inline constexpr size_t kBannerHeadLines = 6;
inline constexpr size_t kInfoFontFamilies = 5;

struct UpgradeTexts {
    // Program entry and main window.
    const char* applicationTitle;
    const char* designedCaption;
    const char* caption;
    const char* exitButton;
    const char* exitHint;
    const char* downloadButton;
    const char* downloadHint;
    const char* verifyButton;
    const char* verifyHint;
    const char* devLabelInitial;
    const char* deviceGroup;
    const char* deviceLabel;
    const char* comboInitial;
    const char* refreshButton;
    const char* findButton;
    const char* clearInfo;
    // The log's faces in order of preference: monospaced ones whose CJK characters are two
    // Latin ones wide, so that the banner's asterisks line up.
    const char* infoFontFamilies[kInfoFontFamilies];
    const char* menuFile;
    const char* menuExit;
    const char* menuExecute;
    const char* menuUpgrade;
    const char* menuVerification;
    const char* menuHelp;
    const char* menuAbout;
    const char* boxTitle;

    // Start-up banner: the head lines, the two checksum formats, the closing rule.
    const char* bannerHead[kBannerHeadLines];
    const char* bannerSum1Format;
    const char* bannerSum2Format;
    const char* bannerRule;

    // Search.
    const char* noUsbDevice;
    const char* prefixV3;
    const char* prefixV1;
    const char* deviceMismatch;
    const char* deviceNotFound;
    const char* portError;

    // Release set (the %s is the file's path).
    const char* releaseMissingFormat;
    const char* releaseDamagedFormat;
    const char* releaseUnsignedFormat;
    // The set in use: path, kind, version.
    const char* releaseInUseFormat;
    const char* releaseKindProduction;
    const char* releaseKindDemo;
    const char* demoOnRealDeviceFormat;  // the %s is the file's path

    // Before and after an upgrade.
    const char* rollbackQuestionFormat;  // the device's version, then the set's
    const char* rollbackDeclined;
    const char* upgradeVerifying;
    const char* firmwareIncomplete;
    const char* needsUpgradeFormat;  // the %s is the serial number
    const char* closeRunQuestion;
    const char* runStopped;

    // Progress dialog.
    const char* programCaption;
    const char* programLabel;
    const char* verifyCaption;
    const char* verifyLabel;
    const char* okButton;

    // About box.
    const char* aboutCaption;
    const char* aboutTitle;
    const char* aboutVersion;
    const char* aboutDate;
};

[[nodiscard]] const UpgradeTexts& upgradeTexts();

// The text ShowResult gives a result code ("操作失败！" for codes without a text of their own).
[[nodiscard]] const char* ResultText(UpgradeResult code);

// Formats one unsigned value into a format holding one %x directive (with flags, width or
// precision) with upper-case hexadecimal digits.
[[nodiscard]] std::string FormatUpperHex(const char* format, unsigned value);

// Formats one text into a format holding one %s directive.
[[nodiscard]] std::string FormatText(const char* format, const std::string& value);
// Formats texts into the %s directives of format, in order.
[[nodiscard]] std::string FormatTexts(const char* format,
                                      std::initializer_list<std::string> values);

}  // namespace kelvor::upgrade
