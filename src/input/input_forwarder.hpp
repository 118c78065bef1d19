// The thread that hands every input record to the pages, one event per record, in order.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "input/input_channel.hpp"

namespace mewlin::input {

using EmitInput = std::function<void(const std::string& json)>;

// Receives until the channel is closed and emits each record's JSON form; a failing emission
// (an exception) is dropped and the next record goes on. Stopping the thread closes the
// channel, so the thread ends once it has emitted what was already sent.
std::jthread start_input_forwarder(InputChannel& channel, EmitInput emit);

}  // namespace mewlin::input
