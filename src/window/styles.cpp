#include "window/styles.hpp"

namespace mewlin::window {

using namespace platform;

bool strip_frame_styles(WindowStyles& styles, NativeWindow window) {
    const std::uint64_t style = styles.get_style(window, kGwlStyle);
    if ((style & kFrameMask) == 0) return false;
    styles.set_style(window, kGwlStyle, style & ~kFrameMask);
    styles.refresh_frame(window);
    return true;
}

void set_click_through_bits(WindowStyles& styles, NativeWindow window, bool enabled) {
    const std::uint64_t ex = styles.get_style(window, kGwlExStyle);
    styles.set_style(window, kGwlExStyle,
                     (ex & ~kWsExTransparent) | (enabled ? kWsExTransparent : 0));
}

bool click_through_bits(WindowStyles& styles, NativeWindow window) {
    return (styles.get_style(window, kGwlExStyle) & kWsExTransparent) != 0;
}

}  // namespace mewlin::window
