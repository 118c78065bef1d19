// The desktop's window style words, emulated over GTK windows: the frame bits are the
// window's decorations (caption, system menu) and resizability (sizing border); the extended
// word is kept here, and its transparent bit lets the mouse through the window.
#pragma once

#include <functional>
#include <map>
#include <mutex>

#include "platform/window_system.hpp"
#include "shell/shell.hpp"

namespace mewlin::shell {

class GtkWindowStyles final : public platform::WindowStyles {
  public:
    // set_passthrough runs on the UI thread whenever the transparent bit changes; by default
    // it sets the window's X input shape.
    // Empty: the shell's own, which keeps the window's input shape for when it goes off.
    using Passthrough = std::function<void(platform::NativeWindow, bool enabled)>;
    explicit GtkWindowStyles(Shell& shell, Passthrough set_passthrough = {})
        : shell_(shell), set_passthrough_(std::move(set_passthrough)) {}

    std::uint64_t get_style(platform::NativeWindow window, int index) override;
    void set_style(platform::NativeWindow window, int index, std::uint64_t value) override;
    bool refresh_frame(platform::NativeWindow window) override;
    // Told of style writes made here and of decorations changed on the window by any code
    // (resizability changes only through set_style).
    bool watch_changes(platform::NativeWindow window, std::function<void()> changed) override;

  private:
    void announce(platform::NativeWindow window);

    Shell& shell_;
    Passthrough set_passthrough_;
    std::mutex mutex_;
    // Bits GTK has no notion of, kept as they were last set.
    std::map<platform::NativeWindow, std::uint64_t> styles_;
    std::map<platform::NativeWindow, std::uint64_t> ex_styles_;
    std::multimap<platform::NativeWindow, std::function<void()>> watchers_;
};

}  // namespace mewlin::shell
