// A window shell for command tests that need none: every operation succeeds without effect, and
// exit requests are counted.
#pragma once

#include <atomic>

#include "shell/window_ops.hpp"

namespace mewlin::testing {

class NoWindows final : public shell::WindowOps {
  public:
    bool exists(std::string_view) override { return false; }
    Status present(std::string_view) override { return {}; }
    Status hide(std::string_view) override { return {}; }
    Result<bool> is_visible(std::string_view) override { return false; }
    Status set_size(std::string_view, double, double) override { return {}; }
    Status move(std::string_view, double, double) override { return {}; }
    Result<shell::WindowGeometry> geometry(std::string_view) override { return fail("none"); }
    Result<platform::NativeWindow> native_handle(std::string_view) override { return fail("none"); }
    Status set_window_background_transparent(std::string_view) override { return {}; }
    Status set_view_background_transparent(std::string_view) override { return {}; }
    std::optional<platform::Point> cursor() override { return std::nullopt; }
    std::optional<platform::Rect> outer_rect(platform::NativeWindow) override {
        return std::nullopt;
    }
    void request_exit() override { exits++; }

    std::atomic<int> exits = 0;
};

}  // namespace mewlin::testing
