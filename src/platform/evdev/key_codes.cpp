#include "platform/evdev/key_codes.hpp"

#include <linux/input.h>

#include <array>

namespace mewlin::platform::evdev {
namespace {

constexpr CodeVk kTable[] = {
    {KEY_ESC, 27},       {KEY_1, 49},           {KEY_2, 50},           {KEY_3, 51},
    {KEY_4, 52},         {KEY_5, 53},           {KEY_6, 54},           {KEY_7, 55},
    {KEY_8, 56},         {KEY_9, 57},           {KEY_0, 48},           {KEY_MINUS, 189},
    {KEY_EQUAL, 187},    {KEY_BACKSPACE, 8},    {KEY_TAB, 9},          {KEY_Q, 'Q'},
    {KEY_W, 'W'},        {KEY_E, 'E'},          {KEY_R, 'R'},          {KEY_T, 'T'},
    {KEY_Y, 'Y'},        {KEY_U, 'U'},          {KEY_I, 'I'},          {KEY_O, 'O'},
    {KEY_P, 'P'},        {KEY_LEFTBRACE, 219},  {KEY_RIGHTBRACE, 221}, {KEY_ENTER, 13},
    {KEY_LEFTCTRL, 162}, {KEY_A, 'A'},          {KEY_S, 'S'},          {KEY_D, 'D'},
    {KEY_F, 'F'},        {KEY_G, 'G'},          {KEY_H, 'H'},          {KEY_J, 'J'},
    {KEY_K, 'K'},        {KEY_L, 'L'},          {KEY_SEMICOLON, 186},  {KEY_APOSTROPHE, 222},
    {KEY_GRAVE, 192},    {KEY_LEFTSHIFT, 160},  {KEY_BACKSLASH, 220},  {KEY_Z, 'Z'},
    {KEY_X, 'X'},        {KEY_C, 'C'},          {KEY_V, 'V'},          {KEY_B, 'B'},
    {KEY_N, 'N'},        {KEY_M, 'M'},          {KEY_COMMA, 188},      {KEY_DOT, 190},
    {KEY_SLASH, 191},    {KEY_RIGHTSHIFT, 161}, {KEY_KPASTERISK, 106}, {KEY_LEFTALT, 164},
    {KEY_SPACE, 32},     {KEY_CAPSLOCK, 20},    {KEY_F1, 112},         {KEY_F2, 113},
    {KEY_F3, 114},       {KEY_F4, 115},         {KEY_F5, 116},         {KEY_F6, 117},
    {KEY_F7, 118},       {KEY_F8, 119},         {KEY_F9, 120},         {KEY_F10, 121},
    {KEY_NUMLOCK, 144},  {KEY_SCROLLLOCK, 145}, {KEY_KP7, 103},        {KEY_KP8, 104},
    {KEY_KP9, 105},      {KEY_KPMINUS, 109},    {KEY_KP4, 100},        {KEY_KP5, 101},
    {KEY_KP6, 102},      {KEY_KPPLUS, 107},     {KEY_KP1, 97},         {KEY_KP2, 98},
    {KEY_KP3, 99},       {KEY_KP0, 96},         {KEY_KPDOT, 110},      {KEY_102ND, 226},
    {KEY_F11, 122},      {KEY_F12, 123},        {KEY_KPENTER, 13},     {KEY_RIGHTCTRL, 163},
    {KEY_KPSLASH, 111},  {KEY_SYSRQ, 44},       {KEY_RIGHTALT, 165},   {KEY_HOME, 36},
    {KEY_UP, 38},        {KEY_PAGEUP, 33},      {KEY_LEFT, 37},        {KEY_RIGHT, 39},
    {KEY_END, 35},       {KEY_DOWN, 40},        {KEY_PAGEDOWN, 34},    {KEY_INSERT, 45},
    {KEY_DELETE, 46},    {KEY_MUTE, 173},       {KEY_VOLUMEDOWN, 174}, {KEY_VOLUMEUP, 175},
    {KEY_PAUSE, 19},     {KEY_LEFTMETA, 91},    {KEY_RIGHTMETA, 92},   {KEY_COMPOSE, 93},
};

// The table turned round: at most two US keys press one virtual key (Enter and the keypad's).
struct ByVk {
    std::array<std::array<int, 2>, 256> codes{};
    std::array<std::size_t, 256> count{};
};

constexpr ByVk by_vk() {
    ByVk t;
    for (const CodeVk& e : kTable) t.codes[e.vk][t.count[e.vk]++] = e.code;
    return t;
}
constexpr ByVk kByVk = by_vk();

}  // namespace

std::vector<int> evdev_codes(std::span<const std::uint8_t> x_keycodes) {
    std::vector<int> codes;
    for (const std::uint8_t kc : x_keycodes)
        if (kc >= kXKeycodeOffset) codes.push_back(kc - kXKeycodeOffset);
    return codes;
}

std::span<const int> fallback_codes_for(int vk) {
    if (vk < 0 || vk > 255) return {};
    return std::span<const int>(kByVk.codes[vk].data(), kByVk.count[vk]);
}

std::span<const CodeVk> fallback_table() {
    return kTable;
}

}  // namespace mewlin::platform::evdev
