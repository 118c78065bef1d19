// The evdev source as the poller sees it: evdev keys named by the X server's layout, buttons,
// the pointer from the server, hot-plugging, waiting for input; and the fixed table for when no
// layout can be read, against the US layout the server compiles.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/evdev/evdev_input_source.hpp"
#include "platform/evdev/key_codes.hpp"
#include "platform/x11/virtual_keys.hpp"
#include "platform/x11/x11_display.hpp"
#include "platform/x11/x11_input_source.hpp"
#include "platform/x11/xlib.hpp"

namespace mewlin::platform::evdev {
namespace {

// The server's side with a layout set by the test.
struct FakeX final : XServerSide {
    std::array<std::vector<std::uint8_t>, 256> keycodes;
    std::map<int, bool> x_down;  // what the server sees itself
    std::optional<Point> at = Point{10, 20};
    int cycles = 0;
    void begin_cycle() override { ++cycles; }
    bool key_down(int vk) override { return x_down[vk]; }
    std::optional<Point> cursor() override { return at; }
    std::span<const std::uint8_t> keycodes_for(int vk) const override { return keycodes.at(vk); }
    int connection_fd() const override { return -1; }
};

struct Pipe {
    UniqueFd r, w;
    Pipe() {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
        r = UniqueFd(fds[0]);
        w = UniqueFd(fds[1]);
    }
    void send(int code, int value) {
        const std::array<input_event, 2> events{
            input_event{{}, EV_KEY, static_cast<__u16>(code), value},
            input_event{{}, EV_SYN, SYN_REPORT, 0}};
        ASSERT_EQ(::write(w.get(), events.data(), sizeof events),
                  static_cast<ssize_t>(sizeof events));
    }
};

class EvdevSource : public ::testing::Test {
  protected:
    void SetUp() override {
        auto fake = std::make_unique<FakeX>();
        x = fake.get();
        // A German layout: the key the US layout has Y on types Z, and the other way round.
        x->keycodes['Z'] = {KEY_Y + kXKeycodeOffset};
        x->keycodes['Y'] = {KEY_Z + kXKeycodeOffset};
        x->keycodes[13] = {KEY_ENTER + kXKeycodeOffset, KEY_KPENTER + kXKeycodeOffset};
        x->keycodes[x11::kVkLeftShift] = {KEY_LEFTSHIFT + kXKeycodeOffset};
        x->keycodes[x11::kVkRightShift] = {KEY_RIGHTSHIFT + kXKeycodeOffset};
        KeyState keys({});
        keys.add("kbd", std::move(kbd.r), true);
        source = std::make_unique<EvdevInputSource>(std::move(fake), std::move(keys), nullptr);
    }
    FakeX* x = nullptr;
    Pipe kbd;
    std::unique_ptr<EvdevInputSource> source;
};

TEST_F(EvdevSource, TheLitKeyIsTheOneTheLayoutPutsThere) {
    kbd.send(KEY_Y, 1);
    source->begin_cycle();
    EXPECT_EQ(x->cycles, 1) << "the server's side was not sampled";
    EXPECT_TRUE(source->key_down('Z'));
    EXPECT_FALSE(source->key_down('Y'));

    kbd.send(KEY_Y, 0);
    kbd.send(KEY_KPENTER, 1);
    kbd.send(KEY_RIGHTSHIFT, 1);
    source->begin_cycle();
    EXPECT_FALSE(source->key_down('Z'));
    EXPECT_TRUE(source->key_down(13)) << "either Enter presses it";
    EXPECT_TRUE(source->key_down(x11::kVkRightShift));
    EXPECT_FALSE(source->key_down(x11::kVkLeftShift));
    EXPECT_TRUE(source->key_down(x11::kVkShift)) << "the generic Shift is either side";
    EXPECT_FALSE(source->key_down(x11::kVkControl));
    EXPECT_FALSE(source->key_down(300));
}

TEST_F(EvdevSource, EveryPressOfTheKeyboardsIsAStrokeAndTheKeysAreTheDevicesAlone) {
    using Strokes = std::vector<KeyStroke>;
    const auto strokes = [&] {
        source->begin_cycle();
        return Strokes(source->key_strokes().begin(), source->key_strokes().end());
    };
    EXPECT_TRUE(strokes().empty());
    ASSERT_TRUE(source->hears_key_strokes());
    kbd.send(KEY_Y, 1);
    kbd.send(KEY_Y, 0);
    kbd.send(KEY_Y, 1);
    kbd.send(KEY_Y, 0);
    EXPECT_EQ(strokes(), (Strokes{{'Z', true}, {'Z', false}, {'Z', true}, {'Z', false}}));
    EXPECT_FALSE(source->key_down('Z')) << "a tap is its strokes, not a held key";
    // Either Enter holds the one virtual key: it goes up when the last of them does.
    kbd.send(KEY_ENTER, 1);
    kbd.send(KEY_KPENTER, 1);
    kbd.send(KEY_ENTER, 0);
    EXPECT_EQ(strokes(), (Strokes{{13, true}}));
    EXPECT_TRUE(source->key_down(13));
    kbd.send(KEY_KPENTER, 0);
    EXPECT_EQ(strokes(), (Strokes{{13, false}}));
    // What the server also sees of a key counts it once only: from the devices.
    x->x_down['Y'] = true;
    EXPECT_TRUE(strokes().empty());
    EXPECT_FALSE(source->key_down('Y'));
    EXPECT_FALSE(source->can_take_keys()) << "keys read from the devices reach the focused program";
}

TEST_F(EvdevSource, ButtonsComeFromTheDevicesOrTheServerAndThePointerFromTheServer) {
    kbd.send(BTN_RIGHT, 1);
    source->begin_cycle();
    EXPECT_TRUE(source->key_down(kVkRightButton));
    EXPECT_FALSE(source->key_down(kVkLeftButton));
    // A touchpad's tap is a click only where the compositor makes it one: over an X window the
    // server tells.
    x->x_down[kVkLeftButton] = true;
    EXPECT_TRUE(source->key_down(kVkLeftButton));
    EXPECT_EQ(source->cursor(), (Point{10, 20}));
    x->at.reset();
    EXPECT_FALSE(source->cursor().has_value());
}

TEST_F(EvdevSource, WithoutALayoutTheUsKeysAreUsed) {
    for (auto& codes : x->keycodes) codes.clear();
    kbd.send(KEY_Y, 1);
    source->begin_cycle();
    EXPECT_TRUE(source->key_down('Y'));
    EXPECT_FALSE(source->key_down('Z'));
}

// Devices that come and go, as udev would announce them.
struct FakeWatch final : DeviceWatch {
    std::vector<DeviceChange> pending;
    int fd() const override { return -1; }
    std::vector<DeviceChange> changes() override { return std::exchange(pending, {}); }
};

TEST(EvdevHotPlug, AKeyboardPluggedInLaterIsHeardAndOneUnpluggedReleasesItsKeys) {
    auto watch_owned = std::make_unique<FakeWatch>();
    FakeWatch* watch = watch_owned.get();
    Pipe late;
    std::vector<std::string> opened;
    auto x = std::make_unique<FakeX>();
    x->keycodes['A'] = {KEY_A + kXKeycodeOffset};
    EvdevInputSource source(std::move(x), KeyState({}), std::move(watch_owned),
                            [&](const std::string& node) {
                                opened.push_back(node);
                                if (node != "/dev/input/event7") return Opened{UniqueFd(), EACCES};
                                return Opened{std::move(late.r), 0};
                            });
    source.begin_cycle();
    EXPECT_FALSE(source.key_down('A'));

    watch->pending = {{true, {"/dev/input/event9", {true, false}}},
                      {true, {"/dev/input/event7", {true, false}}}};
    late.send(KEY_A, 1);
    source.begin_cycle();
    EXPECT_EQ(opened, (std::vector<std::string>{"/dev/input/event9", "/dev/input/event7"}));
    EXPECT_TRUE(source.key_down('A')) << "the keyboard plugged in later was not heard";

    // Announced twice (a change event): still one device.
    watch->pending = {{true, {"/dev/input/event7", {true, false}}}};
    source.begin_cycle();
    EXPECT_EQ(opened.size(), 2u);

    watch->pending = {{false, {"/dev/input/event7", {}}}};
    source.begin_cycle();
    EXPECT_FALSE(source.key_down('A')) << "the unplugged keyboard's key stayed down";
}

TEST_F(EvdevSource, WaitingEndsWhenInputComesOrStopIsAsked) {
    using namespace std::chrono_literals;
    source->begin_cycle();
    std::stop_source stop;
    const auto waited = [&](auto&& during) {
        const auto start = std::chrono::steady_clock::now();
        std::jthread other(during);
        EXPECT_TRUE(source->wait_for_input(stop.get_token(), 20s));
        return std::chrono::steady_clock::now() - start;
    };
    // Far below the timeout: the wait ended because of what happened, not the clock.
    EXPECT_LT(waited([&] {
                  std::this_thread::sleep_for(50ms);
                  kbd.send(KEY_A, 1);
              }),
              10s);
    EXPECT_LT(waited([&] {
                  std::this_thread::sleep_for(50ms);
                  stop.request_stop();
              }),
              10s);

    // Without a device the X server alone gives the keys, and it wakes nobody: no waiting.
    kbd.w = UniqueFd();
    source->begin_cycle();
    EXPECT_FALSE(source->wait_for_input(std::stop_source().get_token(), 20s));
}

// The fixed table names the keys the US layout gives each virtual key, on the server's evdev
// keycodes (compiled by name, not loaded: the display keeps its own keyboard).
TEST(EvdevKeyCodes, TheFixedTableIsTheUsLayout) {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') GTEST_SKIP() << "no X display";
    x11::DisplayPtr display = x11::open_private_display();
    if (!display) GTEST_SKIP() << "cannot open the X display";
    XkbComponentNamesRec names{};
    names.keycodes = const_cast<char*>("evdev+aliases(qwerty)");
    names.types = const_cast<char*>("complete");
    names.compat = const_cast<char*>("complete");
    names.symbols = const_cast<char*>("pc+us+inet(evdev)");
    std::unique_ptr<XkbDescRec, void (*)(XkbDescRec*)> desc(
        XkbGetKeyboardByName(display.get(), XkbUseCoreKbd, &names, XkbGBN_AllComponentsMask,
                             XkbGBN_TypesMask | XkbGBN_ClientSymbolsMask | XkbGBN_KeyNamesMask,
                             False),
        [](XkbDescRec* d) { XkbFreeKeyboard(d, 0, True); });
    ASSERT_TRUE(desc) << "the server did not compile the layout";
    const x11::KeycodeMap map = x11::build_keycode_map(x11::key_levels(*desc, 0));
    for (const CodeVk& e : fallback_table()) {
        const std::vector<int> codes = evdev_codes(map[e.vk]);
        EXPECT_NE(std::ranges::find(codes, e.code), codes.end())
            << "evdev code " << e.code << " is not a key of virtual key " << e.vk;
    }
    // And every typing key of the layout is in the table.
    for (const int vk :
         {int{'A'}, int{'Z'}, int{'0'}, int{'9'}, 13,  32,  8,   9,   27,  186, 187, 188, 189, 190,
          191,      192,      219,      220,      221, 222, 226, 160, 161, 162, 163, 164, 165}) {
        for (const int code : evdev_codes(map[vk])) {
            const auto known = fallback_codes_for(vk);
            EXPECT_NE(std::ranges::find(known, code), known.end())
                << "the table lacks evdev code " << code << " for virtual key " << vk;
        }
    }
}

}  // namespace
}  // namespace mewlin::platform::evdev
