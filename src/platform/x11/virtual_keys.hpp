// The desktop's virtual-key codes as X keysyms. Keys are found by what they type on the current
// layout, the way the desktop's own virtual keys follow the layout; a key that types nothing a
// virtual key knows (letters on a Cyrillic layout, ä, ß, ù) is the US key at its position.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace mewlin::platform::x11 {

// An X KeySym (an XID: unsigned long in Xlib).
using KeySymValue = unsigned long;

inline constexpr int kVkShift = 16;
inline constexpr int kVkControl = 17;
inline constexpr int kVkMenu = 18;
inline constexpr int kVkLeftShift = 160;
inline constexpr int kVkRightShift = 161;
inline constexpr int kVkLeftControl = 162;
inline constexpr int kVkRightControl = 163;
inline constexpr int kVkLeftMenu = 164;
inline constexpr int kVkRightMenu = 165;

// Keysyms whose keys press vk, lower case for letters; empty for unmapped codes and for the
// generic Shift, Ctrl and Alt, which are down when either side is.
std::span<const KeySymValue> keysyms_for_vk(int vk);

// Keysyms that stand in for vk only when none of keysyms_for_vk is on the keyboard: AltGr
// (ISO_Level3_Shift, Mode_switch) for the right Alt.
std::span<const KeySymValue> fallback_keysyms_for_vk(int vk);

// The virtual key a keysym belongs to (the inverse of keysyms_for_vk), 0 when none.
int vk_for_keysym(KeySymValue keysym);

// The XKB name of the key's place on a US keyboard ("AC01" for A), empty for keys whose
// keysyms do not depend on the layout.
std::string_view position_for_vk(int vk);

// The virtual key of the US key at an XKB place (the inverse of position_for_vk), 0 when none.
int vk_for_position(std::string_view name);

// One key of the current layout: its keycode, its XKB place name and what its first two levels
// (plain and shifted) of the active group type; 0 = nothing.
struct KeyLevels {
    std::uint8_t keycode = 0;
    std::string_view name;
    KeySymValue plain = 0;
    KeySymValue shifted = 0;
};

using KeycodeMap = std::array<std::vector<std::uint8_t>, 256>;

// The keycodes that press each virtual key. A key belongs to the virtual key its plain level
// types; then a key whose shifted level types what no plain level does (digits on AZERTY);
// then the fallbacks (AltGr for the right Alt); every key left takes the virtual key of the US
// key at its place (ä, ß, ù, the ISO key), so every key that goes down reaches the pages. The
// levels behind AltGr claim nothing: ß, which types \ there, is not the backslash key.
KeycodeMap build_keycode_map(std::span<const KeyLevels> keys);

}  // namespace mewlin::platform::x11
