#include "shell/gtk_styles.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <vector>

#include "shell/ui_thread.hpp"

// Xlib's Status macro (from gdkx.h) would shadow the host's own Status.
#undef Status

namespace mewlin::shell {

using platform::kFrameMask;
using platform::kGwlExStyle;
using platform::kGwlStyle;
using platform::kWsCaption;
using platform::kWsExTransparent;
using platform::kWsSysMenu;
using platform::kWsThickFrame;

std::uint64_t GtkWindowStyles::get_style(platform::NativeWindow window, int index) {
    if (index == kGwlExStyle) {
        std::lock_guard lock(mutex_);
        auto it = ex_styles_.find(window);
        return it == ex_styles_.end() ? 0 : it->second;
    }
    if (index != kGwlStyle) return 0;
    const std::uint64_t frame = ui::call<std::uint64_t>(
        [&]() -> std::uint64_t {
            auto* gtk = static_cast<GtkWindow*>(shell_.gtk_window(window));
            if (!gtk) return 0;
            std::uint64_t bits = 0;
            if (gtk_window_get_decorated(gtk)) bits |= kWsCaption | kWsSysMenu;
            if (shell_.user_resizable(window)) bits |= kWsThickFrame;
            return bits;
        },
        0);
    std::lock_guard lock(mutex_);
    auto it = styles_.find(window);
    return ((it == styles_.end() ? 0 : it->second) & ~kFrameMask) | frame;
}

void GtkWindowStyles::set_style(platform::NativeWindow window, int index, std::uint64_t value) {
    if (index == kGwlExStyle) {
        std::uint64_t old = 0;
        {
            std::lock_guard lock(mutex_);
            auto [it, added] = ex_styles_.try_emplace(window, 0);
            old = it->second;
            it->second = value;
        }
        const bool enabled = (value & kWsExTransparent) != 0;
        if (((old & kWsExTransparent) != 0) != enabled) {
            ui::call<bool>(
                [&] {
                    if (set_passthrough_)
                        set_passthrough_(window, enabled);
                    else
                        shell_.set_passthrough(window, enabled);
                    return true;
                },
                false);
        }
        return;
    }
    if (index != kGwlStyle) return;
    {
        std::lock_guard lock(mutex_);
        styles_[window] = value;
    }
    ui::call<bool>(
        [&] {
            auto* gtk = static_cast<GtkWindow*>(shell_.gtk_window(window));
            if (!gtk) return false;
            const bool decorated = (value & (kWsCaption | kWsSysMenu)) != 0;
            const bool resizable = (value & kWsThickFrame) != 0;
            if (gtk_window_get_decorated(gtk) != decorated)
                gtk_window_set_decorated(gtk, decorated);
            shell_.set_user_resizable(window, resizable);
            return true;
        },
        false);
    // Once applied: a watcher that looks at once must see the new word.
    announce(window);
}

// GTK applies decoration changes itself.
bool GtkWindowStyles::refresh_frame(platform::NativeWindow) {
    return true;
}

bool GtkWindowStyles::watch_changes(platform::NativeWindow window, std::function<void()> changed) {
    const bool connected = ui::call<bool>(
        [&] {
            auto* gtk = static_cast<GtkWindow*>(shell_.gtk_window(window));
            if (!gtk) return false;
            g_signal_connect_data(
                gtk, "notify::decorated",
                G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                    (*static_cast<std::function<void()>*>(data))();
                }),
                new std::function<void()>(changed),
                +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
                GConnectFlags{});
            return true;
        },
        false);
    if (!connected) return false;
    std::lock_guard lock(mutex_);
    watchers_.emplace(window, std::move(changed));
    return true;
}

void GtkWindowStyles::announce(platform::NativeWindow window) {
    std::vector<std::function<void()>> told;
    {
        std::lock_guard lock(mutex_);
        auto [from, to] = watchers_.equal_range(window);
        for (auto it = from; it != to; ++it) told.push_back(it->second);
    }
    for (auto& changed : told) changed();
}

}  // namespace mewlin::shell
