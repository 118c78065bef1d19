// Runs against the X server in $DISPLAY (skipped without one); windows are created and
// destroyed again. One case loads the German layout into the server for a moment and puts the
// US one back; one presses and releases a key and moves the pointer through XTest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/x11/virtual_keys.hpp"
#include "platform/x11/x11_input_source.hpp"
#include "platform/x11/x11_window_system.hpp"
#include "platform/x11/xlib.hpp"

// XTest declares functions with Xlib's Status macro, which xlib.hpp has removed.
#define Status int
#include <X11/extensions/XTest.h>
#undef Status

namespace mewlin::platform::x11 {
namespace {

class X11Backend : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || *name == '\0') GTEST_SKIP() << "no X display";
        display_ = open_private_display();
        if (!display_) GTEST_SKIP() << "cannot open the X display";
        dpy = display_.get();
    }
    void TearDown() override {
        for (auto it = created_.rbegin(); it != created_.rend(); ++it) XDestroyWindow(dpy, *it);
        if (dpy != nullptr) XSync(dpy, False);
    }

    Window window(Window parent, int x, int y, unsigned w, unsigned h, unsigned border = 0) {
        const Window win = XCreateSimpleWindow(dpy, parent, x, y, w, h, border, 0, 0);
        created_.push_back(win);
        XSync(dpy, False);
        return win;
    }
    Window root() const { return DefaultRootWindow(dpy); }

    int input_rectangles(Window w) {
        int count = -1;
        int ordering = 0;
        XRectangle* rects = XShapeGetRectangles(dpy, w, ShapeInput, &count, &ordering);
        if (rects != nullptr) XFree(rects);
        return count;
    }

    Display* dpy = nullptr;

  private:
    DisplayPtr display_;
    std::vector<Window> created_;
};

TEST_F(X11Backend, LettersAndDigitsFollowTheCurrentLayout) {
    auto source = X11InputSource::open();
    ASSERT_TRUE(source.has_value());
    for (int vk = 48; vk <= 90; ++vk) {
        if (vk > 57 && vk < 65) continue;
        const KeySymValue sym = keysyms_for_vk(vk).front();
        const KeyCode kc = XKeysymToKeycode(dpy, sym);
        const auto& codes = (*source)->keycodes_for(vk);
        EXPECT_FALSE(codes.empty()) << "vk " << vk;
        if (kc == 0) continue;  // not on this layout: found by its position instead
        EXPECT_NE(std::find(codes.begin(), codes.end(), kc), codes.end()) << "vk " << vk;
        if (vk >= 65) {
            KeySym lower = 0;
            KeySym upper = 0;
            XConvertCase(XkbKeycodeToKeysym(dpy, kc, 0, 0), &lower, &upper);
            EXPECT_EQ(vk_for_keysym(lower), vk) << "vk " << vk;
        }
    }
}

TEST_F(X11Backend, SidedModifiersHaveTheirOwnKeysAndNothingIsDownAtRest) {
    auto source = X11InputSource::open();
    ASSERT_TRUE(source.has_value());
    EXPECT_EQ((*source)->keycodes_for(160).front(), XKeysymToKeycode(dpy, XK_Shift_L));
    EXPECT_EQ((*source)->keycodes_for(161).front(), XKeysymToKeycode(dpy, XK_Shift_R));
    EXPECT_FALSE((*source)->keycodes_for(165).empty());
    EXPECT_TRUE((*source)->keycodes_for(16).empty());
    (*source)->begin_cycle();
    EXPECT_TRUE((*source)->cursor().has_value());
}

// The virtual keys of a layout's keys, compiled by the server from the layout's name and not
// loaded, so the test display keeps its own keyboard.
class Layouts : public X11Backend {
  protected:
    struct Compiled {
        std::unique_ptr<XkbDescRec, void (*)(XkbDescRec*)> desc{
            nullptr, [](XkbDescRec* d) { XkbFreeKeyboard(d, 0, True); }};
        KeycodeMap map;
        // The virtual keys the key at an XKB place presses.
        std::vector<int> vks_at(std::string_view name) const {
            std::vector<int> vks;
            for (const KeyLevels& k : key_levels(*desc, 0)) {
                if (k.name != name) continue;
                for (int vk = 0; vk < 256; ++vk) {
                    if (std::ranges::find(map[vk], k.keycode) != map[vk].end()) vks.push_back(vk);
                }
            }
            return vks;
        }
    };

    Compiled compile(const char* symbols) {
        Compiled c;
        XkbComponentNamesRec names{};
        names.keycodes = const_cast<char*>("evdev+aliases(qwerty)");
        names.types = const_cast<char*>("complete");
        names.compat = const_cast<char*>("complete");
        names.symbols = const_cast<char*>(symbols);
        c.desc.reset(XkbGetKeyboardByName(
            dpy, XkbUseCoreKbd, &names, XkbGBN_AllComponentsMask,
            XkbGBN_TypesMask | XkbGBN_ClientSymbolsMask | XkbGBN_KeyNamesMask, False));
        if (c.desc) c.map = build_keycode_map(key_levels(*c.desc, 0));
        return c;
    }
};

TEST_F(Layouts, EveryKeyPressesOneVirtualKeyAndAltGrLevelsClaimNothing) {
    const struct {
        const char* symbols;
        const char* key;
        int vk;
    } cases[] = {
        {"pc+us+inet(evdev)", "AC11", 222},  // '
        {"pc+us+inet(evdev)", "LSGT", 226},  // < >
        {"pc+us+inet(evdev)", "AE04", 52},   // 4
        {"pc+de+inet(evdev)", "AC11", 222},  // ä: no key of its own, the US key there
        {"pc+de+inet(evdev)", "AE11", 189},  // ß, though AltGr types \ on it
        {"pc+de+inet(evdev)", "AD11", 219},  // ü
        {"pc+de+inet(evdev)", "AE04", 52},   // 4 and $
        {"pc+de+inet(evdev)", "AE01", 49},   // 1 and !
        {"pc+de+inet(evdev)", "LSGT", 226},  // < >
        {"pc+de+inet(evdev)", "AD06", 90},   // z
        {"pc+de+inet(evdev)", "AB01", 89},   // y
        {"pc+de+inet(evdev)", "RALT", 165},  // AltGr
        {"pc+fr+inet(evdev)", "AC11", 222},  // ù
        {"pc+fr+inet(evdev)", "AD12", 221},  // $
        {"pc+fr+inet(evdev)", "AB10", 191},  // !
        {"pc+fr+inet(evdev)", "AE11", 189},  // ), though AltGr types ] on it
        {"pc+fr+inet(evdev)", "AE01", 49},   // & and 1
        {"pc+fr+inet(evdev)", "AD01", 65},   // a
        {"pc+fr+inet(evdev)", "LSGT", 226},
    };
    std::map<std::string, Compiled> compiled;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.symbols) + " " + c.key);
        auto [it, fresh] = compiled.try_emplace(c.symbols);
        if (fresh) it->second = compile(c.symbols);
        ASSERT_TRUE(it->second.desc) << "the server did not compile the layout";
        EXPECT_EQ(it->second.vks_at(c.key), std::vector<int>{c.vk});
    }
    // The backslash and bracket keys are not on the AltGr levels of ß and ).
    EXPECT_TRUE(compiled["pc+de+inet(evdev)"].map[220].empty());
    EXPECT_EQ(compiled["pc+fr+inet(evdev)"].vks_at("AE11"), std::vector<int>{189});
}

TEST_F(Layouts, TheInputSourceFollowsALayoutLoadedWhileItRunsAndItsActiveGroup) {
    auto source = X11InputSource::open();
    ASSERT_TRUE(source.has_value());
    Compiled de = compile("pc+de+inet(evdev)");
    ASSERT_TRUE(de.desc);
    std::map<std::string_view, std::uint8_t> keycode;
    for (const KeyLevels& k : key_levels(*de.desc, 0)) keycode[k.name] = k.keycode;
    ASSERT_NE(keycode["AC11"], 0);
    ASSERT_NE(keycode["AD06"], 0);
    const auto load = [&](const char* symbols) {
        XkbComponentNamesRec names{};
        names.keycodes = const_cast<char*>("evdev+aliases(qwerty)");
        names.types = const_cast<char*>("complete");
        names.compat = const_cast<char*>("complete");
        names.symbols = const_cast<char*>(symbols);
        XkbDescPtr loaded =
            XkbGetKeyboardByName(dpy, XkbUseCoreKbd, &names, XkbGBN_AllComponentsMask, 0, True);
        if (loaded != nullptr) XkbFreeKeyboard(loaded, 0, True);
        XSync(dpy, False);
        return loaded != nullptr;
    };
    // Cycles until vk has the keycode among its keys (about two seconds at most).
    const auto presses = [&](int vk, std::uint8_t kc) {
        for (int i = 0; i < 100; ++i) {
            (*source)->begin_cycle();
            const auto& codes = (*source)->keycodes_for(vk);
            if (std::ranges::find(codes, kc) != codes.end()) return true;
            usleep(20000);
        }
        return false;
    };

    ASSERT_TRUE(load("pc+de+inet(evdev)"));
    EXPECT_TRUE(presses(222, keycode["AC11"])) << "ä presses no virtual key";
    EXPECT_TRUE((*source)->keycodes_for(220).empty()) << "no AltGr level claims a key";

    // US first, German second: the key right of T types y, then z once the group is German.
    ASSERT_TRUE(load("pc+us+de:2+inet(evdev)"));
    EXPECT_TRUE(presses(89, keycode["AD06"]));
    XkbLockGroup(dpy, XkbUseCoreKbd, 1);
    XSync(dpy, False);
    EXPECT_TRUE(presses(90, keycode["AD06"])) << "the group switch was not followed";

    XkbLockGroup(dpy, XkbUseCoreKbd, 0);
    load("pc+us+inet(evdev)");
}

TEST_F(X11Backend, AWaitEndsWithAPressAMotionOrStopAndATapBetweenCyclesIsNotLost) {
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    auto opened = X11InputSource::open();
    ASSERT_TRUE(opened.has_value());
    X11InputSource& source = **opened;
    std::stop_source never;
    if (!source.wait_for_input(never.get_token(), 0ms)) GTEST_SKIP() << "no XInput 2";
    const KeyCode f12 = XKeysymToKeycode(dpy, XK_F12);
    ASSERT_NE(f12, 0);
    // Drains what came before, so each wait below starts from a quiet desktop.
    const auto settle = [&] {
        std::this_thread::sleep_for(50ms);
        source.begin_cycle();
    };
    // Runs `act` 100 ms into a wait of 10 s and answers how long the wait took.
    const auto wait_through = [&](std::stop_source& stop, auto act) {
        settle();
        std::jthread actor([&] {
            std::this_thread::sleep_for(100ms);
            act();
        });
        const auto start = Clock::now();
        EXPECT_TRUE(source.wait_for_input(stop.get_token(), 10s));
        return Clock::now() - start;
    };

    EXPECT_LT(wait_through(never, [&] {
                  XTestFakeKeyEvent(dpy, f12, True, 0);
                  XSync(dpy, False);
              }),
              5s);
    source.begin_cycle();
    EXPECT_TRUE(source.key_down(123)) << "the press woke the wait but was not sampled";
    EXPECT_LT(wait_through(never, [&] {
                  XTestFakeKeyEvent(dpy, f12, False, 0);
                  XSync(dpy, False);
              }),
              5s);
    source.begin_cycle();
    EXPECT_FALSE(source.key_down(123));
    EXPECT_LT(wait_through(never, [&] {
                  XTestFakeMotionEvent(dpy, -1, 200, 150, 0);
                  XSync(dpy, False);
              }),
              5s);
    source.begin_cycle();
    EXPECT_EQ(source.cursor(), (Point{200, 150}));
    std::stop_source stop;
    EXPECT_LT(wait_through(stop, [&] { stop.request_stop(); }), 5s);

    // A tap over before the next cycle comes as its two strokes; a click shows as down for
    // that one cycle.
    settle();
    XTestFakeKeyEvent(dpy, f12, True, 0);
    XTestFakeKeyEvent(dpy, f12, False, 0);
    XTestFakeButtonEvent(dpy, 3, True, 0);
    XTestFakeButtonEvent(dpy, 3, False, 0);
    XSync(dpy, False);
    EXPECT_TRUE(source.wait_for_input(never.get_token(), 10s));
    std::this_thread::sleep_for(50ms);
    source.begin_cycle();
    EXPECT_EQ(std::vector<KeyStroke>(source.key_strokes().begin(), source.key_strokes().end()),
              (std::vector<KeyStroke>{{123, true}, {123, false}}))
        << "a tap between two cycles was lost";
    EXPECT_FALSE(source.key_down(123)) << "not held";
    EXPECT_TRUE(source.key_down(kVkRightButton)) << "a click between two cycles was lost";
    source.begin_cycle();
    EXPECT_TRUE(source.key_strokes().empty());
    EXPECT_FALSE(source.key_down(kVkRightButton));

    // A key held while only the pointer moves stays down; its release shows.
    XTestFakeKeyEvent(dpy, f12, True, 0);
    XSync(dpy, False);
    settle();
    EXPECT_LT(wait_through(never, [&] {
                  XTestFakeMotionEvent(dpy, -1, 210, 160, 0);
                  XSync(dpy, False);
              }),
              5s);
    source.begin_cycle();
    EXPECT_TRUE(source.key_down(123)) << "held through a move";
    XTestFakeKeyEvent(dpy, f12, False, 0);
    XSync(dpy, False);
    settle();
    EXPECT_FALSE(source.key_down(123)) << "released";

    settle();
    const auto start = Clock::now();
    EXPECT_TRUE(source.wait_for_input(never.get_token(), 300ms));
    EXPECT_GE(Clock::now() - start, 250ms) << "woke with nothing to report";
}

// Presses of one X11 source (of one key if vk is not 0), taken or not, in the order they came,
// until `count` have come (five seconds at most).
std::vector<KeyStroke> presses_heard(X11InputSource& source, std::size_t count, int vk = 0) {
    std::vector<KeyStroke> presses;
    std::stop_source never;
    for (int i = 0; i < 500 && presses.size() < count; ++i) {
        source.wait_for_input(never.get_token(), std::chrono::milliseconds(10));
        source.begin_cycle();
        for (const KeyStroke& k : source.key_strokes())
            if (k.down && (vk == 0 || k.vk == vk)) presses.push_back(k);
    }
    return presses;
}

TEST_F(X11Backend, EveryPressOfAQuickRepeatIsHeardInOrder) {
    auto opened = X11InputSource::open();
    ASSERT_TRUE(opened.has_value());
    X11InputSource& source = **opened;
    if (!source.hears_key_strokes()) GTEST_SKIP() << "no XInput 2";
    const KeyCode a = XKeysymToKeycode(dpy, XK_a);
    const KeyCode b = XKeysymToKeycode(dpy, XK_b);
    source.begin_cycle();
    // All sent before a single cycle: each press is its own stroke.
    for (int i = 0; i < 200; ++i) {
        XTestFakeKeyEvent(dpy, i % 10 == 9 ? b : a, True, 0);
        XTestFakeKeyEvent(dpy, i % 10 == 9 ? b : a, False, 0);
    }
    XSync(dpy, False);
    const auto presses = presses_heard(source, 200);
    ASSERT_EQ(presses.size(), 200u);
    for (std::size_t i = 0; i < presses.size(); ++i)
        ASSERT_EQ(presses[i].vk, i % 10 == 9 ? 'B' : 'A') << "press " << i;
    EXPECT_FALSE(source.key_down('A'));
}

TEST_F(X11Backend, TakenKeysComeMarkedWithoutModifiersAndWithTheLocks) {
    auto opened = X11InputSource::open();
    ASSERT_TRUE(opened.has_value());
    X11InputSource& source = **opened;
    if (!source.can_take_keys()) GTEST_SKIP() << "no XInput 2";
    const KeyCode f5 = XKeysymToKeycode(dpy, XK_F5);
    const KeyCode shift = XKeysymToKeycode(dpy, XK_Shift_L);
    const KeyCode num_lock = XKeysymToKeycode(dpy, XK_Num_Lock);
    const auto tap = [&](KeyCode kc) {
        XTestFakeKeyEvent(dpy, kc, True, 0);
        XTestFakeKeyEvent(dpy, kc, False, 0);
    };
    // Another client watching the root's key events would get F5 unless it is taken.
    const auto pressed_f5 = [&](auto before, auto after) {
        source.begin_cycle();
        before();
        tap(f5);
        after();
        XSync(dpy, False);
        const auto presses = presses_heard(source, 1, 116);
        // What else came with it, so that the next press starts afresh.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        source.begin_cycle();
        return presses.empty() ? std::optional<bool>{} : std::optional<bool>{presses.back().taken};
    };
    const auto nothing = [] {};
    const int vks[] = {116};
    EXPECT_EQ(pressed_f5(nothing, nothing), false) << "nothing taken yet";
    source.take_keys(vks);
    EXPECT_EQ(pressed_f5(nothing, nothing), true);
    EXPECT_EQ(pressed_f5([&] { XTestFakeKeyEvent(dpy, shift, True, 0); },
                         [&] { XTestFakeKeyEvent(dpy, shift, False, 0); }),
              false)
        << "Shift+F5 is the focused program's";
    if (num_lock != 0) {
        EXPECT_EQ(pressed_f5([&] { tap(num_lock); }, [&] { tap(num_lock); }), true)
            << "with Num Lock on";
    }
    source.take_keys({});
    EXPECT_EQ(pressed_f5(nothing, nothing), false) << "given back";
}

TEST_F(X11Backend, OuterRectangleIsTheFrameThatIsAChildOfTheRoot) {
    const Window frame = window(root(), 50, 60, 300, 200, 2);
    const Window toplevel = window(frame, 5, 20, 290, 175);
    const Window bare = window(root(), -40, 10, 120, 80);
    auto windows = X11WindowSystem::open();
    ASSERT_TRUE(windows.has_value());
    EXPECT_EQ((*windows)->window_rect(toplevel), (Rect{50, 60, 354, 264}));
    EXPECT_EQ((*windows)->window_rect(bare), (Rect{-40, 10, 80, 90}));

    EXPECT_TRUE((*windows)->move_window(bare, 300, -20));
    EXPECT_EQ((*windows)->window_rect(bare), (Rect{300, -20, 420, 60}));
}

// The rectangle read once is kept, but never past a change another client makes.
TEST_F(X11Backend, ARectangleReadBeforeFollowsWhatOthersDoToTheWindow) {
    const Window frame = window(root(), 50, 60, 300, 200);
    const Window toplevel = window(frame, 5, 20, 290, 175);
    const Window bare = window(root(), 10, 10, 100, 50);
    auto windows = X11WindowSystem::open();
    ASSERT_TRUE(windows.has_value());
    const auto rect = [&](Window w) { return (*windows)->window_rect(w); };
    EXPECT_EQ(rect(toplevel), (Rect{50, 60, 350, 260}));
    EXPECT_EQ(rect(bare), (Rect{10, 10, 110, 60}));

    XMoveResizeWindow(dpy, frame, 70, 80, 310, 210);
    XSync(dpy, False);
    EXPECT_EQ(rect(toplevel), (Rect{70, 80, 380, 290})) << "the frame moved and grew";
    XMoveWindow(dpy, toplevel, 0, 0);
    XSync(dpy, False);
    EXPECT_EQ(rect(toplevel), (Rect{70, 80, 380, 290})) << "moved inside its frame";
    // Taken into a frame, a window's rectangle is the frame's.
    XReparentWindow(dpy, bare, frame, 0, 0);
    XSync(dpy, False);
    EXPECT_EQ(rect(bare), (Rect{70, 80, 380, 290}));
    const Window short_lived = XCreateSimpleWindow(dpy, root(), 0, 0, 10, 10, 0, 0, 0);
    XSync(dpy, False);
    EXPECT_TRUE(rect(short_lived).has_value());
    XDestroyWindow(dpy, short_lived);
    XSync(dpy, False);
    EXPECT_FALSE(rect(short_lived).has_value()) << "gone";
}

TEST_F(X11Backend, APressGoesToTheHighestMappedFrameWhoseInputShapeHoldsThePoint) {
    int event_base = 0;
    int error_base = 0;
    if (!XShapeQueryExtension(dpy, &event_base, &error_base)) GTEST_SKIP() << "no shape";
    const Window frame = window(root(), 100, 100, 300, 200);
    const Window stage = window(frame, 0, 0, 300, 200);
    const Window over = window(root(), 250, 150, 300, 200);
    for (const Window w : {stage, frame, over}) XMapWindow(dpy, w);
    XRaiseWindow(dpy, over);
    XSync(dpy, False);
    auto windows = X11WindowSystem::open();
    ASSERT_TRUE(windows.has_value());
    const auto takes = [&](Point at) { return (*windows)->takes_press_at(stage, at); };
    EXPECT_EQ(takes({150, 150}), true) << "beside the window over it";
    EXPECT_EQ(takes({300, 200}), false) << "under the window over it";

    XRaiseWindow(dpy, frame);
    XSync(dpy, False);
    EXPECT_EQ(takes({300, 200}), true) << "raised";
    // An empty input shape on the frame lets the press through to what lies below.
    ASSERT_TRUE(set_input_passthrough(dpy, stage, true));
    XSync(dpy, False);
    EXPECT_EQ(takes({300, 200}), false) << "passed through";
    EXPECT_EQ((*windows)->takes_press_at(0, {300, 200}), std::nullopt);
}

TEST_F(X11Backend, AWindowThatIsGoneIsUnreadableAndDoesNotEndTheProcess) {
    const Window gone = XCreateSimpleWindow(dpy, root(), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(dpy, gone);
    XSync(dpy, False);
    auto windows = X11WindowSystem::open();
    ASSERT_TRUE(windows.has_value());
    EXPECT_FALSE((*windows)->window_rect(gone).has_value());
    (*windows)->move_window(gone, 1, 1);
    EXPECT_FALSE((*windows)->window_rect(gone).has_value());
}

TEST_F(X11Backend, DpiComesFromThePublishedScale) {
    const Window w = window(root(), 0, 0, 10, 10);
    auto windows = X11WindowSystem::open();
    ASSERT_TRUE(windows.has_value());
    EXPECT_EQ((*windows)->dpi(0), 0u);
    EXPECT_GT((*windows)->dpi(w), 0u);
    (*windows)->set_main_scale(1.5);
    EXPECT_EQ((*windows)->dpi(w), 144u);
}

TEST_F(X11Backend, PassthroughEmptiesTheInputShapeUpToTheRootAndRestoresIt) {
    int event_base = 0;
    int error_base = 0;
    if (!XShapeQueryExtension(dpy, &event_base, &error_base)) GTEST_SKIP() << "no shape";
    const Window frame = window(root(), 50, 60, 300, 200);
    const Window toplevel = window(frame, 5, 20, 290, 175);

    ASSERT_TRUE(set_input_passthrough(dpy, toplevel, true));
    EXPECT_EQ(input_rectangles(toplevel), 0);
    EXPECT_EQ(input_rectangles(frame), 0);

    ASSERT_TRUE(set_input_passthrough(dpy, toplevel, false));
    EXPECT_EQ(input_rectangles(toplevel), 1);
    EXPECT_EQ(input_rectangles(frame), 1);
    EXPECT_FALSE(set_input_passthrough(dpy, 0, true));
}

}  // namespace
}  // namespace mewlin::platform::x11
