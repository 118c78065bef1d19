#include "main/commands_input.hpp"

#include <mutex>
#include <nlohmann/json.hpp>

#include "main/command_call.hpp"
#include "main/texts.hpp"

namespace mewlin::app {
namespace {

using platform::evdev::Missing;
using platform::evdev::SourceKind;

struct Published {
    std::mutex mutex;
    InputSourceReport report;
};

Published& published() {
    static Published p;
    return p;
}

}  // namespace

void publish_input_source(InputSourceReport report) {
    Published& p = published();
    std::lock_guard lock(p.mutex);
    p.report = report;
}

std::string input_source_json(const InputSourceReport& report) {
    nlohmann::json answer;
    switch (report.kind) {
        case SourceKind::x11:
            answer = {{"source", "x11"}, {"label", texts::kSourceX11}, {"sees", texts::kSeesX11}};
            break;
        case SourceKind::evdev:
            answer = {
                {"source", "evdev"}, {"label", texts::kSourceEvdev}, {"sees", texts::kSeesEvdev}};
            break;
        case SourceKind::xwayland:
            answer = {{"source", "xwayland"},
                      {"label", texts::kSourceXWayland},
                      {"sees", texts::kSeesXWayland}};
            break;
    }
    answer["missing"] = "";
    answer["fix"] = "";
    if (report.missing == Missing::no_access) {
        answer["missing"] = texts::kMissingInputAccess;
        answer["fix"] = texts::kFixInputAccess;
    } else if (report.missing == Missing::no_keyboard) {
        answer["missing"] = texts::kMissingKeyboard;
    }
    return answer.dump();
}

std::string input_source_note(const InputSourceReport& report) {
    switch (report.kind) {
        case SourceKind::x11:
            return {};
        case SourceKind::evdev:
            return std::string(texts::kNotePrefix) + std::string(texts::kSeesEvdev);
        case SourceKind::xwayland:
            break;
    }
    std::string note(texts::kWaylandNote);
    // Appended piece by piece: GCC 12 warns, wrongly, of overlapping copies in "\n" + string.
    if (report.missing == Missing::no_access)
        note.append("\n").append(texts::kNotePrefix).append(texts::kMissingInputAccess)
            .append(texts::kFixInputAccess);
    else if (report.missing == Missing::no_keyboard)
        note.append("\n").append(texts::kNotePrefix).append(texts::kMissingKeyboard);
    return note;
}

Outcome get_input_source(const Call&) {
    Published& p = published();
    std::lock_guard lock(p.mutex);
    return input_source_json(p.report);
}

// The poller stops sampling before this answers; every page hears the new state, so the
// settings window shows it as it is.
Outcome set_input_paused(const Call& call) {
    auto paused = call.args.boolean("paused");
    if (!paused) return fail(paused.error());
    if (call.services.input_pause == nullptr) return fail(std::string(texts::kNoInputPause));
    call.services.input_pause->set(*paused);
    if (call.services.emit)
        call.services.emit("input-paused-changed", nlohmann::json{{"paused", *paused}}.dump());
    return std::string(kNull);
}

Outcome get_input_paused(const Call& call) {
    if (call.services.input_pause == nullptr) return fail(std::string(texts::kNoInputPause));
    return call.services.input_pause->paused() ? "true" : "false";
}

}  // namespace mewlin::app

namespace mewlin::app {

// The stage's shortcut mode: "hover" and "always" act on a key pressed over the stage, which is
// then taken from the focused program; "off" leaves every key to the user's programs.
Outcome set_shortcut_keys(const Call& call) {
    auto mode = call.args.text("mode");
    if (!mode) return fail(mode.error());
    if (*mode != "hover" && *mode != "always" && *mode != "off")
        return fail(std::string(texts::kBadShortcutMode));
    if (call.services.shortcut_keys != nullptr)
        call.services.shortcut_keys->set_taking(*mode != "off");
    return std::string(kNull);
}

}  // namespace mewlin::app
