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
    return quoted;
}

namespace {

constexpr const char* kGroup = G_KEY_FILE_DESKTOP_GROUP;
// What GNOME's and other desktops' start-up tools write to switch an entry off without
// deleting it.
constexpr const char* kGnomeEnabled = "X-GNOME-Autostart-enabled";

struct KeyFile {
    GKeyFile* file = g_key_file_new();
    KeyFile() = default;
    KeyFile(const KeyFile&) = delete;
    KeyFile& operator=(const KeyFile&) = delete;
    ~KeyFile() { g_key_file_free(file); }
};

// False when the key is absent or not a boolean: only a plain "true" (or "false") counts.
bool boolean_is(GKeyFile* file, const char* key, bool wanted) {
    GError* error = nullptr;
    const bool value = g_key_file_get_boolean(file, kGroup, key, &error);
    if (error) {
        g_clear_error(&error);
        return false;
    }
    return value == wanted;
}

// Whether the entry is on: it is there, reads as a desktop entry and is not switched off.
bool entry_starts(const std::filesystem::path& entry) {
    KeyFile key_file;
    if (!g_key_file_load_from_file(key_file.file, entry.c_str(), G_KEY_FILE_NONE, nullptr))
        return false;
    if (!g_key_file_has_group(key_file.file, kGroup)) return false;
    return !boolean_is(key_file.file, G_KEY_FILE_DESKTOP_KEY_HIDDEN, true) &&
           !boolean_is(key_file.file, kGnomeEnabled, false);
}

}  // namespace

std::string autostart_entry(std::string_view executable) {
    const std::string path(executable);
    KeyFile entry;
    GKeyFile* f = entry.file;
    g_key_file_set_string(f, kGroup, G_KEY_FILE_DESKTOP_KEY_TYPE,
                          G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
    g_key_file_set_string(f, kGroup, G_KEY_FILE_DESKTOP_KEY_NAME, "Mewlin");
    g_key_file_set_locale_string(f, kGroup, G_KEY_FILE_DESKTOP_KEY_NAME, "zh_CN", "喵趣");
    g_key_file_set_string(f, kGroup, G_KEY_FILE_DESKTOP_KEY_COMMENT, "Desktop cat companion");
    g_key_file_set_locale_string(f, kGroup, G_KEY_FILE_DESKTOP_KEY_COMMENT, "zh_CN",
                                 "桌面猫咪伙伴");
    g_key_file_set_string(f, kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC,
                          desktop_exec_argument(path).c_str());
    // A login skips the entry once the program has gone from this path, instead of failing.
    g_key_file_set_string(f, kGroup, G_KEY_FILE_DESKTOP_KEY_TRY_EXEC, path.c_str());
    g_key_file_set_string(f, kGroup, G_KEY_FILE_DESKTOP_KEY_ICON, kAppId);
    g_key_file_set_boolean(f, kGroup, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
    g_key_file_set_boolean(f, kGroup, kGnomeEnabled, TRUE);
    gsize length = 0;
    gchar* text = g_key_file_to_data(f, &length, nullptr);
    std::string out(text, length);
    g_free(text);
    return out;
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
    return entry_starts(autostart_file(config_dir)) ||
           entry_starts(legacy_autostart_file(config_dir));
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
