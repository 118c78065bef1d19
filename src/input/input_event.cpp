#include "input/input_event.hpp"

#include "platform/json_text.hpp"

namespace mewlin::input {

std::string to_json(const InputEvent& e) {
    using platform::append_json_number;
    std::string out;
    out.reserve(96);
    out += "{\"kind\":";
    platform::append_json_string(out, e.kind);
    out += ",\"code\":" + std::to_string(e.code);
    out += ",\"x\":" + std::to_string(e.x);
    out += ",\"y\":" + std::to_string(e.y);
    out += ",\"lx\":" + std::to_string(e.lx);
    out += ",\"ly\":" + std::to_string(e.ly);
    out += ",\"speed\":";
    append_json_number(out, e.speed);
    if (e.mods != 0) out += ",\"mods\":" + std::to_string(e.mods);
    if (e.covered) out += ",\"covered\":true";
    if (e.over) out += ",\"over\":true";
    out += '}';
    return out;
}

}  // namespace mewlin::input
