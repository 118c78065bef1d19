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
    {"second", "第二只猫：开 / 关"},
    {"split", "双猫左右分工：开 / 关"},
    {"", ""},
    {"pass", "鼠标穿透：开 / 关"},
    {"quiet", "安静模式：开 / 关"},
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
