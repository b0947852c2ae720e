#pragma once

#include <cstdint>

namespace kelvor::link {

// The two scrambling constants of the settings block. They are an agreement with the
// programmer's firmware: the application and the simulated programmer both take them here.
inline constexpr uint8_t kSettingsMaskConstantA = 0x5C;
inline constexpr uint8_t kSettingsMaskConstantB = 0x3A;

// Mask A follows the request's parameter; both masks have bit 7 set.
[[nodiscard]] constexpr uint8_t SettingsMaskA(uint16_t parameter) {
    return static_cast<uint8_t>(((parameter & 0xFFu) ^ kSettingsMaskConstantA) | 0x80u);
}
[[nodiscard]] constexpr uint8_t SettingsMaskB() {
    return static_cast<uint8_t>(kSettingsMaskConstantB | 0x80u);
}

}  // namespace kelvor::link
