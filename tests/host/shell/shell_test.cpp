// The window shell with real web views: needs an X display and is skipped without one.
#include "shell/shell.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include "shell/gtk_styles.hpp"
#include "shell/ui_thread.hpp"

namespace mewlin::shell {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Page "one" runs the checks and reports. Page "two" (hidden) loads when "one" shows it, just
// before the events go out, and reports every event it sees; page "three" is never shown.
const std::map<std::string, std::string, std::less<>> kPages = {
    {"/one.html", R"(<!doctype html><meta charset="utf-8"><body><script type="module">
import { ready } from './lib.js';
const m = window.__mewlin;
const got = [];
m.dispatch = (name, payload) => got.push([name, payload === undefined ? '(none)' : payload]);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
await m.invoke('show_two');
await m.emit('ping', { s: '<\/script>\u2028"' });
await m.emit('bare');
// Far too long, or cut short by a NUL: refused, and no page hears them. The snapshot's frames
// may be that long.
const sent = [];
for (const send of [
  () => m.emit('oversized', 'x'.repeat(5 << 20)),
  () => window.webkit.messageHandlers.host.postMessage('{"kind":"emit","name":"cut"}\0tail'),
  () => m.invoke('encode_snapshot_webm', { frames: ['x'.repeat(5 << 20)] }),
]) {
  try { await send(); sent.push('sent'); } catch (e) { sent.push(e.message); }
}
await m.invoke('host_emit');
const echo = await m.invoke('echo', { a: [1, 'x'], ready });
let refused = null;
try { await m.invoke('refuse'); } catch (e) { refused = [e instanceof Error, e.message]; }
const missing = (await fetch('./nope.js')).status;
const type = (await fetch('./lib.js')).headers.get('content-type');
await m.invoke('resize');
const geometry = await m.invoke('geometry');
// A fixed-size window shrinks as well as it grows.
await m.invoke('shrink');
const shrunk = await m.invoke('geometry');
const bounded = await m.invoke('oversize');
for (let i = 0; i < 200 && !(await m.invoke('two_ready')); i++) await sleep(25);
await m.emit('unheard-by-two');
await sleep(200);
const download = async (name) => {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob(['喵 snapshot'], { type: 'text/plain' }));
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  for (let i = 0; i < 200 && !got.some(([n, p]) => n === 'mewlin-download' && p.suggested === name); i++) await sleep(25);
};
await download('mewlin-1.txt');
await m.invoke('downloaded');
await download('refused.txt');
// Leaving the app origin is refused: the page stays and goes on.
location.href = 'https://example.com/';
window.open('mailto:hello@mewlin.example.com');
await sleep(300);
const stayed = location.href;
const styles = await m.invoke('styles');
await m.invoke('report', { sent, echo, refused, missing, type, got, geometry, shrunk, bounded, stayed, styles });
// The page hangs on the exit event: the host waits for it a little, then ends anyway.
m.dispatch = (name) => {
  if (name !== 'mewlin-exit') return;
  m.invoke('heard_exit');
  const end = Date.now() + 3000;
  while (Date.now() < end);
};
m.close();
await m.invoke('finish');
</script>)"},
    {"/lib.js", "export const ready = true;\n"},
    {"/three.html", "<script>window.__mewlin.invoke('loaded');</script>"},
    {"/two.html", R"(<!doctype html><meta charset="utf-8"><script>
let order = 0;
// The exit event has a test of its own.
window.__mewlin.dispatch = (name, payload) => name === 'mewlin-exit' ||
  window.__mewlin.invoke('seen', { order: order++, name, payload: payload === undefined ? '(none)' : payload });
window.__mewlin.ignore('unheard-by-two');
window.__mewlin.invoke('loaded');
</script>)"},
};

struct Session {
    bool ran = false;
    json report;
    std::vector<json> seen_by_two;
    std::vector<std::string> callers;
    bool one_visible_after_close = true;
    bool timed_out = false;
    std::vector<std::string> suggested_names;
    std::string downloaded;  // the saved file's content
    bool heard_exit = false;
    long long exit_ms = -1;  // from request_exit to the end of the event loop
};

Session run_session() {
    Session session;
    const fs::path root = fs::temp_directory_path() / ("mewlin-shell-" + std::to_string(getpid()));
    std::mutex mutex;
    bool two_loaded = false;
    Shell* shell_ptr = nullptr;
    std::chrono::steady_clock::time_point exit_asked;

    ShellConfig config;
    config.scheme = "mewlin";
    config.data_dir = root / "data";
    config.cache_dir = root / "cache";
    config.windows = {
        WindowEntry{.label = "one",
                    .page = "one.html",
                    .title = "one",
                    .width = 300,
                    .height = 200,
                    .min_width = 100,
                    .min_height = 80,
                    .max_width = 1000,
                    .max_height = 700,
                    .visible = true,
                    .decorated = false,
                    .resizable = false},
        WindowEntry{
            .label = "two", .page = "two.html", .title = "two", .width = 200, .height = 100},
        WindowEntry{
            .label = "three", .page = "three.html", .title = "three", .width = 200, .height = 100},
    };
    config.serve = [](std::string_view path) -> std::optional<ServedFile> {
        auto it = kPages.find(path);
        if (it == kPages.end()) return std::nullopt;
        return ServedFile{
            {it->second.begin(), it->second.end()},
            path.ends_with(".js") ? "text/javascript; charset=utf-8" : "text/html; charset=utf-8"};
    };
    config.download_path = [&](std::string_view suggested) -> Result<fs::path> {
        std::lock_guard lock(mutex);
        session.suggested_names.push_back(std::string(suggested));
        if (suggested == "refused.txt") return fail("磁盘已满");
        return root / "downloads" / "saved.txt";
    };
    config.command = [&](std::string_view cmd, const json& args,
                         std::string_view caller) -> Result<std::string> {
        Shell& shell = *shell_ptr;
        std::lock_guard lock(mutex);
        session.callers.push_back(std::string(cmd) + "@" + std::string(caller));
        if (cmd == "loaded") two_loaded = true;
        if (cmd == "two_ready") return two_loaded ? "true" : "false";
        if (cmd == "echo") return args.dump();
        if (cmd == "refuse") return fail("拒绝：refuse");
        if (cmd == "seen") session.seen_by_two.push_back(args);
        if (cmd == "show_two") {
            if (auto shown = shell.present("two"); !shown) return fail(shown.error());
        }
        if (cmd == "host_emit") {
            // From this worker thread, in order, with payload text straight from the host.
            // Pointer moves may wait to go with what follows; the last one goes on its own.
            shell.emit_json("input-event", R"({"kind":"mouse","x":1})");
            shell.emit("from-host", json{{"n", 1}});
            shell.emit_json("input-event", R"({"kind":"mouse","x":2})");
            shell.emit_json("input-event", R"({"kind":"mouse","x":3})");
            shell.emit_json("from-host", R"({"n":2})");
            shell.emit("from-host", std::nullopt);
            shell.emit_json("input-event", R"({"kind":"mouse","x":4})");
        }
        if (cmd == "resize") {
            if (auto done = shell.set_size(caller, 320, 240); !done) return fail(done.error());
            if (auto done = shell.move(caller, 40, 30); !done) return fail(done.error());
        }
        if (cmd == "shrink") {
            if (auto done = shell.set_size(caller, 180, 130); !done) return fail(done.error());
        }
        if (cmd == "oversize") {
            // Beyond its own limits, and beyond the screen (1280 × 800) for one that has none.
            json sizes = json::object();
            const auto size_of = [&](const char* label, double w, double h) {
                if (auto done = shell.set_size(label, w, h); !done) return json(done.error());
                auto g = shell.geometry(label);
                if (!g) return json(g.error());
                return json{g->width, g->height};
            };
            sizes["one"] = size_of("one", 1e9, 20);
            sizes["two"] = size_of("two", 30000, 30000);
            if (auto done = shell.set_size("one", 180, 130); !done) return fail(done.error());
            return sizes.dump();
        }
        if (cmd == "geometry") {
            auto g = shell.geometry(caller);
            if (!g) return fail(g.error());
            return json{{"x", g->position.x},
                        {"y", g->position.y},
                        {"w", g->width},
                        {"h", g->height},
                        {"scale", g->scale.value_or(-1)}}
                .dump();
        }
        if (cmd == "downloaded") {
            std::ifstream in(root / "downloads" / "saved.txt", std::ios::binary);
            session.downloaded.assign(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
            return session.downloaded.empty() ? "false" : "true";
        }
        if (cmd == "styles") {
            // Each change of the frame is told to a watcher, whoever made it.
            GtkWindowStyles styles(shell);
            const auto window = shell.native_handle("one");
            if (!window) return fail("no native window");
            // The watch lasts as long as the window: the count must too.
            auto told = std::make_shared<std::atomic<int>>(0);
            json counts = json::array();
            counts.push_back(styles.watch_changes(*window, [told] { ++*told; }));
            const auto note = [&] { counts.push_back(told->exchange(0) > 0); };
            styles.set_style(*window, platform::kGwlStyle, platform::kWsCaption);
            note();
            const auto decorate = [&](bool on) {
                ui::call<bool>(
                    [&] {
                        gtk_window_set_decorated(GTK_WINDOW(shell.gtk_window(*window)), on);
                        return true;
                    },
                    false);
            };
            decorate(false);
            note();
            decorate(true);
            note();
            styles.set_style(*window, platform::kGwlStyle, 0);
            note();
            // Unchanged: not told.
            decorate(false);
            *told = 0;
            decorate(false);
            note();
            return counts.dump();
        }
        if (cmd == "report") session.report = args;
        if (cmd == "heard_exit") session.heard_exit = true;
        if (cmd == "finish") {
            session.one_visible_after_close = shell.is_visible("one").value_or(true);
            exit_asked = std::chrono::steady_clock::now();
            shell.request_exit();
        }
        return "null";
    };

    fs::create_directories(root / "downloads");
    Shell shell(std::move(config));
    shell_ptr = &shell;
    if (!shell.start()) return session;
    g_timeout_add_seconds(
        30,
        +[](gpointer data) -> gboolean {
            auto* s = static_cast<std::pair<Shell*, Session*>*>(data);
            s->second->timed_out = true;
            s->first->request_exit();
            return G_SOURCE_REMOVE;
        },
        new std::pair<Shell*, Session*>(&shell, &session));
    shell.run();
    session.exit_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - exit_asked)
                          .count();
    session.ran = true;
    fs::remove_all(root);
    return session;
}

class ShellSession : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display || !gtk_init_check(nullptr, nullptr)) return;
        session_ = new Session(run_session());
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override {
        if (!session_) GTEST_SKIP() << "needs an X display";
        ASSERT_TRUE(session_->ran);
        ASSERT_FALSE(session_->timed_out)
            << "the pages did not finish; calls: " << json(session_->callers).dump();
    }
    static Session* session_;
};
Session* ShellSession::session_ = nullptr;

TEST_F(ShellSession, CommandsAnswerWithTheirResultOrAnError) {
    const json& r = session_->report;
    EXPECT_EQ(r["echo"], json::parse(R"({"a":[1,"x"],"ready":true})"));
    EXPECT_EQ(r["refused"], json::parse(R"([true,"拒绝：refuse"])"));
    // Commands name the window whose page sent them.
    for (const std::string& call : session_->callers) {
        const bool from_two = call == "loaded@two" || call == "seen@two";
        EXPECT_TRUE(from_two || call.ends_with("@one")) << call;
    }
}

TEST_F(ShellSession, ServesModulesAndAnswersUnknownPathsWithNotFound) {
    EXPECT_EQ(session_->report["missing"], 404);
    EXPECT_EQ(session_->report["type"], "text/javascript; charset=utf-8");
}

TEST_F(ShellSession, AHiddenWindowsPageLoadsOnlyWhenTheWindowIsShown) {
    for (const std::string& call : session_->callers) EXPECT_NE(call, "loaded@three");
    EXPECT_TRUE(std::ranges::find(session_->callers, "loaded@two") != session_->callers.end());
}

// Page two was still loading when the first events went out: it gets them all, in order, but
// for the one it said it ignores.
TEST_F(ShellSession, EventsReachEveryPageInOrderIntact) {
    const json expected = json::parse(R"x([["ping",{"s":"</script>\u2028\""}],["bare","(none)"],
        ["input-event",{"kind":"mouse","x":1}],["from-host",{"n":1}],
        ["input-event",{"kind":"mouse","x":2}],["input-event",{"kind":"mouse","x":3}],
        ["from-host",{"n":2}],["from-host","(none)"],["input-event",{"kind":"mouse","x":4}]])x");
    // The emitter receives its own events too. (Download reports have a test of their own.)
    const auto without_downloads = [](const json& events) {
        json kept = json::array();
        for (const json& e : events)
            if (e[0] != "mewlin-download") kept.push_back(e);
        return kept;
    };
    json to_one = expected;
    to_one.push_back(json::parse(R"x(["unheard-by-two","(none)"])x"));
    EXPECT_EQ(without_downloads(session_->report["got"]), to_one);
    // The reports run on the command workers, which may take them in any order: sort them back
    // into the order the page received the events.
    std::vector<json> reports = session_->seen_by_two;
    std::ranges::sort(reports, {}, [](const json& s) { return s["order"].get<int>(); });
    json seen = json::array();
    for (const json& s : reports) seen.push_back({s["name"], s["payload"]});
    EXPECT_EQ(without_downloads(seen), expected);
}

TEST_F(ShellSession, MessagesTooLongOrCutShortAreRefused) {
    EXPECT_EQ(session_->report["sent"], json::parse(R"(["消息格式无效","消息格式无效","sent"])"));
    // Neither reached a page: EventsReachEveryPageInOrderIntact sees every event each one got.
    EXPECT_TRUE(std::ranges::find(session_->callers, "encode_snapshot_webm@one") !=
                session_->callers.end());
}

// The bounds read right after the change already show it.
TEST_F(ShellSession, ResizesAndMovesAWindowTheUserCannotResize) {
    const json& g = session_->report["geometry"];
    EXPECT_EQ(g["x"], 40);
    EXPECT_EQ(g["y"], 30);
    EXPECT_EQ(g["w"], 320);
    EXPECT_EQ(g["h"], 240);
    EXPECT_EQ(g["scale"], 1.0);
    const json& s = session_->report["shrunk"];
    EXPECT_EQ(s["w"], 180);
    EXPECT_EQ(s["h"], 130);
    // Sizes asked beyond a window's limits or its monitor are held to them.
    EXPECT_EQ(session_->report["bounded"], json::parse(R"({"one":[1000,80],"two":[1280,800]})"));
}

TEST_F(ShellSession, PageDownloadsGoWhereTheHostSaysAndEveryPageHearsHowTheyEnded) {
    EXPECT_EQ(session_->suggested_names, (std::vector<std::string>{"mewlin-1.txt", "refused.txt"}));
    EXPECT_EQ(session_->downloaded, "喵 snapshot");
    json reports = json::array();
    for (const json& e : session_->report["got"])
        if (e[0] == "mewlin-download") reports.push_back(e[1]);
    EXPECT_EQ(reports, json::parse(R"([
        {"suggested":"mewlin-1.txt","file":"saved.txt","ok":true,"message":""},
        {"suggested":"refused.txt","file":"","ok":false,"message":"磁盘已满"}])"));
}

TEST_F(ShellSession, FrameChangesAreToldToAWatcherWhoeverMadeThem) {
    // Watching, the program's own write, a frame taken off and put back by other code, the
    // program's write again, an unchanged frame.
    EXPECT_EQ(session_->report["styles"], json::parse("[true, true, true, true, true, false]"));
}

TEST_F(ShellSession, PagesStayOnTheAppOrigin) {
    EXPECT_EQ(session_->report["stayed"], "mewlin://app/one.html");
}

TEST_F(ShellSession, ClosingFromThePageHidesItsWindow) {
    EXPECT_FALSE(session_->one_visible_after_close);
}

// Page one hangs on the exit event for 3 s: the exit waits about a second for it, then ends.
TEST_F(ShellSession, AnExitTellsThePagesAndWaitsForThemButNotForAHungOne) {
    EXPECT_TRUE(session_->heard_exit);
    EXPECT_GE(session_->exit_ms, 900);
    EXPECT_LT(session_->exit_ms, 2000);
}

}  // namespace
}  // namespace mewlin::shell
