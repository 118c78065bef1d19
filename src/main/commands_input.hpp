// The input source this run got, as the pages are told it: the settings window shows it, and
// the stage tells once what is missing.
#pragma once

#include <string>

#include "platform/evdev/evdev_input_source.hpp"

namespace mewlin::app {

struct InputSourceReport {
    platform::evdev::SourceKind kind = platform::evdev::SourceKind::x11;
    platform::evdev::Missing missing = platform::evdev::Missing::nothing;
};

// Set once by start-up, before the pages can ask.
void publish_input_source(InputSourceReport report);

// {"source", "label", "sees", "missing", "fix"}: missing and fix are empty when nothing is.
std::string input_source_json(const InputSourceReport& report);

// The line for standard error.
std::string input_source_note(const InputSourceReport& report);

}  // namespace mewlin::app
