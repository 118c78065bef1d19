#include "system/autostart.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>

#include "platform/app_id.hpp"
#include "system/system_texts.hpp"

namespace mewlin::system {

std::string desktop_exec_argument(std::string_view argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
        // Field codes are expanded everywhere in the line, quotes or not.
        if (c == '%') quoted += '%';
    }
    quoted += '"';
    // A reader undoes these string escapes before it applies the quoting rule.
    std::string value;
    for (const char c : quoted) {
        switch (c) {
            case '\\':
                value += "\\\\";
                break;
            case '\n':
                value += "\\n";
                break;
            case '\t':
                value += "\\t";
                break;
            case '\r':
                value += "\\r";
                break;
            default:
                value += c;
        }
    }
    return value;
}

std::string autostart_entry(std::string_view executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Mewlin\n"
           "Name[zh_CN]=喵趣\n"
           "Comment=Desktop cat companion\n"
           "Comment[zh_CN]=桌面猫咪伙伴\n"
           "Exec=" +
           desktop_exec_argument(executable) +
           "\n"
           "Icon=" +
           std::string(kAppId) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::filesystem::path autostart_file(const std::filesystem::path& config_dir) {
    return config_dir / "autostart" / (std::string(kAppId) + ".desktop");
}

std::filesystem::path legacy_autostart_file(const std::filesystem::path& config_dir) {
    return config_dir / "autostart" / "mewlin.desktop";
}

std::filesystem::path user_config_dir() {
    return g_get_user_config_dir();
}

bool autostart_enabled(const std::filesystem::path& config_dir) {
    std::error_code error;
    return std::filesystem::exists(autostart_file(config_dir), error) ||
           std::filesystem::exists(legacy_autostart_file(config_dir), error);
}

Status set_autostart(const std::filesystem::path& config_dir,
                     const std::filesystem::path& executable, bool enabled) {
    const std::filesystem::path file = autostart_file(config_dir);
    const std::filesystem::path legacy = legacy_autostart_file(config_dir);
    if (!enabled) {
        // Either name starts the program at login, so both go.
        bool removed = false;
        for (const auto& entry : {file, legacy}) {
            if (g_remove(entry.c_str()) == 0)
                removed = true;
            else if (errno != ENOENT)
                return fail(texts::cannot_remove_autostart(std::strerror(errno)));
        }
        if (!removed) return fail(texts::no_autostart_entry(file.string()));
        return {};
    }
    const std::string path = executable.string();
    // The entry is UTF-8 text; a path that is not would start some other file.
    if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr))
        return fail(std::string(texts::kPathNotUtf8));
    if (g_mkdir_with_parents(file.parent_path().c_str(), 0700) != 0)
        return fail(texts::cannot_write_autostart(std::strerror(errno)));
    const std::string text = autostart_entry(path);
    GError* error = nullptr;
    // Written aside and renamed, so a login never finds half an entry.
    if (!g_file_set_contents_full(file.c_str(), text.data(), static_cast<gssize>(text.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error)) {
        std::string message = error ? error->message : "";
        g_clear_error(&error);
        return fail(texts::cannot_write_autostart(message));
    }
    // The entry under the earlier name goes, or a login would start the program twice; one that
    // cannot be removed still counts and goes when start at login is switched off.
    g_remove(legacy.c_str());
    return {};
}

}  // namespace mewlin::system
