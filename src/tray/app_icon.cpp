#include "tray/app_icon.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "tray/tray_texts.hpp"

extern "C" void mewlin_icons_register_resource(void);

namespace mewlin::tray {

namespace {

void register_icons() {
    static const bool registered = [] {
        mewlin_icons_register_resource();
        return true;
    }();
    (void)registered;
}

constexpr std::array<int, 8> kSizes{16, 22, 24, 32, 48, 64, 128, 256};

std::string resource_path(int size) {
    const std::string s = std::to_string(size);
    std::string prefix = kAppId;
    std::replace(prefix.begin(), prefix.end(), '.', '/');
    return "/" + prefix + "/icons/" + s + "x" + s + "/apps/" + kIconName + ".png";
}

std::string error_text(GError*& error) {
    std::string text = error ? error->message : "";
    g_clear_error(&error);
    return text;
}

}  // namespace

Status set_default_window_icon() {
    register_icons();
    GList* icons = nullptr;
    for (int size : kSizes) {
        GError* error = nullptr;
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_resource(resource_path(size).c_str(), &error);
        if (!pixbuf) {
            g_list_free_full(icons, g_object_unref);
            return fail(texts::icon_failed(error_text(error)));
        }
        icons = g_list_append(icons, pixbuf);
    }
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
    return {};
}

Result<std::filesystem::path> icon_file(const std::filesystem::path& dir, int size) {
    register_icons();
    GError* error = nullptr;
    GBytes* bytes =
        g_resources_lookup_data(resource_path(size).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
    if (!bytes) return fail(texts::icon_failed(error_text(error)));
    gsize length = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &length));
    const std::string wanted(data, length);
    g_bytes_unref(bytes);

    const std::filesystem::path file =
        dir / (std::string(kIconName) + "-" + std::to_string(size) + ".png");
    // Rewritten only when it differs: a full or read-only disk keeps the copy it has.
    if (gchar* old = nullptr; g_file_get_contents(file.c_str(), &old, &length, nullptr)) {
        const bool same = std::string_view(old, length) == wanted;
        g_free(old);
        if (same) return file;
    }
    if (!g_file_set_contents_full(file.c_str(), wanted.data(), static_cast<gssize>(wanted.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error))
        return fail(texts::icon_failed(error_text(error)));
    return file;
}

TrayIcon tray_icon(std::span<const std::filesystem::path> dirs) {
    if (GtkIconTheme* theme = gtk_icon_theme_get_default();
        theme && gtk_icon_theme_has_icon(theme, kIconName))
        return TrayIcon{kIconName, {}};
    // A full path rather than an extra theme folder: the indicator's fallback icon misreads
    // the theme's search path once one is added.
    std::string problem = std::string(texts::kNoIconFolder);
    for (const std::filesystem::path& dir : dirs) {
        auto file = icon_file(dir, kTrayIconSize);
        if (file) return TrayIcon{file->string(), {}};
        problem = file.error();
    }
    return TrayIcon{kIconName, std::move(problem)};
}

}  // namespace mewlin::tray
