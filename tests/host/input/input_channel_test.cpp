#include "input/input_channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "input/input_forwarder.hpp"

namespace mewlin::input {
namespace {

InputEvent numbered(std::uint32_t producer, std::int32_t seq) {
    return {"key", producer, seq, 0, 0, 0, 0.0f};
}

TEST(InputChannel, SendsWithoutAReceiverAndDeliversInOrder) {
    InputChannel channel;
    for (int i = 0; i < 50000; ++i) ASSERT_TRUE(channel.send(numbered(0, i)));
    for (int i = 0; i < 50000; ++i) ASSERT_EQ(channel.receive()->x, i);
}

TEST(InputChannel, KeepsEachSendersOrderAcrossThreads) {
    InputChannel channel;
    constexpr int kProducers = 4;
    constexpr int kEach = 20000;
    std::vector<std::jthread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&channel, p] {
            for (int i = 0; i < kEach; ++i) channel.send(numbered(p, i));
        });
    }
    std::vector<int> next(kProducers, 0);
    for (int n = 0; n < kProducers * kEach; ++n) {
        const auto e = channel.receive();
        ASSERT_TRUE(e.has_value());
        ASSERT_EQ(e->x, next[e->code]++) << "producer " << e->code;
    }
    EXPECT_EQ(next, std::vector<int>(kProducers, kEach));
}

TEST(InputChannel, ReceiveWaitsForASendAndEndsAfterCloseOnceDrained) {
    InputChannel channel;
    std::vector<std::int32_t> got;
    std::jthread receiver([&] {
        while (auto e = channel.receive()) got.push_back(e->x);
    });
    channel.send(numbered(0, 1));
    channel.send(numbered(0, 2));
    channel.close();
    receiver.join();
    EXPECT_EQ(got, (std::vector<std::int32_t>{1, 2}));
    EXPECT_FALSE(channel.send(numbered(0, 3)));
    EXPECT_FALSE(channel.receive().has_value());
}

// The cell lives as long as the process; ctest runs every test in a process of its own.
TEST(InputSender, DropsUntilPublishedAndPublishesOnce) {
    auto channel = std::make_shared<InputChannel>();
    EXPECT_FALSE(send_input(numbered(0, 1)));
    EXPECT_TRUE(publish_input_sender(channel));
    EXPECT_FALSE(publish_input_sender(std::make_shared<InputChannel>()));
    EXPECT_TRUE(send_input(numbered(0, 2)));
    EXPECT_EQ(channel->receive()->x, 2);
}

TEST(InputForwarder, EmitsEveryRecordInOrderAndSurvivesAFailedEmission) {
    InputChannel channel;
    std::vector<std::string> emitted;
    {
        std::jthread forwarder =
            start_input_forwarder(channel, [&emitted](const std::string& json) {
                if (json.find("\"code\":66") != std::string::npos) throw std::runtime_error("x");
                emitted.push_back(json);
            });
        for (std::uint32_t code : {65u, 66u, 67u}) channel.send({"key", code, 0, 0, 0, 0, 0});
        // Stopping closes the channel; what was sent is still emitted.
    }
    EXPECT_EQ(emitted, (std::vector<std::string>{
                           R"({"kind":"key","code":65,"x":0,"y":0,"lx":0,"ly":0,"speed":0.0})",
                           R"({"kind":"key","code":67,"x":0,"y":0,"lx":0,"ly":0,"speed":0.0})"}));
}

}  // namespace
}  // namespace mewlin::input
