#include "main/command_call.hpp"
#include "update/install.hpp"
#include "update/signature.hpp"
#include "update/update_check.hpp"
#include "update/update_texts.hpp"

// A distribution's build leaves updates to the distribution: nothing checks or installs.
#ifndef MEWLIN_UPDATER
#define MEWLIN_UPDATER 1
#endif

namespace mewlin::app {

namespace {

constexpr bool kUpdaterBuiltIn = MEWLIN_UPDATER;

Outcome from_distribution() {
    return fail(std::string(update::texts::kFromDistribution));
}

}  // namespace

// Whether this build updates itself (the pages hide the update buttons when it does not), and
// whether it requires the publisher's signature (the about window says when it does not).
Outcome get_update_support(const Call&) {
    return nlohmann::ordered_json{{"updater", kUpdaterBuiltIn},
                                  {"signed", kUpdaterBuiltIn && !update::update_public_key().empty()}}
        .dump();
}

// The whole check runs here, on a worker of the slow lane, and answers when it is done; a
// check asked for while one is under way answers with that one's result.
Outcome check_update(const Call& call) {
    if constexpr (!kUpdaterBuiltIn) return from_distribution();
    auto channel = update_channel(call.args);
    if (!channel) return fail(channel.error());
    return update::to_json(update::run_shared_update_check(*channel));
}

// Checked here; the download and hand-off run on a worker that reports through events.
Outcome start_install_update(const Call& call) {
    if constexpr (!kUpdaterBuiltIn) return from_distribution();
    auto url = call.args.text("url");
    if (!url) return fail(url.error());
    auto sha256 = call.args.text("sha256");
    if (!sha256) return fail(sha256.error());
    auto version = call.args.text("version");
    if (!version) return fail(version.error());
    // Absent from pages older than signing; a build that needs one then refuses the install.
    auto signature = call.args.text_or("signature", "");
    if (!signature) return fail(signature.error());

    auto report = [emit = call.services.emit](const update::InstallProgress& progress) {
        if (emit) emit("mewlin-install", update::to_json(progress));
    };
    auto request_exit = [exit = call.services.request_exit] {
        if (exit) exit();
    };
    return null_or(update::start_install_update(
        *url, *sha256, *version, *signature, update::official_install_env(report, request_exit)));
}

// The running download stops; its worker reports the final "cancelled" step.
Outcome cancel_install_update(const Call&) {
    if constexpr (!kUpdaterBuiltIn) return from_distribution();
    return null_or(update::cancel_install_update());
}

}  // namespace mewlin::app
