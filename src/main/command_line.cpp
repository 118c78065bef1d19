#include "main/command_line.hpp"

#include <glib.h>
#include <gtk/gtk.h>

#include <memory>
#include <string_view>

#include "main/texts.hpp"

namespace mewlin::app {

namespace {

struct ParsedOptions {
    gboolean help = FALSE;
    gboolean version = FALSE;
    gboolean quit = FALSE;
    gboolean settings = FALSE;
    gchar* quiet = nullptr;
    ~ParsedOptions() { g_free(quiet); }
};

using OptionContext = std::unique_ptr<GOptionContext, decltype(&g_option_context_free)>;

// GLib would report a value missing at the end in its own words, and in English outside a
// Chinese locale.
bool quiet_without_value(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") return false;
        if (arg == "--quiet" && i + 1 == argc) return true;
    }
    return false;
}

// What GLib leaves in argv with unknown options ignored: options that are not ours or GTK's,
// and arguments that are no option's value.
Status refuse_leftovers(int argc, char** argv) {
    bool after_dashes = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!after_dashes && arg == "--") {
            after_dashes = true;
            continue;
        }
        if (!after_dashes && arg.size() > 1 && arg.front() == '-')
            return fail(texts::unknown_option(arg));
        return fail(texts::extra_argument(arg));
    }
    return {};
}

}  // namespace

Result<CommandLine> parse_command_line(int& argc, char**& argv) {
    if (quiet_without_value(argc, argv)) return fail(texts::quiet_value(std::nullopt));
    ParsedOptions o;
    const GOptionEntry entries[] = {
        {"help", 'h', 0, G_OPTION_ARG_NONE, &o.help, nullptr, nullptr},
        {"version", 0, 0, G_OPTION_ARG_NONE, &o.version, nullptr, nullptr},
        {"quit", 0, 0, G_OPTION_ARG_NONE, &o.quit, nullptr, nullptr},
        {"settings", 0, 0, G_OPTION_ARG_NONE, &o.settings, nullptr, nullptr},
        {"quiet", 0, 0, G_OPTION_ARG_STRING, &o.quiet, nullptr, nullptr},
        {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
    };
    OptionContext context(g_option_context_new(nullptr), g_option_context_free);
    // The help is ours, in Chinese; what is neither ours nor GTK's is refused below, by name.
    g_option_context_set_help_enabled(context.get(), FALSE);
    g_option_context_set_ignore_unknown_options(context.get(), TRUE);
    g_option_context_add_main_entries(context.get(), entries, nullptr);
    // The display is opened later, and only for a start that runs the program.
    g_option_context_add_group(context.get(), gtk_get_option_group(FALSE));
    GError* error = nullptr;
    if (!g_option_context_parse(context.get(), &argc, &argv, &error)) {
        std::string message = error ? error->message : "";
        g_clear_error(&error);
        return fail(texts::bad_command_line(message));
    }
    if (auto rest = refuse_leftovers(argc, argv); !rest) return fail(rest.error());

    CommandLine line;
    line.help = o.help;
    line.version = o.version;
    if (o.quiet) {
        const std::string_view value = o.quiet;
        if (value == "on")
            line.requests.push_back(Request::quiet_on);
        else if (value == "off")
            line.requests.push_back(Request::quiet_off);
        else
            return fail(texts::quiet_value(value));
    }
    if (o.settings) line.requests.push_back(Request::settings);
    if (o.quit && !line.help && !line.version) {
        // Quitting and then acting on the program it quit asks for two things at odds.
        if (!line.requests.empty()) return fail(std::string(texts::kQuitAlone));
        line.requests.push_back(Request::quit);
    }
    return line;
}

std::string help_text() {
    return std::string(texts::kHelp);
}

std::string version_text() {
    return "喵趣 " + std::string(texts::kProductName) + " " + std::string(texts::kVersion) + "\n";
}

}  // namespace mewlin::app
