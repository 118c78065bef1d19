#include "tray/tray_menu.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace mewlin::tray {
namespace {

// Every action logs what it was asked to do.
struct Recorder {
    std::vector<std::string> log;
    TrayActions actions() {
        return {
            .toggle_main = [this] { log.push_back("toggle main"); },
            .present =
                [this](std::string_view label) { log.push_back("present " + std::string(label)); },
            .check_update = [this] { log.push_back("check update"); },
            .open_site = [this] { log.push_back("open site"); },
            .send_tray_command =
                [this](std::string_view command) {
                    log.push_back("tray-command " + std::string(command));
                },
            .restart_elevated = [this] { log.push_back("restart elevated"); },
            .quit = [this] { log.push_back("quit"); },
        };
    }
};

TEST(TrayMenu, EachEntryDoesItsOneThing) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"show", "toggle main"},
        {"settings", "present settings"},
        {"dashboard", "present dashboard"},
        {"about", "present about"},
        {"update", "check update"},
        {"site", "open site"},
        // The command texts the stage page acts on.
        {"demo", "tray-command demo"},
        {"demo_stop", "tray-command demo-stop"},
        {"second", "tray-command toggle-second"},
        {"split", "tray-command toggle-split"},
        {"pass", "tray-command toggle-pass"},
        {"quiet", "tray-command toggle-quiet"},
        {"admin", "restart elevated"},
        {"quit", "quit"},
    };
    std::set<std::string_view> menu_ids;
    for (const TrayEntry& e : tray_menu_entries())
        if (!e.id.empty()) menu_ids.insert(e.id);
    EXPECT_EQ(menu_ids.size(), std::size(cases));

    for (const auto& [id, expected] : cases) {
        EXPECT_TRUE(menu_ids.contains(id)) << id;
        Recorder r;
        select_tray_entry(id, r.actions());
        EXPECT_EQ(r.log, std::vector<std::string>{std::string(expected)}) << id;
    }
}

TEST(TrayMenu, TheSwitchEntriesShowTheirOwnSwitch) {
    // One switch on at a time: each entry shows that one alone.
    const std::pair<std::string_view, StageSwitches> cases[] = {
        {"second", {.second = true}},
        {"split", {.split = true}},
        {"pass", {.pass = true}},
        {"quiet", {.quiet = true}},
    };
    for (const auto& [on, switches] : cases)
        for (const auto& [id, _] : cases)
            EXPECT_EQ(switch_state(id, switches), id == on) << id << " with " << on << " on";
    for (const TrayEntry& e : tray_menu_entries()) {
        const bool is_switch = std::ranges::any_of(cases, [&](auto& c) { return c.first == e.id; });
        EXPECT_EQ(switch_state(e.id, {.second = true, .split = true, .pass = true, .quiet = true})
                      .has_value(),
                  is_switch)
            << e.id;
    }
}

TEST(TrayMenu, IgnoresIdsThatAreNotInTheMenu) {
    Recorder r;
    for (std::string_view id : {"", "Show", "toggle-second", "demo-stop", "quit "})
        select_tray_entry(id, r.actions());
    EXPECT_TRUE(r.log.empty());
    // Actions that are not wired are skipped, not called.
    select_tray_entry("quit", TrayActions{});
}

}  // namespace
}  // namespace mewlin::tray
