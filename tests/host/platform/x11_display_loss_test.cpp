// Connections to an X server of the test's own, which it then ends: the process must go on,
// hear of the loss once, and neither spin nor wait on the dead connections. In a program of
// its own, since the handling holds for the whole process.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/x11/x11_display.hpp"
#include "platform/x11/xlib.hpp"

extern char** environ;

namespace mewlin::platform::x11 {
namespace {

std::atomic<int> g_told{0};

void count_loss() {
    ++g_told;
}

// Xvfb on a free display number; the number once it listens, or empty.
std::string start_xvfb(pid_t& pid) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const int spawned =
        posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char c = 0;
    while (spawned == 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    return number;
}

TEST(DisplayLoss, IsToldOnceAndLeavesNothingWaitingOrSpinning) {
    pid_t server = 0;
    const std::string number = start_xvfb(server);
    if (number.empty()) GTEST_SKIP() << "no Xvfb";
    const std::string name = ":" + number;
    handle_display_loss(count_loss);
    DisplayPtr first = open_private_display(name.c_str());
    DisplayPtr second = open_private_display(name.c_str());
    ASSERT_TRUE(first && second);
    XSync(first.get(), False);
    EXPECT_FALSE(display_lost());

    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    for (Display* dpy : {first.get(), second.get()}) {
        XSync(dpy, False);
        // Dead: calls return at once, and its descriptor no longer wakes a poll.
        Window root = 0, child = 0;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        EXPECT_FALSE(
            XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &x, &y, &wx, &wy, &mask));
        pollfd p{ConnectionNumber(dpy), POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 50), 0);
    }
    EXPECT_TRUE(display_lost());
    EXPECT_EQ(g_told.load(), 1);

    // Closing them must not wait for answers from the server that has gone.
    auto closed = std::async(std::launch::async, [&] {
        first.reset();
        second.reset();
    });
    if (closed.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
        ADD_FAILURE() << "closing a dead connection hangs";
        std::_Exit(1);
    }
}

}  // namespace
}  // namespace mewlin::platform::x11
