// The frame and click-through bits of the main window's style words.
#pragma once

#include "platform/types.hpp"
#include "platform/window_system.hpp"

namespace mewlin::window {

// Clears caption, system menu and sizing border when any of them is set, then refreshes the
// frame (a failed refresh is ignored). True when something was removed; otherwise nothing is
// written and no refresh is sent.
bool strip_frame_styles(platform::WindowStyles& styles, platform::NativeWindow window);

// Sets or clears the transparent extended bit and leaves every other bit as it was.
void set_click_through_bits(platform::WindowStyles& styles, platform::NativeWindow window,
                            bool enabled);

// Whether the transparent extended bit is set.
bool click_through_bits(platform::WindowStyles& styles, platform::NativeWindow window);

}  // namespace mewlin::window
