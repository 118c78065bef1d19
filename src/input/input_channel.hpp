// The queue from the input poller to the forwarder. Sending never blocks and never waits for
// the pages: records are pushed onto a lock-free list that the one receiver takes whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "input/input_event.hpp"

namespace mewlin::input {

class InputChannel {
  public:
    InputChannel() = default;
    InputChannel(const InputChannel&) = delete;
    InputChannel& operator=(const InputChannel&) = delete;
    ~InputChannel();

    // Any thread. False (the record dropped) once the channel is closed.
    bool send(InputEvent event);
    // One receiving thread. Blocks until a record arrives; records come in the order they were
    // sent. Empty once the channel is closed and every record sent before has been received.
    std::optional<InputEvent> receive();
    // No more sends; wakes the receiver.
    void close();

  private:
    struct Node {
        InputEvent event;
        Node* next = nullptr;
    };
    static void free_list(Node* node);

    std::atomic<Node*> pushed_{nullptr};  // newest first
    Node* pending_ = nullptr;             // receiver-only, oldest first
    std::atomic<std::uint32_t> signal_{0};
    std::atomic<bool> closed_{false};
};

// The process-wide sending end: published once at start, before any thread sends. The first
// publication wins; later ones are ignored (returns false).
bool publish_input_sender(std::shared_ptr<InputChannel> channel);

// Sends into the published channel; the record is dropped while nothing is published.
// Returns whether the record was queued.
bool send_input(InputEvent event);

}  // namespace mewlin::input
