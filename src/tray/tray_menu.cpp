#include "tray/tray_menu.hpp"

#include <array>

namespace mewlin::tray {

namespace {

constexpr std::array<TrayEntry, 16> kEntries{{
    {"show", "显示 / 隐藏"},
    {"settings", "设置…"},
    {"dashboard", "数据与养成…"},
    {"about", "关于 / 支持作者…"},
    {"update", "检查更新…"},
    {"site", "打开官网"},
    {"", ""},
    {"demo", "演示：完整动作（含间隙）"},
    {"demo_stop", "停止演示"},
    // The check mark says on or off: the labels name only the switch.
    {"second", "第二只猫"},
    {"split", "双猫左右分工"},
    {"", ""},
    {"pass", "鼠标穿透"},
    {"quiet", "安静模式"},
    {"admin", "以管理员身份运行"},
    {"quit", "退出"},
}};

// Entry id → the command text the stage page understands.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kStageCommands{{
    {"demo", "demo"},
    {"demo_stop", "demo-stop"},
    {"second", "toggle-second"},
    {"split", "toggle-split"},
    {"pass", "toggle-pass"},
    {"quiet", "toggle-quiet"},
}};

template <class F, class... A>
void call(const F& fn, A&&... args) {
    if (fn) fn(std::forward<A>(args)...);
}

}  // namespace

std::span<const TrayEntry> tray_menu_entries() {
    return kEntries;
}

std::optional<bool> switch_state(std::string_view id, const StageSwitches& switches) {
    if (id == "second") return switches.second;
    if (id == "split") return switches.split;
    if (id == "pass") return switches.pass;
    if (id == "quiet") return switches.quiet;
    return std::nullopt;
}

void select_tray_entry(std::string_view id, const TrayActions& actions) {
    if (id == "show") return call(actions.toggle_main);
    if (id == "settings" || id == "dashboard" || id == "about") return call(actions.present, id);
    if (id == "update") return call(actions.check_update);
    if (id == "site") return call(actions.open_site);
    for (const auto& [entry, command] : kStageCommands)
        if (id == entry) return call(actions.send_tray_command, command);
    if (id == "admin") return call(actions.restart_elevated);
    if (id == "quit") return call(actions.quit);
}

}  // namespace mewlin::tray
