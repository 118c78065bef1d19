#include "tray/tray.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <string>
#include <utility>
#include <vector>

#include "tray/tray_texts.hpp"

namespace mewlin::tray {

struct Tray::Impl {
    TrayActions actions;
    GtkWidget* menu = nullptr;  // a reference is held
    AppIndicator* indicator = nullptr;
    std::vector<std::unique_ptr<std::string>> ids;  // each entry's id, for its handler
    // The switches' check entries, by id, and the state they show.
    std::vector<std::pair<std::string_view, GtkCheckMenuItem*>> checks;
    StageSwitches switches;
    bool setting_checks = false;  // our own change of a check mark, not a selection

    void show_checks() {
        setting_checks = true;
        for (const auto& [id, item] : checks)
            gtk_check_menu_item_set_active(item, switch_state(id, switches).value_or(false));
        setting_checks = false;
    }

    ~Impl() {
        if (indicator) g_object_unref(indicator);
        if (menu) {
            gtk_widget_destroy(menu);
            g_object_unref(menu);
        }
    }
};

namespace {

struct Selected {
    Tray::Impl* tray;
    const std::string* id;
};

void on_activate(GtkMenuItem*, gpointer data) {
    auto* selected = static_cast<Selected*>(data);
    Tray::Impl* tray = selected->tray;
    if (tray->setting_checks) return;
    // GTK has flipped the check mark already; it shows the stage's state, which changes only
    // when the stage reports it changed.
    tray->show_checks();
    select_tray_entry(*selected->id, tray->actions);
}

// The classic XEmbed tray: the indicator falls back to a status icon of its own, which passes
// no middle click on to the program. The fallback is wrapped so that the icon it makes shows or
// hides the cat on a middle click, as the StatusNotifier hosts do.
GtkStatusIcon* (*library_fallback)(AppIndicator*) = nullptr;

gboolean on_icon_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    if (event->button != 2) return FALSE;
    if (event->type == GDK_BUTTON_RELEASE) {
        if (auto* tray = static_cast<Tray::Impl*>(g_object_get_data(G_OBJECT(data), "mewlin-tray")))
            if (tray->actions.toggle_main) tray->actions.toggle_main();
    }
    return TRUE;
}

GtkStatusIcon* fallback_with_middle_click(AppIndicator* indicator) {
    GtkStatusIcon* icon = library_fallback ? library_fallback(indicator) : nullptr;
    if (icon) {
        g_signal_connect(icon, "button-press-event", G_CALLBACK(on_icon_button), indicator);
        g_signal_connect(icon, "button-release-event", G_CALLBACK(on_icon_button), indicator);
    }
    return icon;
}

void wrap_fallback() {
    auto* klass = static_cast<AppIndicatorClass*>(g_type_class_ref(APP_INDICATOR_TYPE));
    if (klass->fallback != fallback_with_middle_click) {
        library_fallback = klass->fallback;
        klass->fallback = fallback_with_middle_click;
    }
    // The class reference is kept: the wrapped function must outlive every indicator.
}

}  // namespace

Tray::Tray(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Tray::~Tray() = default;

void Tray::show_switches(const StageSwitches& switches) {
    if (switches == impl_->switches) return;
    impl_->switches = switches;
    impl_->show_checks();
}

Result<std::unique_ptr<Tray>> Tray::create(const TrayIcon& icon, TrayActions actions,
                                           const StageSwitches& switches) {
    auto impl = std::make_unique<Impl>();
    impl->actions = std::move(actions);
    impl->switches = switches;

    GtkWidget* menu = gtk_menu_new();
    if (!menu) return fail(std::string(texts::kMenuFailed));
    impl->menu = GTK_WIDGET(g_object_ref_sink(menu));
    GtkWidget* show_item = nullptr;
    for (const TrayEntry& entry : tray_menu_entries()) {
        const std::string label(entry.label);
        const bool check = switch_state(entry.id, {}).has_value();
        GtkWidget* item = entry.id.empty() ? gtk_separator_menu_item_new()
                          : check          ? gtk_check_menu_item_new_with_label(label.c_str())
                                           : gtk_menu_item_new_with_label(label.c_str());
        if (!item) return fail(texts::menu_failed(entry.id.empty() ? "—" : label));
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        if (entry.id.empty()) continue;
        gtk_widget_set_name(item, std::string(entry.id).c_str());
        impl->ids.push_back(std::make_unique<std::string>(entry.id));
        if (check) impl->checks.emplace_back(entry.id, GTK_CHECK_MENU_ITEM(item));
        g_signal_connect_data(
            item, "activate", G_CALLBACK(on_activate),
            new Selected{impl.get(), impl->ids.back().get()},
            [](gpointer data, GClosure*) { delete static_cast<Selected*>(data); }, GConnectFlags{});
        if (entry.id == "show") show_item = item;
    }
    impl->show_checks();
    gtk_widget_show_all(menu);

    wrap_fallback();
    AppIndicator* indicator =
        app_indicator_new(kIconName, icon.name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!indicator) return fail(std::string(texts::kIndicatorFailed));
    impl->indicator = indicator;
    g_object_set_data(G_OBJECT(indicator), "mewlin-tray", impl.get());
    app_indicator_set_icon_full(indicator, icon.name.c_str(), std::string(texts::kTooltip).c_str());
    // Tray hosts show the title as the icon's tooltip.
    app_indicator_set_title(indicator, std::string(texts::kTooltip).c_str());
    app_indicator_set_menu(indicator, GTK_MENU(menu));
    // A left click opens the menu (the tray hosts' own behaviour); the middle click, the one
    // the hosts pass on to the program, shows or hides the cat.
    if (show_item) app_indicator_set_secondary_activate_target(indicator, show_item);
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    return std::unique_ptr<Tray>(new Tray(std::move(impl)));
}

}  // namespace mewlin::tray
