#include "shell/page_bridge.hpp"

#include <set>
#include <string>
#include <vector>

#include "platform/json_text.hpp"
#include "shell/shell_texts.hpp"

namespace mewlin::shell {

std::string_view bridge_user_script() {
    // Messages travel as JSON text so the host reads exactly what JSON.stringify wrote.
    // A refused command rejects with a plain Error whose message is the host's text.
    static constexpr std::string_view kScript = R"js((function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var host = handlers && handlers.host;
  if (!host) return;
  var toError = function (e) {
    if (e instanceof Error && e.constructor === Error) return e;
    return new Error(e && typeof e.message === 'string' ? e.message : String(e));
  };
  var send = function (message) {
    var text;
    try {
      text = JSON.stringify(message);
    } catch (e) {
      return Promise.reject(toError(e));
    }
    return host.postMessage(text).catch(function (e) { throw toError(e); });
  };
  var previous = window.__mewlin;
  window.__mewlin = {
    invoke: function (cmd, args) {
      return send({ kind: 'invoke', cmd: String(cmd), args: args === undefined ? {} : args });
    },
    emit: function (name, payload) {
      var message = { kind: 'emit', name: String(name) };
      if (payload !== undefined) message.payload = payload;
      return send(message).then(function () { return undefined; });
    },
    close: function () {
      send({ kind: 'close' }).catch(function () {});
    },
    listen: function (name) {
      send({ kind: 'listen', name: String(name) }).catch(function () {});
    },
    ignore: function (name) {
      send({ kind: 'ignore', name: String(name) }).catch(function () {});
    },
    dispatch: previous && typeof previous.dispatch === 'function' ? previous.dispatch : undefined
  };
})();
)js";
    return kScript;
}

std::size_t message_length_limit(std::string_view head) {
    return head.starts_with(kFramesMessageStart) ? kMaxFramesMessageLength : kMaxMessageLength;
}

Result<PageMessage> parse_page_message(std::string_view text) {
    // JSON text holds no NUL byte (JSON.stringify escapes it): one means the text was cut or
    // made by hand, and a reader that stops there would see another message.
    if (text.size() > message_length_limit(text) || text.find('\0') != std::string_view::npos)
        return fail(std::string(texts::kBadMessage));
    if (!platform::json_depth_at_most(text, kMaxMessageDepth))
        return fail(std::string(texts::kBadMessage));
    // A key given twice in one object would silently take its last value: what a checker that
    // read the first one approved need not be what runs. Such a message is malformed.
    using Json = nlohmann::ordered_json;
    std::vector<std::set<std::string>> keys;
    bool duplicate = false;
    const Json::parser_callback_t note_keys = [&](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start) {
            keys.emplace_back();
        } else if (event == Json::parse_event_t::object_end) {
            if (!keys.empty()) keys.pop_back();
        } else if (event == Json::parse_event_t::key && !keys.empty()) {
            if (!keys.back().insert(parsed.get<std::string>()).second) duplicate = true;
        }
        return true;
    };
    auto message = Json::parse(text, note_keys, false);
    if (duplicate || message.is_discarded() || !message.is_object())
        return fail(std::string(texts::kBadMessage));
    auto kind = message.find("kind");
    if (kind == message.end() || !kind->is_string()) return fail(std::string(texts::kBadMessage));
    if (*kind == "invoke") {
        auto cmd = message.find("cmd");
        if (cmd == message.end() || !cmd->is_string()) return fail(std::string(texts::kBadMessage));
        auto args = message.find("args");
        return InvokeMessage{cmd->get<std::string>(),
                             args == message.end() ? nlohmann::json() : nlohmann::json(*args)};
    }
    if (*kind == "emit") {
        auto name = message.find("name");
        if (name == message.end() || !name->is_string())
            return fail(std::string(texts::kBadMessage));
        auto payload = message.find("payload");
        EmitMessage emit{name->get<std::string>(), std::nullopt};
        if (payload != message.end()) emit.payload = std::move(*payload);
        return emit;
    }
    if (*kind == "close") return CloseMessage{};
    if (*kind == "listen" || *kind == "ignore") {
        auto name = message.find("name");
        if (name == message.end() || !name->is_string() ||
            name->get_ref<const std::string&>().size() > kMaxEventName)
            return fail(std::string(texts::kBadMessage));
        return ListenMessage{name->get<std::string>(), *kind == "listen"};
    }
    return fail(std::string(texts::kBadMessage));
}

std::string event_argument(std::string_view name,
                           const std::optional<nlohmann::ordered_json>& payload) {
    nlohmann::ordered_json event = nlohmann::ordered_json::array({std::string(name)});
    if (payload) event.push_back(*payload);
    return event.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string events_argument(const std::vector<std::string>& events) {
    std::string list = "[";
    for (const std::string& event : events) {
        if (list.size() > 1) list += ',';
        list += event;
    }
    list += ']';
    return list;
}

}  // namespace mewlin::shell
