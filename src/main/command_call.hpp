// What every command receives, shared by the catalogue's source files.
#pragma once

#include <string>
#include <string_view>

#include "main/commands.hpp"

namespace mewlin::app {

using Outcome = Result<std::string>;
inline constexpr std::string_view kNull = "null";

inline Outcome null_or(const Status& status) {
    if (!status) return fail(status.error());
    return std::string(kNull);
}

struct Call {
    const Args& args;
    std::string_view caller;
    CommandServices& services;
    shell::WindowOps& windows() const { return services.windows; }
};

// Autostart, web pages, elevation (commands_system.cpp).
Outcome get_autostart(const Call& call);
Outcome set_autostart(const Call& call);
Outcome open_web_page(const Call& call);
Outcome restart_as_admin(const Call& call);

// Which input source is in use and what it sees (commands_input.cpp).
Outcome get_input_source(const Call& call);
Outcome set_input_paused(const Call& call);
Outcome get_input_paused(const Call& call);
Outcome set_shortcut_keys(const Call& call);

// The update check and the installer hand-off (commands_update.cpp).
Outcome check_update(const Call& call);
Outcome start_install_update(const Call& call);
Outcome cancel_install_update(const Call& call);
Outcome get_update_support(const Call& call);

}  // namespace mewlin::app
