#include "system/autostart.hpp"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "system/paths.hpp"
#include "temp_dir.hpp"

namespace mewlin::system {
namespace {

using mewlin::testing::read_file;
using mewlin::testing::TempDir;

// Starts the entry the way a desktop's session does at login.
bool launch_entry(const std::filesystem::path& entry) {
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
    if (!info) return false;
    GError* error = nullptr;
    const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
    if (error) ADD_FAILURE() << error->message;
    g_clear_error(&error);
    g_object_unref(info);
    return launched;
}

// A string key of the entry, read back as a desktop reads it.
std::string entry_key(const std::filesystem::path& entry, const char* key) {
    GKeyFile* file = g_key_file_new();
    std::string out;
    if (g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, nullptr)) {
        gchar* value = g_key_file_get_string(file, "Desktop Entry", key, nullptr);
        if (value) out = value;
        g_free(value);
    }
    g_key_file_free(file);
    return out;
}

// The Exec line read back by the entry rules: string escapes, then quoting, then "%%".
std::vector<std::string> exec_argv(const std::filesystem::path& entry) {
    GKeyFile* file = g_key_file_new();
    std::vector<std::string> out;
    if (g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, nullptr)) {
        gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
        gchar** argv = nullptr;
        if (exec && g_shell_parse_argv(exec, nullptr, &argv, nullptr)) {
            for (gchar** a = argv; *a; ++a) {
                std::string arg;
                for (const char* c = *a; *c; ++c) {
                    arg += *c;
                    if (c[0] == '%' && c[1] == '%') ++c;
                }
                out.push_back(arg);
            }
        }
        g_strfreev(argv);
        g_free(exec);
    }
    g_key_file_free(file);
    return out;
}

TEST(Autostart, TheEntryStartsTheProgramWhateverItsPath) {
    // Characters that quoting, field codes, string escapes or a shell would take apart.
    const char* folders[] = {
        "plain",       "with space", "it's mine",       "100% cat %u",
        "喵 趣",       "quote\"d",   "back\\slash\\\\", "$HOME `x`",
        "a;b & c|d>e", "tab\there",  "new\nline",       "~tilde #hash *?(",
    };
    for (const char* folder : folders) {
        TempDir dir;
        const std::filesystem::path program = dir.path / folder / "mewlin";
        std::filesystem::create_directories(program.parent_path());
        // The stand-in writes down the path it was started as.
        std::ofstream(program) << "#!/bin/sh\nprintf '%s' \"$0\" > \"$0.ran\"\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);

        ASSERT_TRUE(set_autostart(dir.path, program, true)) << folder;
        const auto entry = autostart_file(dir.path);
        EXPECT_EQ(exec_argv(entry), std::vector<std::string>{program.string()}) << folder;
        // Session managers that look only at TryExec skip the entry once the program has gone.
        EXPECT_EQ(entry_key(entry, "TryExec"), program.string()) << folder;
        // GLib looks the program up before it undoes "%%", so it cannot load such an entry;
        // readers that follow the entry rules can.
        if (program.string().find('%') != std::string::npos) continue;
        ASSERT_TRUE(launch_entry(entry)) << folder;
        const auto ran = program.string() + ".ran";
        for (int i = 0; i < 500 && read_file(ran).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(read_file(ran), program.string()) << folder;
    }
}

TEST(Autostart, EntryIsAnApplicationWithTheIconAndTheQuotedPath) {
    const std::string entry = autostart_entry("/opt/Mewlin Apps/mewlin");
    EXPECT_TRUE(entry.starts_with("[Desktop Entry]\n"));
    for (const char* line : {"\nType=Application\n", "\nExec=\"/opt/Mewlin Apps/mewlin\"\n",
                             "\nIcon=com.mewlin.Mewlin\n", "\nName=Mewlin\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
}

TEST(Autostart, PresenceIsTheStateAndDeletingAMissingEntryFails) {
    TempDir dir;
    const std::filesystem::path exe = "/usr/bin/mewlin";
    EXPECT_FALSE(autostart_enabled(dir.path));
    auto missing = set_autostart(dir.path, exe, false);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "错误：找不到开机自启项 " + autostart_file(dir.path).string());

    EXPECT_TRUE(set_autostart(dir.path, exe, true));
    EXPECT_TRUE(set_autostart(dir.path, "/opt/other/mewlin", true));
    EXPECT_TRUE(autostart_enabled(dir.path));
    EXPECT_NE(read_file(autostart_file(dir.path)).find("Exec=\"/opt/other/mewlin\"\n"),
              std::string::npos);

    EXPECT_TRUE(set_autostart(dir.path, exe, false));
    EXPECT_FALSE(autostart_enabled(dir.path));
}

// What the desktops' start-up tools leave behind when the user switches the entry off there.
TEST(Autostart, AnEntrySwitchedOffReadsAsOff) {
    const std::string head = "[Desktop Entry]\nType=Application\nName=Mewlin\nExec=/bin/sh\n";
    const struct {
        const char* name;
        std::string text;
        bool on;
    } cases[] = {
        {"plain", head, true},
        {"Hidden=true", head + "Hidden=true\n", false},
        {"Hidden=false", head + "Hidden=false\n", true},
        {"GNOME off", head + "X-GNOME-Autostart-enabled=false\n", false},
        {"GNOME on", head + "X-GNOME-Autostart-enabled=true\n", true},
        {"not an entry", "Exec=/bin/sh\n", false},
        {"other group only", "[Desktop Action x]\nExec=/bin/sh\n", false},
    };
    for (const auto& c : cases) {
        for (const bool legacy : {false, true}) {
            TempDir dir;
            const auto file = legacy ? legacy_autostart_file(dir.path) : autostart_file(dir.path);
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file) << c.text;
            EXPECT_EQ(autostart_enabled(dir.path), c.on)
                << c.name << (legacy ? " (earlier name)" : "");
        }
    }
    // Switching on again writes an entry that starts: the switch-off keys are gone.
    TempDir dir;
    std::filesystem::create_directories(autostart_file(dir.path).parent_path());
    std::ofstream(autostart_file(dir.path))
        << head << "Hidden=true\nX-GNOME-Autostart-enabled=false\n";
    ASSERT_TRUE(set_autostart(dir.path, "/bin/sh", true));
    EXPECT_TRUE(autostart_enabled(dir.path));
}

TEST(Autostart, TheEntryIsNamedAfterTheApplication) {
    EXPECT_EQ(autostart_file("/c"),
              std::filesystem::path("/c/autostart/com.mewlin.Mewlin.desktop"));
}

// Users who switched start at login on in an earlier version have the entry under its old name.
TEST(Autostart, AnEntryUnderTheEarlierNameCountsAndIsReplacedOrRemoved) {
    const std::filesystem::path exe = "/usr/bin/mewlin";
    const auto write_legacy = [](const std::filesystem::path& config) {
        std::filesystem::create_directories(config / "autostart");
        std::ofstream(legacy_autostart_file(config)) << autostart_entry("/opt/old/mewlin");
    };
    {
        TempDir dir;
        write_legacy(dir.path);
        EXPECT_TRUE(autostart_enabled(dir.path));
        ASSERT_TRUE(set_autostart(dir.path, exe, false));
        EXPECT_FALSE(std::filesystem::exists(legacy_autostart_file(dir.path)));
        EXPECT_FALSE(autostart_enabled(dir.path));
    }
    {
        TempDir dir;
        write_legacy(dir.path);
        ASSERT_TRUE(set_autostart(dir.path, exe, true));
        EXPECT_TRUE(std::filesystem::exists(autostart_file(dir.path)));
        EXPECT_FALSE(std::filesystem::exists(legacy_autostart_file(dir.path)));
        ASSERT_TRUE(set_autostart(dir.path, exe, false));
        EXPECT_FALSE(autostart_enabled(dir.path));
    }
    {
        // Both present (a new entry written while the old one could not go): off removes both.
        TempDir dir;
        write_legacy(dir.path);
        std::ofstream(autostart_file(dir.path)) << autostart_entry(exe.string());
        ASSERT_TRUE(set_autostart(dir.path, exe, false));
        EXPECT_FALSE(autostart_enabled(dir.path));
    }
}

TEST(Autostart, APathThatIsNotUtf8IsRefused) {
    TempDir dir;
    EXPECT_FALSE(set_autostart(dir.path, "/opt/\xff\xfe/mewlin", true));
    EXPECT_FALSE(autostart_enabled(dir.path));
}

TEST(PrivateDirectory, IsCreatedOrNarrowedToTheOwnerAndNeverALink) {
    TempDir dir;
    const auto fresh = dir.path / "a" / "mewlin";
    ASSERT_TRUE(private_directory(fresh));
    EXPECT_EQ(std::filesystem::status(fresh).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    const auto wide = dir.path / "wide";
    std::filesystem::create_directory(wide);
    std::filesystem::permissions(wide, std::filesystem::perms::all);
    ASSERT_TRUE(private_directory(wide));
    EXPECT_EQ(std::filesystem::status(wide).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    const auto link = dir.path / "link";
    std::filesystem::create_directory_symlink(wide, link);
    EXPECT_FALSE(private_directory(link));
    const auto file = dir.path / "file";
    std::ofstream(file) << "x";
    EXPECT_FALSE(private_directory(file));
}

// The records folder as earlier versions left it: readable by every user of the machine.
TEST(PrivateTree, NarrowsTheFolderAndEverythingInItButNothingBehindALink) {
    namespace fs = std::filesystem;
    using fs::perms;
    TempDir dir;
    const auto mode = [](const fs::path& p) {
        return fs::symlink_status(p).permissions() & perms::all;
    };
    const auto wide = perms::owner_all | perms::group_read | perms::group_exec |
                      perms::others_read | perms::others_exec;
    const auto shared_file = perms::owner_read | perms::owner_write | perms::group_read |
                             perms::group_write | perms::others_read;
    const auto data = dir.path / "data" / "mewlin";
    const auto outside = dir.path / "outside";
    fs::create_directories(data / "storage" / "deep");
    fs::create_directories(outside);
    for (const auto& f :
         {data / "a.localstorage", data / "storage" / "deep" / "b", outside / "c"}) {
        std::ofstream(f) << "x";
        fs::permissions(f, shared_file);
    }
    std::ofstream(data / "run") << "x";
    fs::permissions(data / "run", perms::owner_all | perms::group_exec | perms::others_exec);
    for (const auto& d : {data, data / "storage", data / "storage" / "deep", outside})
        fs::permissions(d, wide);
    fs::create_symlink(outside / "c", data / "file-link");
    fs::create_directory_symlink(outside, data / "dir-link");

    ASSERT_TRUE(make_private_tree(data));
    const perms owner_rw = perms::owner_read | perms::owner_write;
    const struct {
        fs::path path;
        perms want;
    } cases[] = {
        {data, perms::owner_all},
        {data / "storage", perms::owner_all},
        {data / "storage" / "deep", perms::owner_all},
        {data / "a.localstorage", owner_rw},
        {data / "storage" / "deep" / "b", owner_rw},
        {data / "run", perms::owner_all},
        // Behind the links: untouched.
        {outside, wide},
        {outside / "c", shared_file},
    };
    for (const auto& c : cases) EXPECT_EQ(mode(c.path), c.want) << c.path;

    // Missing: made private; a link in the folder's place is refused and not followed.
    ASSERT_TRUE(make_private_tree(dir.path / "fresh" / "mewlin"));
    EXPECT_EQ(mode(dir.path / "fresh" / "mewlin"), perms::owner_all);
    fs::create_directory_symlink(outside, dir.path / "linked");
    EXPECT_FALSE(make_private_tree(dir.path / "linked"));
    EXPECT_EQ(mode(outside), wide);
}

}  // namespace
}  // namespace mewlin::system
