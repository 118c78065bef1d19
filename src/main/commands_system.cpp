#include "main/command_call.hpp"
#include "main/system_services.hpp"
#include "system/autostart.hpp"
#include "system/paths.hpp"

namespace mewlin::app {

SystemServices& system_services() {
    static SystemServices services{
        .config_dir = system::user_config_dir(),
        .executable = system::running_executable,
        .start = system::start_program,
        .start_outliving = system::start_program_with_parent,
        .display = [] { return std::string(); },
        .xauthority = [] { return std::string(); },
        .end_process = system::end_process_soon,
    };
    return services;
}

Status open_in_browser(std::string_view url) {
    return system::open_in_browser(url, system_services().start);
}

Status restart_elevated() {
    SystemServices& s = system_services();
    Result<system::ElevationTarget> target = [&]() -> Result<system::ElevationTarget> {
        auto exe = s.executable();
        if (!exe) return fail(exe.error());
        return system::ElevationTarget{exe->string(), s.display(), s.xauthority()};
    }();
    return system::restart_elevated(target, s.start_outliving, s.end_process);
}

// Never fails: anything but an entry that is there reads as off.
Outcome get_autostart(const Call&) {
    return system::autostart_enabled(system_services().config_dir) ? "true" : "false";
}

Outcome set_autostart(const Call& call) {
    auto enabled = call.args.boolean("enabled");
    if (!enabled) return fail(enabled.error());
    SystemServices& s = system_services();
    auto exe = s.executable();
    if (!exe) return fail(exe.error());
    if (auto set = system::set_autostart(s.config_dir, *exe, *enabled); !set)
        return fail(set.error());
    // The stage's menu and the settings window both show the state.
    if (call.services.emit)
        call.services.emit("autostart-changed", nlohmann::json{{"enabled", *enabled}}.dump());
    return std::string(kNull);
}

Outcome open_web_page(const Call& call) {
    auto url = call.args.text("url");
    if (!url) return fail(url.error());
    return null_or(open_in_browser(*url));
}

Outcome restart_as_admin(const Call&) {
    return null_or(restart_elevated());
}

}  // namespace mewlin::app
