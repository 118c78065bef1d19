// Which devices the evdev source reads, from the capability bitmaps real devices list in sysfs,
// and what it says when none of the keyboards can be read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/evdev/device_kinds.hpp"
#include "platform/evdev/devices.hpp"

namespace mewlin::platform::evdev {
namespace {

TEST(EvdevDevices, KeyboardsAndPointersAreTheDevicesThatTypeOrPoint) {
    const struct {
        const char* what;
        const char* ev;
        const char* key;
        const char* rel;
        const char* abs;
        bool keyboard;
        bool pointer;
    } devices[] = {
        {"laptop keyboard", "120013", "402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe",
         "0", "0", true, false},
        {"number pad", "120013", "5000fffa0 8000001000c000", "0", "0", true, false},
        {"USB mouse", "17", "70000 0 0 0 0", "903", "0", false, true},
        {"clickpad", "b", "e520 10000 0 0 0 0", "0", "660800011000003", false, true},
        {"touch screen", "b", "400 0 0 0 0 0", "0", "660800000000003", false, true},
        {"power button", "3", "10000000000000 0", "0", "0", false, false},
        {"video bus", "3", "3e000b00000000 0 0 0", "0", "0", false, false},
        {"game pad", "20000b", "7cdb000000000000 0 0 0 0", "0", "3003f", false, false},
        {"lid switch", "21", "0", "0", "0", false, false},
        // Keys listed, but the device does not report key events.
        {"keys without EV_KEY", "1", "402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe",
         "0", "0", false, false},
    };
    for (const auto& d : devices) {
        SCOPED_TRACE(d.what);
        auto caps = caps_from_sysfs(d.ev, d.key, d.rel, d.abs);
        ASSERT_TRUE(caps.has_value());
        const DeviceKinds kinds = classify(*caps);
        EXPECT_EQ(kinds.keyboard, d.keyboard);
        EXPECT_EQ(kinds.pointer, d.pointer);
    }
}

TEST(EvdevDevices, BitmapTextIsWordsOfALongMostSignificantFirst) {
    auto bits = parse_bitmap<KEY_CNT>("10000 0 2\n");
    ASSERT_TRUE(bits.has_value());
    EXPECT_EQ(bits->count(), 2u);
    EXPECT_TRUE(bits->test(1));
    EXPECT_TRUE(bits->test(2 * 64 + 16));
    for (const char* bad : {"", " ", "12g4", "1 x", "10000000000000000"})
        EXPECT_FALSE(parse_bitmap<KEY_CNT>(bad).has_value()) << bad;
    // Bits past the kernel's count of the kind are not kept.
    EXPECT_TRUE(parse_bitmap<EV_CNT>("ffffffffffffffff")->all());
}

FoundDevice keyboard(std::string node) {
    return {std::move(node), {true, false}};
}
FoundDevice mouse(std::string node) {
    return {std::move(node), {false, true}};
}

// Opens a pipe for the names in `readable`; every other name fails with `error`.
struct FakeOpen {
    std::vector<std::string> readable;
    int error = EACCES;
    std::vector<std::string> asked;
    Opened operator()(const std::string& node) {
        asked.push_back(node);
        for (const std::string& r : readable) {
            if (r != node) continue;
            int fds[2];
            if (::pipe(fds) != 0) break;
            ::close(fds[1]);
            return Opened{UniqueFd(fds[0]), 0};
        }
        return Opened{UniqueFd(), error};
    }
};

TEST(EvdevDevices, WhyNoKeyboardCanBeReadIsToldApart) {
    const struct {
        const char* what;
        std::vector<FoundDevice> found;
        std::vector<std::string> readable;
        int error;
        Missing missing;
        std::size_t open;
    } cases[] = {
        {"a readable keyboard", {keyboard("k"), mouse("m")}, {"k"}, EACCES, Missing::nothing, 1},
        {"one keyboard of two readable",
         {keyboard("k1"), keyboard("k2")},
         {"k2"},
         EACCES,
         Missing::nothing,
         1},
        {"no devices at all", {}, {}, EACCES, Missing::no_keyboard, 0},
        {"only a mouse, readable", {mouse("m")}, {"m"}, EACCES, Missing::no_keyboard, 1},
        {"keyboards refused", {keyboard("k"), mouse("m")}, {}, EACCES, Missing::no_access, 0},
        {"keyboard not permitted", {keyboard("k")}, {}, EPERM, Missing::no_access, 0},
        {"keyboard gone meanwhile", {keyboard("k")}, {}, ENOENT, Missing::no_keyboard, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeyState keys({});
        FakeOpen open{c.readable, c.error, {}};
        const DeviceChoice choice =
            open_devices(c.found, keys, [&open](const std::string& n) { return open(n); });
        EXPECT_EQ(choice.missing, c.missing);
        EXPECT_EQ(keys.fds().size(), c.open);
        EXPECT_EQ(open.asked.size(), c.found.size()) << "every found device is tried";
    }
}

}  // namespace
}  // namespace mewlin::platform::evdev
