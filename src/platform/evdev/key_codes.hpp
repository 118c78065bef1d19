// Evdev key codes and the desktop's virtual-key codes. With XKB's evdev rules an X keycode is
// the evdev code + 8, so the X server's layout says which evdev keys press a virtual key; the
// fixed table here is for when no layout can be read and gives the US keys.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace mewlin::platform::evdev {

inline constexpr int kXKeycodeOffset = 8;

// The evdev codes of X keycodes (those below the offset have none).
std::vector<int> evdev_codes(std::span<const std::uint8_t> x_keycodes);

// The evdev codes of the US keys that press vk; empty for codes the table does not know.
std::span<const int> fallback_codes_for(int vk);

// Every (evdev code, virtual key) pair of the fixed table.
struct CodeVk {
    int code;
    int vk;
};
std::span<const CodeVk> fallback_table();

}  // namespace mewlin::platform::evdev
