// The page side of the bridge (a user script that defines window.__mewlin in every view), the
// messages it sends, and the script that delivers an event into a page. No GTK here.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/types.hpp"

namespace mewlin::shell {

// Runs at document start in every view. window.__mewlin gets invoke(cmd, args) → Promise,
// emit(name, payload) → Promise, close(), listen(name) and ignore(name); bridge.js adds
// dispatch(name, payload) later.
std::string_view bridge_user_script();

// The name of the script message handler the user script posts to.
inline constexpr const char* kHostHandler = "host";

struct InvokeMessage {
    std::string cmd;
    nlohmann::json args;  // as the page sent it; decoded strictly by the command
};
struct EmitMessage {
    std::string name;
    // Empty: the page passed no payload. Ordered so that events keep the sender's key order.
    std::optional<nlohmann::ordered_json> payload;
};
struct CloseMessage {};
// The page has no listener for an event (it ignores it), or has one again (it listens): events
// a page ignores are not sent to it, which spares both processes a call for each one.
struct ListenMessage {
    std::string name;
    bool listening = false;
};
using PageMessage = std::variant<InvokeMessage, EmitMessage, CloseMessage, ListenMessage>;

// Longer event names in a listen or ignore message are refused; ours have a few words.
inline constexpr std::size_t kMaxEventName = 200;

// Arrays and objects nested deeper than this in a message or an event are refused: our pages
// send a few levels, and reading or writing a value recurses once per level.
inline constexpr std::size_t kMaxMessageDepth = 64;

// Our pages' messages are a few kilobytes: a longer one would be copied into the host and, as
// an event, into every page. The limits count characters of the page's string and bytes of its
// UTF-8 text (never fewer).
inline constexpr std::size_t kMaxMessageLength = std::size_t{4} << 20;
// The stage's 3-second snapshot hands the host 45 PNG frames as data URLs in one call: 2.0 M
// characters at the default size, 5.0 M at the largest, 16.7 M at the largest on a doubled
// scale. That command alone may send this much. The user script writes kind and cmd first.
inline constexpr std::size_t kMaxFramesMessageLength = std::size_t{64} << 20;
inline constexpr std::string_view kFramesMessageStart =
    R"({"kind":"invoke","cmd":"encode_snapshot_webm",)";

// The most a message may hold, given its first characters (kFramesMessageStart.size() of them
// are enough): read before the whole text is copied out of the page's string.
std::size_t message_length_limit(std::string_view head);

// Reads one message of the user script (JSON text). One longer than message_length_limit,
// nested deeper than kMaxMessageDepth or holding a NUL byte is refused like any malformed one.
Result<PageMessage> parse_page_message(std::string_view text);

// Events reach a page through one fixed function body, called with a list of events as its
// argument (named kEventArgument): the web process keeps every distinct script it ever
// compiled, so a script text built per event (each pointer position a new one) grows it
// without end. Each event is dispatched on its own, in order; one that throws does not keep
// the rest from the page.
inline constexpr const char* kEventArgument = "e";
inline constexpr std::string_view kEventFunctionBody =
    "var m=window.__mewlin;"
    "if(m&&typeof m.dispatch==='function'){var l=JSON.parse(e);"
    "for(var i=0;i<l.length;i++){try{m.dispatch.apply(m,l[i]);}catch(x){}}}";

// One event as JSON text (valid UTF-8): [name] or [name, payload].
std::string event_argument(std::string_view name,
                           const std::optional<nlohmann::ordered_json>& payload);
// The argument for kEventFunctionBody: a list of event_argument texts as one JSON array.
std::string events_argument(const std::vector<std::string>& events);

}  // namespace mewlin::shell
