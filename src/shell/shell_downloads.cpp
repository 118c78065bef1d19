// Page downloads: where they go, and how each one ended.
#include "shell/shell_impl.hpp"

#include <memory>
#include <utility>

#include "shell/navigation.hpp"

namespace mewlin::shell {

namespace {

// Page downloads (and the host's snapshot files) go to the user's download folder. Every page
// hears how each one ended (`mewlin-download`), so the page that asked can tell the user.
struct DownloadNote {
    Shell::Impl* impl = nullptr;
    std::string suggested;
    std::string file;   // the name it is saved under
    std::string error;  // why no destination was given
    bool failed = false;
};

DownloadNote* note_of(WebKitDownload* download) {
    return static_cast<DownloadNote*>(g_object_get_data(G_OBJECT(download), "mewlin-note"));
}

void report_download(const DownloadNote& note, bool ok, std::string_view message) {
    note.impl->events.append(
        {"mewlin-download", download_report(note.suggested, ok ? note.file : "", ok, message)});
    note.impl->flush_events();
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    DownloadNote* note = note_of(download);
    note->suggested = suggested ? suggested : "";
    auto path = note->impl->config.download_path
                    ? note->impl->config.download_path(note->suggested)
                    : Result<std::filesystem::path>(fail(std::string(texts::kDownloadFailed)));
    if (!path) {
        note->error = path.error();
        webkit_download_cancel(download);
        return TRUE;
    }
    note->file = path->filename().string();
    webkit_download_set_destination(download, path->c_str());
    return TRUE;
}

void on_download_failed(WebKitDownload* download, GError*, gpointer) {
    DownloadNote* note = note_of(download);
    note->failed = true;
    report_download(*note, false, note->error.empty() ? texts::kDownloadFailed : note->error);
}

void on_download_finished(WebKitDownload* download, gpointer) {
    // A failure has been reported already; "finished" follows it.
    if (DownloadNote* note = note_of(download); !note->failed) report_download(*note, true, "");
}

}  // namespace

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto note = std::make_unique<DownloadNote>();
    note->impl = static_cast<Shell::Impl*>(data);
    // The download owns its note from here on.
    g_object_set_data_full(G_OBJECT(download), "mewlin-note", note.release(),
                           [](gpointer p) { delete static_cast<DownloadNote*>(p); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), nullptr);
}

}  // namespace mewlin::shell
