#include "main/command_call.hpp"
#include "update/install.hpp"
#include "update/update_check.hpp"

namespace mewlin::app {

// The whole check runs here, on a command worker, and answers when it is done.
Outcome check_update(const Call& call) {
    auto channel = update_channel(call.args);
    if (!channel) return fail(channel.error());
    return update::to_json(update::run_update_check(*channel));
}

// Checked here; the download and hand-off run on a worker that reports through events.
Outcome start_install_update(const Call& call) {
    auto url = call.args.text("url");
    if (!url) return fail(url.error());
    auto sha256 = call.args.text("sha256");
    if (!sha256) return fail(sha256.error());
    auto version = call.args.text("version");
    if (!version) return fail(version.error());

    auto report = [emit = call.services.emit](const update::InstallProgress& progress) {
        if (emit) emit("mewlin-install", update::to_json(progress));
    };
    auto request_exit = [exit = call.services.request_exit] {
        if (exit) exit();
    };
    return null_or(update::start_install_update(
        *url, *sha256, *version, update::official_install_env(report, request_exit)));
}

}  // namespace mewlin::app
