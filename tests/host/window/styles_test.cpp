#include "window/styles.hpp"

#include <gtest/gtest.h>

#include "platform/sim/sim_window_system.hpp"

namespace mewlin::window {
namespace {

using namespace platform;
using sim::SimWindowStyles;

constexpr NativeWindow kWin = 9;

TEST(StripFrameStyles, RemovesAnyFrameBitAndRefreshesTheFrame) {
    const struct {
        std::uint64_t style;
        bool stripped;
        std::uint64_t after;
    } cases[] = {
        {0x10000000 | kWsThickFrame, true, 0x10000000},
        {kWsSysMenu, true, 0},
        {kWsCaption | kWsSysMenu | kWsThickFrame | 0x20000 | 0x1, true, 0x20000 | 0x1},
        {0x10000000 | 0x20000, false, 0x10000000 | 0x20000},
        {0, false, 0},
    };
    for (const auto& c : cases) {
        SimWindowStyles styles;
        styles.words[{kWin, kGwlStyle}] = c.style;
        EXPECT_EQ(strip_frame_styles(styles, kWin), c.stripped) << std::hex << c.style;
        EXPECT_EQ(styles.get_style(kWin, kGwlStyle), c.after) << std::hex << c.style;
        EXPECT_EQ(styles.refreshes.size(), c.stripped ? 1u : 0u) << std::hex << c.style;
        EXPECT_EQ(styles.writes.size(), c.stripped ? 1u : 0u) << std::hex << c.style;
    }
}

TEST(StripFrameStyles, AFailedRefreshStillCountsAsStripped) {
    SimWindowStyles styles;
    styles.refresh_fails = true;
    styles.words[{kWin, kGwlStyle}] = kWsCaption;
    EXPECT_TRUE(strip_frame_styles(styles, kWin));
    EXPECT_EQ(styles.get_style(kWin, kGwlStyle), 0u);
}

TEST(ClickThroughBits, ChangeOnlyTheTransparentBit) {
    SimWindowStyles styles;
    constexpr std::uint64_t kOthers = 0x80000 | 0x8 | 0x80;
    styles.words[{kWin, kGwlExStyle}] = kOthers;
    styles.words[{kWin, kGwlStyle}] = kWsCaption;

    set_click_through_bits(styles, kWin, true);
    set_click_through_bits(styles, kWin, true);
    EXPECT_EQ(styles.get_style(kWin, kGwlExStyle), kOthers | kWsExTransparent);

    set_click_through_bits(styles, kWin, false);
    EXPECT_EQ(styles.get_style(kWin, kGwlExStyle), kOthers);
    set_click_through_bits(styles, kWin, false);
    EXPECT_EQ(styles.get_style(kWin, kGwlExStyle), kOthers);

    EXPECT_EQ(styles.get_style(kWin, kGwlStyle), kWsCaption);
    EXPECT_TRUE(styles.refreshes.empty());
}

}  // namespace
}  // namespace mewlin::window
