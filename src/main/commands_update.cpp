#include "main/command_call.hpp"
#include "main/texts.hpp"

namespace mewlin::app {

// Not built yet: the arguments are checked, then the command is refused.
Outcome check_update(const Call& call) {
    if (auto channel = update_channel(call.args); !channel) return fail(channel.error());
    return fail(std::string(texts::kNotProvided));
}
Outcome start_install_update(const Call& call) {
    for (const char* key : {"url", "sha256", "version"})
        if (auto value = call.args.text(key); !value) return fail(value.error());
    return fail(std::string(texts::kNotProvided));
}

}  // namespace mewlin::app
