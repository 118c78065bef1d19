#include "tray/app_icon.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>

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

Result<TrayIcon> tray_icon(const std::filesystem::path& dir) {
    if (GtkIconTheme* theme = gtk_icon_theme_get_default();
        theme && gtk_icon_theme_has_icon(theme, kIconName))
        return TrayIcon{kIconName, {}};
    register_icons();
    const std::filesystem::path root = dir / "icons";
    for (int size : kSizes) {
        const std::string s = std::to_string(size);
        const std::filesystem::path folder = root / "hicolor" / (s + "x" + s) / "apps";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) return fail(texts::icon_failed(ec.message()));
        GError* error = nullptr;
        GBytes* bytes = g_resources_lookup_data(resource_path(size).c_str(),
                                                G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
        if (!bytes) return fail(texts::icon_failed(error_text(error)));
        gsize length = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &length));
        const std::filesystem::path file = folder / (std::string(kIconName) + ".png");
        const gboolean written =
            g_file_set_contents_full(file.c_str(), data, static_cast<gssize>(length),
                                     G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error);
        g_bytes_unref(bytes);
        if (!written) return fail(texts::icon_failed(error_text(error)));
    }
    return TrayIcon{kIconName, root};
}

}  // namespace mewlin::tray
