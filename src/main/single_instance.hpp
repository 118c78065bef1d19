// The program runs once per session: a later start hands what its command line asks (or, without
// options, showing the stage) to the running one over the session bus, and ends. Without a
// session bus there is no way to tell, and every start runs on its own.
#pragma once

#include <gio/gio.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "main/command_line.hpp"
#include "shell/shell.hpp"

namespace mewlin::app {

// The first start's registration, kept for the whole run, and the requests it is asked to carry
// out, its own command line's among them: held until the windows exist (those for the stage
// until it is up), then carried out as they come.
class SingleInstance {
  public:
    SingleInstance() = default;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance();

    // Registers on the session bus: answers false when that cannot be done (problem() says why)
    // and the program runs on its own.
    bool claim();
    bool remote() const { return app_ && g_application_get_is_remote(app_); }
    const std::string& problem() const { return problem_; }

    // A later start: passes the requests to the running program; answers the exit code.
    int hand_over(const std::vector<Request>& requests);

    // UI thread: requests are carried out by `handle` from now on, those held first; those for
    // the stage page (quiet mode) wait until `ready` answers true, or 30 s at the latest.
    void serve_when(std::function<bool()> ready, std::function<void(Request)> handle);
    void deliver(Request request);

  private:
    static constexpr std::chrono::milliseconds kReadyPoll{100};
    static constexpr int kReadyPolls = 300;  // 30 s

    bool try_serve();

    // The request an action stands for; the quiet action's value says which of the two.
    struct ActionTarget {
        SingleInstance* self = nullptr;
        Request request = Request::show;
    };

    void add_action(std::size_t slot, const char* name, const GVariantType* parameter,
                    Request request);
    // Whether the running program's name leaves the bus within `seconds`.
    static bool wait_until_gone(GDBusConnection* bus, int seconds);

    GApplication* app_ = nullptr;
    std::array<ActionTarget, 3> targets_{};
    std::string problem_;
    std::function<void(Request)> handle_;
    std::vector<Request> waiting_;
    std::function<bool()> ready_;
    bool stage_ready_ = false;
    int ready_polls_ = 0;
    guint ready_timer_ = 0;
};

// UI thread: what a start asks of the program, carried out as the tray would.
void carry_out(shell::Shell& shell, Request request);

}  // namespace mewlin::app
