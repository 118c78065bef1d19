#include "main/command_call.hpp"
#include "main/texts.hpp"

namespace mewlin::app {

namespace {
Outcome not_provided() {
    return fail(std::string(texts::kNotProvided));
}
}  // namespace

// Not built yet: the arguments are checked, then the command is refused.
Outcome get_autostart(const Call&) {
    return not_provided();
}
Outcome set_autostart(const Call& call) {
    if (auto enabled = call.args.boolean("enabled"); !enabled) return fail(enabled.error());
    return not_provided();
}
Outcome open_web_page(const Call& call) {
    if (auto url = call.args.text("url"); !url) return fail(url.error());
    return not_provided();
}
Outcome restart_as_admin(const Call&) {
    return not_provided();
}

}  // namespace mewlin::app
