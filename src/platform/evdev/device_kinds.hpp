// Which input devices the evdev source reads, judged from what a device can report. Pure, so
// that it can be checked against the capabilities of real devices.
#pragma once

#include <linux/input.h>

#include <bitset>
#include <optional>
#include <string_view>

namespace mewlin::platform::evdev {

struct DeviceCaps {
    std::bitset<EV_CNT> ev;
    std::bitset<KEY_CNT> key;
    std::bitset<REL_CNT> rel;
    std::bitset<ABS_CNT> abs;
};

struct DeviceKinds {
    bool keyboard = false;  // types: letters, space and enter, or a separate number pad
    bool pointer = false;   // moves a pointer and has a button or a touch surface
    bool wanted() const { return keyboard || pointer; }
};

DeviceKinds classify(const DeviceCaps& caps);

// A capability bitmap as the kernel writes it in sysfs (capabilities/key and the like):
// hexadecimal words of the machine's long, most significant first, separated by spaces.
// Empty for text that is not such a bitmap.
template <std::size_t N>
std::optional<std::bitset<N>> parse_bitmap(std::string_view text);

// The four bitmaps of a device from their sysfs texts; empty when one cannot be read.
std::optional<DeviceCaps> caps_from_sysfs(std::string_view ev, std::string_view key,
                                          std::string_view rel, std::string_view abs);

}  // namespace mewlin::platform::evdev
