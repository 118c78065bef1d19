// Runs against the X server in $DISPLAY (skipped without one); windows are created unmapped
// and destroyed again, nothing is typed or clicked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/x11/virtual_keys.hpp"
#include "platform/x11/x11_input_source.hpp"
#include "platform/x11/x11_window_system.hpp"
#include "platform/x11/xlib.hpp"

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
