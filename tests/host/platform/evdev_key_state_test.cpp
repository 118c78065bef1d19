// The evdev reader against real struct input_event streams through pipes: the read end stands
// in for a device's fd, closing the write end for a device that goes away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/evdev/key_state.hpp"

namespace mewlin::platform::evdev {
namespace {

input_event ev(int type, int code, int value) {
    input_event e{};
    e.type = static_cast<__u16>(type);
    e.code = static_cast<__u16>(code);
    e.value = value;
    return e;
}
input_event key(int code, int value) {
    return ev(EV_KEY, code, value);
}
input_event report() {
    return ev(EV_SYN, SYN_REPORT, 0);
}
input_event dropped() {
    return ev(EV_SYN, SYN_DROPPED, 0);
}

// A pipe posing as an event device.
struct FakeDevice {
    UniqueFd read_end;
    UniqueFd write_end;
    FakeDevice() {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
        read_end = UniqueFd(fds[0]);
        write_end = UniqueFd(fds[1]);
    }
    void send(std::initializer_list<input_event> events) {
        const std::vector<input_event> all(events);
        write_bytes(all.data(), all.size() * sizeof(input_event));
    }
    void write_bytes(const void* data, std::size_t size) {
        ASSERT_EQ(::write(write_end.get(), data, size), static_cast<ssize_t>(size));
    }
    void unplug() { write_end = UniqueFd(); }
};

class EvdevKeyState : public ::testing::Test {
  protected:
    // What EVIOCGKEY would answer after a drop; nothing on a pipe by default.
    std::optional<KeyBits> held_now;
    int held_asked = 0;
    KeyState keys{[this](int) {
        ++held_asked;
        return held_now;
    }};
    FakeDevice kbd;

    void SetUp() override { keys.add("kbd", std::move(kbd.read_end), true); }
};

TEST_F(EvdevKeyState, PressesRepeatsAndReleasesFollowTheStream) {
    kbd.send({key(KEY_A, 1), report()});
    EXPECT_TRUE(keys.drain());
    EXPECT_TRUE(keys.down(KEY_A));
    EXPECT_FALSE(keys.down(KEY_B));

    // Autorepeat changes nothing: the key is still the one held.
    kbd.send({key(KEY_A, 2), report(), key(KEY_A, 2), report()});
    keys.drain();
    EXPECT_TRUE(keys.down(KEY_A));

    kbd.send({key(KEY_A, 0), report()});
    keys.drain();
    EXPECT_FALSE(keys.down(KEY_A));

    EXPECT_FALSE(keys.drain()) << "nothing came";
    EXPECT_FALSE(keys.down(KEY_A));
    EXPECT_FALSE(keys.down(-1));
    EXPECT_FALSE(keys.down(KEY_CNT));
}

TEST_F(EvdevKeyState, ATapWithinOneCycleIsDownForExactlyThatCycle) {
    kbd.send({key(KEY_SPACE, 1), report(), key(KEY_SPACE, 0), report()});
    keys.drain();
    EXPECT_TRUE(keys.down(KEY_SPACE)) << "a tap shorter than a cycle was lost";
    keys.drain();
    EXPECT_FALSE(keys.down(KEY_SPACE));

    // A release and a press again within one cycle: held throughout.
    kbd.send({key(KEY_B, 1), report()});
    keys.drain();
    kbd.send({key(KEY_B, 0), report(), key(KEY_B, 1), report()});
    keys.drain();
    EXPECT_TRUE(keys.down(KEY_B));
}

TEST_F(EvdevKeyState, AfterDroppedEventsTheDeviceSaysWhatItHolds) {
    kbd.send({key(KEY_A, 1), report()});
    keys.drain();
    ASSERT_EQ(held_asked, 1) << "the state is read once when the device is added";

    held_now = KeyBits{};
    held_now->set(KEY_C);
    // Everything up to the next report after the drop is stale, a press included.
    kbd.send({dropped(), key(KEY_A, 0), key(KEY_B, 1), report(), key(KEY_D, 1), report()});
    keys.drain();
    EXPECT_EQ(held_asked, 2);
    EXPECT_FALSE(keys.down(KEY_A));
    EXPECT_FALSE(keys.down(KEY_B)) << "an event between the drop and its report counted";
    EXPECT_TRUE(keys.down(KEY_C)) << "the state read after the drop was not taken";
    EXPECT_TRUE(keys.down(KEY_D)) << "the events after the report were not read";

    // A device that cannot say what it holds releases everything rather than keep a key stuck.
    held_now.reset();
    kbd.send({dropped(), report()});
    keys.drain();
    EXPECT_FALSE(keys.down(KEY_C));
    EXPECT_FALSE(keys.down(KEY_D));
}

TEST_F(EvdevKeyState, ADeviceThatGoesAwayReleasesItsKeysButNotAnotherDevicesOnes) {
    FakeDevice second;
    keys.add("second", std::move(second.read_end), false);
    kbd.send({key(KEY_LEFTSHIFT, 1), report()});
    second.send({key(KEY_LEFTSHIFT, 1), key(BTN_LEFT, 1), report()});
    keys.drain();
    ASSERT_EQ(keys.fds().size(), 2u);

    second.unplug();
    EXPECT_TRUE(keys.drain()) << "a device going is a change";
    EXPECT_EQ(keys.fds().size(), 1u) << "the device that went was not closed";
    EXPECT_FALSE(keys.down(BTN_LEFT));
    EXPECT_TRUE(keys.down(KEY_LEFTSHIFT)) << "the keyboard still holds it";
    EXPECT_EQ(keys.keyboards(), 1u);

    // A press just before the device goes is still seen for its cycle.
    kbd.send({key(KEY_X, 1), report()});
    kbd.unplug();
    keys.drain();
    EXPECT_TRUE(keys.down(KEY_X));
    EXPECT_TRUE(keys.fds().empty());
    EXPECT_EQ(keys.keyboards(), 0u);
    keys.drain();
    EXPECT_FALSE(keys.down(KEY_X));
    EXPECT_FALSE(keys.down(KEY_LEFTSHIFT));
}

TEST_F(EvdevKeyState, AnEventCutByAShortReadIsReadWhole) {
    const input_event press = key(KEY_K, 1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&press);
    kbd.write_bytes(bytes, 5);
    keys.drain();
    EXPECT_FALSE(keys.down(KEY_K));
    kbd.write_bytes(bytes + 5, sizeof press - 5);
    kbd.send({report()});
    keys.drain();
    EXPECT_TRUE(keys.down(KEY_K));
}

TEST_F(EvdevKeyState, KeysHeldWhenTheDeviceIsAddedAreDownAndANameIsReadOnce) {
    held_now = KeyBits{};
    held_now->set(KEY_LEFTCTRL);
    FakeDevice late;
    keys.add("late", std::move(late.read_end), true);
    EXPECT_TRUE(keys.down(KEY_LEFTCTRL));
    FakeDevice again;
    keys.add("late", std::move(again.read_end), true);
    EXPECT_EQ(keys.fds().size(), 2u);
    EXPECT_TRUE(keys.has("late"));
    keys.remove("late");
    EXPECT_FALSE(keys.has("late"));
    EXPECT_FALSE(keys.down(KEY_LEFTCTRL));
}

}  // namespace
}  // namespace mewlin::platform::evdev

namespace mewlin::platform::evdev {
namespace {

using Changes = std::vector<KeyState::Change>;

TEST_F(EvdevKeyState, EveryChangeOfWhatTheDevicesHoldIsToldInOrder) {
    // Two taps within one cycle, a repeat, then a drop that lost a release.
    kbd.send({key(KEY_A, 1), report(), key(KEY_A, 0), report(), key(KEY_A, 1), report(),
              key(KEY_A, 2), report(), key(KEY_A, 0), report(), key(KEY_B, 1), report()});
    keys.drain();
    EXPECT_EQ(
        keys.take_changes(),
        (Changes{{KEY_A, true}, {KEY_A, false}, {KEY_A, true}, {KEY_A, false}, {KEY_B, true}}));
    EXPECT_TRUE(keys.held(KEY_B));
    EXPECT_FALSE(keys.held(KEY_A)) << "held means held, not pressed since the last drain";
    EXPECT_TRUE(keys.take_changes().empty()) << "told once";

    held_now = KeyBits{};
    held_now->set(KEY_C);
    kbd.send({dropped(), key(KEY_B, 0), report()});
    keys.drain();
    // What the drop lost comes back by key code.
    EXPECT_EQ(keys.take_changes(), (Changes{{KEY_C, true}, {KEY_B, false}}));

    // A key held on a second keyboard too goes up once, with the last; an unplugged device
    // releases what it held.
    FakeDevice other;
    keys.add("other", std::move(other.read_end), true);
    other.send({key(KEY_C, 1), report(), key(KEY_D, 1), report()});
    keys.drain();
    EXPECT_EQ(keys.take_changes(), (Changes{{KEY_D, true}}));
    kbd.send({key(KEY_C, 0), report()});
    keys.drain();
    EXPECT_TRUE(keys.take_changes().empty());
    keys.remove("other");
    EXPECT_EQ(keys.take_changes(), (Changes{{KEY_D, false}, {KEY_C, false}}));
}

}  // namespace
}  // namespace mewlin::platform::evdev
