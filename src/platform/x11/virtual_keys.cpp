#include "platform/x11/virtual_keys.hpp"

#include <X11/XF86keysym.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <unordered_map>
#include <vector>

namespace mewlin::platform::x11 {
namespace {

struct KeyEntry {
    std::vector<KeySymValue> keysyms;
    std::vector<KeySymValue> fallback;
    std::string_view position;
};

struct KeyTable {
    std::array<KeyEntry, 256> keys;
    std::unordered_map<KeySymValue, int> vk_of;
    std::unordered_map<std::string_view, int> vk_at;
};

KeyTable build_table() {
    KeyTable t;
    auto set = [&t](int vk, std::initializer_list<KeySymValue> syms, std::string_view pos = {}) {
        t.keys[vk].keysyms.assign(syms);
        t.keys[vk].position = pos;
        for (const KeySymValue s : syms) t.vk_of.emplace(s, vk);
        if (!pos.empty()) t.vk_at.emplace(pos, vk);
    };

    set(8, {XK_BackSpace});
    set(9, {XK_Tab, XK_ISO_Left_Tab});
    set(12, {XK_Clear});
    set(13, {XK_Return, XK_KP_Enter});
    set(19, {XK_Pause, XK_Break});
    set(20, {XK_Caps_Lock});
    set(21, {XK_Hangul, XK_Kana_Lock});
    set(25, {XK_Hangul_Hanja, XK_Kanji});
    set(27, {XK_Escape});
    set(28, {XK_Henkan_Mode});
    set(29, {XK_Muhenkan});
    set(32, {XK_space});
    set(33, {XK_Prior});
    set(34, {XK_Next});
    set(35, {XK_End});
    set(36, {XK_Home});
    set(37, {XK_Left});
    set(38, {XK_Up});
    set(39, {XK_Right});
    set(40, {XK_Down});
    set(41, {XK_Select});
    set(43, {XK_Execute});
    set(44, {XK_Print, XK_Sys_Req});
    set(45, {XK_Insert});
    set(46, {XK_Delete});
    set(47, {XK_Help});

    static constexpr std::array<std::string_view, 10> kDigitPos = {
        "AE10", "AE01", "AE02", "AE03", "AE04", "AE05", "AE06", "AE07", "AE08", "AE09"};
    for (int d = 0; d < 10; ++d) set(48 + d, {static_cast<KeySymValue>(XK_0 + d)}, kDigitPos[d]);

    static constexpr std::array<std::string_view, 26> kLetterPos = {
        "AC01", "AB05", "AB03", "AC03", "AD03", "AC04", "AC05", "AC06", "AD08",
        "AC07", "AC08", "AC09", "AB07", "AB06", "AD09", "AD10", "AD01", "AD04",
        "AC02", "AD05", "AD07", "AB04", "AD02", "AB02", "AD06", "AB01"};
    for (int i = 0; i < 26; ++i) set(65 + i, {static_cast<KeySymValue>(XK_a + i)}, kLetterPos[i]);

    set(91, {XK_Super_L});
    set(92, {XK_Super_R});
    set(93, {XK_Menu});
    set(95, {XF86XK_Sleep});

    // Keypad digits with the keysyms the same keys type while Num Lock is off.
    static constexpr std::array<KeySymValue, 10> kKeypadNav = {
        XK_KP_Insert, XK_KP_End,   XK_KP_Down, XK_KP_Next, XK_KP_Left,
        XK_KP_Begin,  XK_KP_Right, XK_KP_Home, XK_KP_Up,   XK_KP_Prior};
    for (int d = 0; d < 10; ++d) {
        set(96 + d, {static_cast<KeySymValue>(XK_KP_0 + d), kKeypadNav[d]});
    }
    set(106, {XK_KP_Multiply});
    set(107, {XK_KP_Add});
    set(108, {XK_KP_Separator});
    set(109, {XK_KP_Subtract});
    set(110, {XK_KP_Decimal, XK_KP_Delete});
    set(111, {XK_KP_Divide});
    for (int f = 0; f < 24; ++f) set(112 + f, {static_cast<KeySymValue>(XK_F1 + f)});
    set(144, {XK_Num_Lock});
    set(145, {XK_Scroll_Lock});

    set(kVkLeftShift, {XK_Shift_L});
    set(kVkRightShift, {XK_Shift_R});
    set(kVkLeftControl, {XK_Control_L});
    set(kVkRightControl, {XK_Control_R});
    set(kVkLeftMenu, {XK_Alt_L, XK_Meta_L});
    set(kVkRightMenu, {XK_Alt_R, XK_Meta_R});
    t.keys[kVkRightMenu].fallback = {XK_ISO_Level3_Shift, XK_Mode_switch};

    set(166, {XF86XK_Back});
    set(167, {XF86XK_Forward});
    set(168, {XF86XK_Refresh});
    set(169, {XF86XK_Stop});
    set(170, {XF86XK_Search});
    set(171, {XF86XK_Favorites});
    set(172, {XF86XK_HomePage});
    set(173, {XF86XK_AudioMute});
    set(174, {XF86XK_AudioLowerVolume});
    set(175, {XF86XK_AudioRaiseVolume});
    set(176, {XF86XK_AudioNext});
    set(177, {XF86XK_AudioPrev});
    set(178, {XF86XK_AudioStop});
    set(179, {XF86XK_AudioPlay, XF86XK_AudioPause});
    set(180, {XF86XK_Mail});
    set(181, {XF86XK_AudioMedia});
    set(182, {XF86XK_MyComputer});
    set(183, {XF86XK_Calculator});

    set(186, {XK_semicolon}, "AC10");
    set(187, {XK_equal}, "AE12");
    set(188, {XK_comma}, "AB08");
    set(189, {XK_minus}, "AE11");
    set(190, {XK_period}, "AB09");
    set(191, {XK_slash}, "AB10");
    set(192, {XK_grave}, "TLDE");
    set(219, {XK_bracketleft}, "AD11");
    set(220, {XK_backslash}, "BKSL");
    set(221, {XK_bracketright}, "AD12");
    set(222, {XK_apostrophe}, "AC11");
    set(226, {XK_less}, "LSGT");
    return t;
}

const KeyTable& table() {
    static const KeyTable t = build_table();
    return t;
}

KeySymValue lower(KeySymValue sym) {
    KeySym low = 0;
    KeySym up = 0;
    XConvertCase(sym, &low, &up);
    return low;
}

}  // namespace

std::span<const KeySymValue> keysyms_for_vk(int vk) {
    if (vk < 0 || vk > 255) return {};
    return table().keys[vk].keysyms;
}

std::span<const KeySymValue> fallback_keysyms_for_vk(int vk) {
    if (vk < 0 || vk > 255) return {};
    return table().keys[vk].fallback;
}

int vk_for_keysym(KeySymValue keysym) {
    const auto& vk_of = table().vk_of;
    const auto it = vk_of.find(keysym);
    return it == vk_of.end() ? 0 : it->second;
}

std::string_view position_for_vk(int vk) {
    if (vk < 0 || vk > 255) return {};
    return table().keys[vk].position;
}

int vk_for_position(std::string_view name) {
    const auto& vk_at = table().vk_at;
    const auto it = vk_at.find(name);
    return it == vk_at.end() ? 0 : it->second;
}

KeycodeMap build_keycode_map(std::span<const KeyLevels> keys) {
    KeycodeMap map;
    std::array<bool, 256> claimed{};
    const auto claim = [&](int vk, std::uint8_t kc) {
        map[vk].push_back(kc);
        claimed[kc] = true;
    };
    for (const KeyLevels& k : keys) {
        if (const int vk = vk_for_keysym(lower(k.plain)); vk != 0) claim(vk, k.keycode);
    }
    std::array<bool, 256> plain_found{};
    for (int vk = 0; vk < 256; ++vk) plain_found[vk] = !map[vk].empty();
    for (const KeyLevels& k : keys) {
        if (claimed[k.keycode] || k.shifted == 0) continue;
        const int vk = vk_for_keysym(lower(k.shifted));
        if (vk != 0 && !plain_found[vk]) claim(vk, k.keycode);
    }
    for (int vk = 0; vk < 256; ++vk) {
        const auto fallback = fallback_keysyms_for_vk(vk);
        if (!map[vk].empty() || fallback.empty()) continue;
        for (const KeyLevels& k : keys) {
            if (!claimed[k.keycode] && std::ranges::find(fallback, k.plain) != fallback.end()) {
                claim(vk, k.keycode);
            }
        }
    }
    for (const KeyLevels& k : keys) {
        if (claimed[k.keycode]) continue;
        if (const int vk = vk_for_position(k.name); vk != 0) claim(vk, k.keycode);
    }
    return map;
}

}  // namespace mewlin::platform::x11
