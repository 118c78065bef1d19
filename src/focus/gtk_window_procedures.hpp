// The focus guard's window procedures over GTK: the toplevel's activation, focus and decoration
// changes become the guard's messages, and a repaint is a whole-window invalidation processed
// at once.
#pragma once

#include <atomic>
#include <memory>

#include "focus/focus_guard.hpp"
#include "shell/shell.hpp"

namespace mewlin::focus {

class GtkWindowProcedures final : public WindowProcedures {
  public:
    explicit GtkWindowProcedures(shell::Shell& shell);
    ~GtkWindowProcedures() override;

    // UI thread.
    Procedure replace_procedure(platform::NativeWindow window, Procedure procedure) override;
    // GTK's own handling of every event runs anyway (the guard's handlers run after it), so
    // there is nothing left for a default procedure to do.
    MessageResult default_procedure(platform::NativeWindow, unsigned, std::uint64_t,
                                    std::int64_t) override {
        return 0;
    }
    void redraw_now(platform::NativeWindow window) override;
    // UI thread: the guarded window was built anew after a loss; its events feed the guard now.
    void follow(platform::NativeWindow window);

    struct Hooked;

  private:
    shell::Shell& shell_;
    std::unique_ptr<Hooked> hooked_;
    std::atomic<bool> redraw_posted_{false};
};

}  // namespace mewlin::focus
