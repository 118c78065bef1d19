#include "input/input_channel.hpp"

#include <mutex>

namespace mewlin::input {

InputChannel::~InputChannel() {
    free_list(pushed_.exchange(nullptr));
    free_list(pending_);
}

void InputChannel::free_list(Node* node) {
    while (node != nullptr) {
        std::unique_ptr<Node> owned(node);
        node = node->next;
    }
}

bool InputChannel::send(InputEvent event) {
    if (closed_.load(std::memory_order_acquire)) return false;
    auto node = std::make_unique<Node>(Node{std::move(event), nullptr});
    Node* raw = node.release();
    raw->next = pushed_.load(std::memory_order_relaxed);
    while (!pushed_.compare_exchange_weak(raw->next, raw, std::memory_order_release,
                                          std::memory_order_relaxed)) {
    }
    signal_.fetch_add(1, std::memory_order_release);
    signal_.notify_one();
    return true;
}

std::optional<InputEvent> InputChannel::receive() {
    for (;;) {
        if (pending_ != nullptr) {
            std::unique_ptr<Node> node(pending_);
            pending_ = node->next;
            return std::move(node->event);
        }
        const std::uint32_t seen = signal_.load(std::memory_order_acquire);
        const bool closed = closed_.load(std::memory_order_acquire);
        // The pushed list is newest first; reversing it gives the sending order.
        Node* batch = pushed_.exchange(nullptr, std::memory_order_acquire);
        while (batch != nullptr) {
            Node* next = batch->next;
            batch->next = pending_;
            pending_ = batch;
            batch = next;
        }
        if (pending_ != nullptr) continue;
        if (closed) return std::nullopt;
        signal_.wait(seen, std::memory_order_acquire);
    }
}

void InputChannel::close() {
    closed_.store(true, std::memory_order_release);
    signal_.fetch_add(1, std::memory_order_release);
    signal_.notify_all();
}

namespace {

std::once_flag g_publish_once;
std::shared_ptr<InputChannel> g_channel;  // keeps the published channel alive
std::atomic<InputChannel*> g_sender{nullptr};

}  // namespace

bool publish_input_sender(std::shared_ptr<InputChannel> channel) {
    bool published = false;
    std::call_once(g_publish_once, [&] {
        g_channel = std::move(channel);
        g_sender.store(g_channel.get(), std::memory_order_release);
        published = true;
    });
    return published;
}

bool send_input(InputEvent event) {
    InputChannel* channel = g_sender.load(std::memory_order_acquire);
    return channel != nullptr && channel->send(std::move(event));
}

}  // namespace mewlin::input
