#include "shell/event_queue.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace mewlin::shell {
namespace {

using nlohmann::ordered_json;
using Deliver = EventQueue::Deliver;

Event move(int x) {
    return {"input-event", ordered_json{{"kind", "mouse"}, {"x", x}}};
}
Event key() {
    return {"input-event", ordered_json{{"kind", "key"}, {"code", 65}}};
}
Event other(std::string name) {
    return {std::move(name), std::nullopt};
}

TEST(EventQueue, OnlyPointerMovesMayWait) {
    EXPECT_TRUE(may_wait(move(1)));
    EXPECT_FALSE(may_wait(key()));
    EXPECT_FALSE(may_wait({"input-event", ordered_json{{"kind", "click"}}}));
    EXPECT_FALSE(may_wait({"input-event", ordered_json("mouse")}));
    EXPECT_FALSE(may_wait({"input-event", std::nullopt}));
    EXPECT_FALSE(may_wait({"other", ordered_json{{"kind", "mouse"}}}));
}

// m<x> for a move, key, or the name of any other event.
std::string label(const Event& e) {
    if (!e.payload) return e.name;
    if (!e.payload->contains("x")) return "key";
    std::string move = "m";
    move += e.payload->at("x").dump();
    return move;
}

// Each step: a push and the delivery its caller must arrange, or a take by either delivery.
TEST(EventQueue, ArrangesOneDeliveryOfEachKindAtATime) {
    struct Step {
        enum { push, take_now, take_waited } op;
        Event event;
        Deliver expected = Deliver::already;
    };
    const std::vector<Step> steps = {
        {Step::push, move(1), Deliver::after_wait},
        {Step::push, move(2), Deliver::already},
        // Anything else goes at once and takes the waiting moves along.
        {Step::push, key(), Deliver::now},
        {Step::push, move(3), Deliver::already},
        {Step::push, other("a"), Deliver::already},
        {Step::take_now, {}},
        // The wait arranged first is still running: later moves ride on it.
        {Step::push, move(4), Deliver::already},
        {Step::take_waited, {}},
        {Step::push, move(5), Deliver::after_wait},
        {Step::take_waited, {}},
        {Step::push, other("b"), Deliver::now},
        {Step::take_now, {}},
    };
    EventQueue queue;
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        if (step.op == Step::push) {
            EXPECT_EQ(queue.push(step.event), step.expected) << "step " << i;
            continue;
        }
        std::string batch;
        for (const Event& e : queue.take(step.op == Step::take_waited)) batch += label(e) + " ";
        seen.push_back(batch);
    }
    const std::vector<std::string> expected = {"m1 m2 key m3 a ", "m4 ", "m5 ", "b "};
    EXPECT_EQ(seen, expected);
}

TEST(EventQueue, AnAppendedEventIsTakenWithTheQueueAndArrangesNothing) {
    EventQueue queue;
    EXPECT_EQ(queue.push(move(1)), Deliver::after_wait);
    queue.append(other("from-page"));
    const auto batch = queue.take(false);
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[1].name, "from-page");
    // The wait is still arranged; the next key still goes at once.
    EXPECT_EQ(queue.push(move(2)), Deliver::already);
    EXPECT_EQ(queue.push(key()), Deliver::now);
}

}  // namespace
}  // namespace mewlin::shell
