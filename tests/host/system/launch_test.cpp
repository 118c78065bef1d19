#include "system/launch.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "temp_dir.hpp"

namespace mewlin::system {
namespace {

using mewlin::testing::TempDir;

TEST(StartProgram, AProgramThatIsNotThereIsAnErrorNamingIt) {
    for (auto start : {start_program, start_program_with_parent}) {
        auto started = start({"mewlin-no-such-program", "x"});
        ASSERT_FALSE(started);
        EXPECT_TRUE(started.error().starts_with("无法启动 mewlin-no-such-program"))
            << started.error();
    }
}

TEST(StartProgram, TheWaitingParentRunsTheProgramAndHoldsNothingOfOurs) {
    TempDir dir;
    const auto marker = dir.path / "ran here";
    ASSERT_TRUE(start_program_with_parent({"touch", marker.string()}));
    for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(marker));

    // A descriptor without close-on-exec, like the display connection: once we close our
    // end, the other end must see the end of the pipe although the started program still runs.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_TRUE(start_program_with_parent({"sleep", "3"}));
    ::close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1) << "the started processes still hold the pipe";
    char c = 0;
    EXPECT_EQ(::read(fds[0], &c, 1), 0);
    ::close(fds[0]);
}

TEST(StartProgram, ProgramsStartedForTheUserDoNotSeeOurOwnVariables) {
    ::setenv("MEWLIN_TEST_USERS_SWITCH", "theirs", 1);
    set_own_variable("MEWLIN_TEST_USERS_SWITCH", "ours");
    set_own_variable("MEWLIN_TEST_OWN_SWITCH", "1");
    // Replaced for this process only, whatever the user set.
    ::setenv("MEWLIN_TEST_USERS_BACKEND", "wayland", 1);
    replace_own_variable("MEWLIN_TEST_USERS_BACKEND", "x11");
    replace_own_variable("MEWLIN_TEST_OWN_BACKEND", "x11");
    EXPECT_STREQ(std::getenv("MEWLIN_TEST_USERS_SWITCH"), "theirs") << "the user's value stays";
    EXPECT_STREQ(std::getenv("MEWLIN_TEST_OWN_SWITCH"), "1") << "ours holds for this process";
    EXPECT_STREQ(std::getenv("MEWLIN_TEST_USERS_BACKEND"), "x11");
    EXPECT_STREQ(std::getenv("MEWLIN_TEST_OWN_BACKEND"), "x11");

    TempDir dir;
    int n = 0;
    for (auto start : {start_program, start_program_with_parent}) {
        const auto out = dir.path / ("env" + std::to_string(n++));
        const auto part = out.string() + ".part";
        const std::string script =
            "env > '" + part + "' && mv '" + part + "' '" + out.string() + "'";
        ASSERT_TRUE(start({"sh", "-c", script}));
        for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        std::string seen = "\n";
        seen += text.str();
        EXPECT_NE(seen.find("\nMEWLIN_TEST_USERS_SWITCH=theirs\n"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("MEWLIN_TEST_OWN_SWITCH"), std::string::npos) << seen;
        EXPECT_NE(seen.find("\nMEWLIN_TEST_USERS_BACKEND=wayland\n"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("MEWLIN_TEST_OWN_BACKEND"), std::string::npos) << seen;
        EXPECT_NE(seen.find("\nPATH="), std::string::npos) << "the rest of the environment goes on";
    }
    ::unsetenv("MEWLIN_TEST_USERS_SWITCH");
    ::unsetenv("MEWLIN_TEST_OWN_SWITCH");
    ::unsetenv("MEWLIN_TEST_USERS_BACKEND");
    ::unsetenv("MEWLIN_TEST_OWN_BACKEND");
}

}  // namespace
}  // namespace mewlin::system
