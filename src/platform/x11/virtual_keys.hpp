// The desktop's virtual-key codes as X keysyms. Keys are found by what they type on the current
// layout, the way the desktop's own virtual keys follow the layout; where the layout has none
// of a key's keysyms (letters on a Cyrillic layout), by the key's position on a US keyboard.
#pragma once

#include <span>
#include <string_view>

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

}  // namespace mewlin::platform::x11
