#include "shell/page_bridge.hpp"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

namespace mewlin::shell {
namespace {

using nlohmann::json;

// A bare JavaScript context with `window` as the global object.
class Js {
  public:
    Js() : context_(jsc_context_new()) { run("var window = globalThis;"); }
    ~Js() { g_object_unref(context_); }
    Js(const Js&) = delete;
    Js& operator=(const Js&) = delete;

    // Runs the script; the result as JSON text, or "exception: …".
    std::string run(std::string_view script) {
        JSCValue* value =
            jsc_context_evaluate(context_, script.data(), static_cast<gssize>(script.size()));
        if (JSCException* e = jsc_context_get_exception(context_)) {
            std::string text = std::string("exception: ") + jsc_exception_get_message(e);
            jsc_context_clear_exception(context_);
            if (value) g_object_unref(value);
            return text;
        }
        char* json = value ? jsc_value_to_json(value, 0) : nullptr;
        std::string text = json ? json : "undefined";
        g_free(json);
        if (value) g_object_unref(value);
        return text;
    }

  private:
    JSCContext* context_;
};

// Delivers events as the shell does: the fixed body, the list of events as its argument.
std::string deliver_all(Js& js, const std::vector<std::string>& events) {
    const std::string function =
        std::string("(function(") + kEventArgument + "){" + std::string(kEventFunctionBody) + "})";
    const std::string argument = events_argument(events);
    // The argument travels as a string value, never as source: quote it only for this harness.
    return js.run(function + "(" + json(argument).dump() + ")");
}

std::string deliver(Js& js, std::string_view name, const std::optional<json>& payload) {
    return deliver_all(js, {event_argument(name, payload)});
}

TEST(EventDelivery, DeliversAnyNameAndPayloadIntact) {
    const std::string tricky = "a\"b'c\\d</script><script>alert(1)</script>\u2028\u2029喵🐱\n";
    struct Case {
        std::string name;
        std::optional<json> payload;
    };
    const Case cases[] = {
        {"input-event", json::parse(R"({"kind":"key","code":65,"speed":0.5})")},
        {tricky, json(tricky)},
        {"x", json{{"k", tricky}, {tricky, {1, -0.0, 0.1, 1e300, nullptr, true}}}},
        {"settings-changed", json::object()},
        {"open-settings-tab", std::nullopt},
        {"n", json(nullptr)},
        // Bytes that are not UTF-8 arrive replaced rather than breaking the delivery.
        {"bad\xff", json("\xc3")},
    };
    for (const Case& c : cases) {
        Js js;
        js.run(R"(var got = []; window.__mewlin = {dispatch: function (name, payload) {
                    got.push({name: name, count: arguments.length, payload: payload}); }};)");
        EXPECT_EQ(deliver(js, c.name, c.payload), "undefined");
        const json got = json::parse(js.run("got"));
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(got[0]["count"], c.payload ? 2 : 1);
        if (c.name.starts_with("bad")) {
            EXPECT_EQ(got[0]["name"], "bad\uFFFD");
            EXPECT_EQ(got[0]["payload"], "\uFFFD");
            continue;
        }
        EXPECT_EQ(got[0]["name"], c.name);
        if (c.payload) {
            EXPECT_EQ(got[0]["payload"], *c.payload);
        }
    }
}

// Several events in one call reach the page one by one, in order; one whose dispatch throws
// does not keep the others from it.
TEST(EventDelivery, DeliversABatchInOrderPastAFailingEvent) {
    Js js;
    js.run(R"(var got = []; window.__mewlin = {dispatch: function (name, payload) {
                if (payload === 'throw') throw new Error('x');
                got.push([name, payload === undefined ? null : payload]); }};)");
    EXPECT_EQ(
        deliver_all(js, {event_argument("input-event", json{{"kind", "mouse"}, {"x", 1}}),
                         event_argument("a", json("throw")), event_argument("b", std::nullopt),
                         event_argument("input-event", json{{"kind", "key"}})}),
        "undefined");
    EXPECT_EQ(json::parse(js.run("got")), json::parse(R"([["input-event",{"kind":"mouse","x":1}],
                                                         ["b",null],["input-event",{"kind":"key"}]])"));
    EXPECT_EQ(deliver_all(js, {}), "undefined");
}

TEST(EventDelivery, IsHarmlessBeforeThePageListens) {
    Js js;
    EXPECT_EQ(deliver(js, "a", json(1)), "undefined");
    js.run("window.__mewlin = {};");
    EXPECT_EQ(deliver(js, "a", json(1)), "undefined");
}

// The user script against a scripted message handler.
class BridgeScript : public ::testing::Test {
  protected:
    void SetUp() override {
        js.run(R"(var posted = [];
            window.webkit = {messageHandlers: {host: {postMessage: function (text) {
                posted.push(text);
                var m = JSON.parse(text);
                if (m.cmd === 'refuse') return Promise.reject({message: '命令不存在：refuse'});
                return Promise.resolve(m.kind === 'invoke' ? {echo: m.args} : null);
            }}}};)");
        js.run(bridge_user_script());
    }
    Js js;
};

TEST_F(BridgeScript, PostsEveryCallAsJsonText) {
    js.run(R"(var out = [];
        __mewlin.invoke('move_window', {x: -900, y: 80}).then(function (v) { out.push(v); });
        __mewlin.invoke('get_window_bounds');
        __mewlin.emit('mewlin-speech-test').then(function (v) { out.push(v === undefined); });
        __mewlin.emit('settings-changed', {opacity: 0.5});
        __mewlin.ignore('input-event');
        __mewlin.listen('input-event');
        __mewlin.close();)");
    EXPECT_EQ(json::parse(js.run("posted")), json::parse(R"([
                "{\"kind\":\"invoke\",\"cmd\":\"move_window\",\"args\":{\"x\":-900,\"y\":80}}",
                "{\"kind\":\"invoke\",\"cmd\":\"get_window_bounds\",\"args\":{}}",
                "{\"kind\":\"emit\",\"name\":\"mewlin-speech-test\"}",
                "{\"kind\":\"emit\",\"name\":\"settings-changed\",\"payload\":{\"opacity\":0.5}}",
                "{\"kind\":\"ignore\",\"name\":\"input-event\"}",
                "{\"kind\":\"listen\",\"name\":\"input-event\"}",
                "{\"kind\":\"close\"}"])"));
    EXPECT_EQ(js.run("out"), R"([{"echo":{"x":-900,"y":80}},true])");
}

TEST_F(BridgeScript, RefusalsRejectWithAnErrorCarryingTheText) {
    js.run(R"(var out = {};
        __mewlin.invoke('refuse').catch(function (e) {
            out.refused = [e instanceof Error, e.message]; });
        var cyclic = {}; cyclic.self = cyclic;
        __mewlin.invoke('x', cyclic).catch(function (e) { out.cyclic = e instanceof Error; });)");
    EXPECT_EQ(json::parse(js.run("out")),
              json::parse(R"({"refused":[true,"命令不存在：refuse"],"cyclic":true})"));
    EXPECT_EQ(js.run("posted.length"), "1");
}

TEST_F(BridgeScript, LeavesDispatchToThePage) {
    EXPECT_EQ(js.run("typeof __mewlin.dispatch"), R"("undefined")");
    js.run("var seen = []; __mewlin.dispatch = function (n, p) { seen.push([n, p]); };");
    deliver(js, "tray-command", json("demo"));
    EXPECT_EQ(js.run("seen"), R"([["tray-command","demo"]])");
}

TEST(PageMessage, ParsesEveryKind) {
    auto invoke = parse_page_message(R"({"kind":"invoke","cmd":"move_window","args":{"x":1}})");
    ASSERT_TRUE(invoke);
    const auto& i = std::get<InvokeMessage>(*invoke);
    EXPECT_EQ(i.cmd, "move_window");
    EXPECT_EQ(i.args, json::parse(R"({"x":1})"));
    EXPECT_TRUE(std::get<InvokeMessage>(*parse_page_message(R"({"kind":"invoke","cmd":"a"})"))
                    .args.is_null());

    auto emit = parse_page_message(R"({"kind":"emit","name":"e","payload":null})");
    ASSERT_TRUE(emit);
    EXPECT_EQ(std::get<EmitMessage>(*emit).payload, json(nullptr));
    EXPECT_EQ(std::get<EmitMessage>(*parse_page_message(R"({"kind":"emit","name":"e"})")).payload,
              std::nullopt);
    EXPECT_TRUE(std::holds_alternative<CloseMessage>(*parse_page_message(R"({"kind":"close"})")));
    for (const auto& [text, listening] : {std::pair{R"({"kind":"listen","name":"input-event"})", true},
                                          std::pair{R"({"kind":"ignore","name":"input-event"})", false}}) {
        auto m = parse_page_message(text);
        ASSERT_TRUE(m) << text;
        EXPECT_EQ(std::get<ListenMessage>(*m).name, "input-event");
        EXPECT_EQ(std::get<ListenMessage>(*m).listening, listening);
    }
    const std::string long_name =
        R"({"kind":"ignore","name":")" + std::string(kMaxEventName + 1, 'x') + R"("})";
    EXPECT_FALSE(parse_page_message(long_name));
    // The same key in sibling objects is no repeat.
    auto siblings = parse_page_message(R"({"kind":"emit","name":"e","payload":[{"a":1},{"a":2}]})");
    ASSERT_TRUE(siblings.has_value());
    EXPECT_EQ(std::get<EmitMessage>(*siblings).payload,
              nlohmann::ordered_json::parse(R"([{"a":1},{"a":2}])"));

    for (const char* bad :
         {"", "nope", "[]", "{}", R"({"kind":"invoke"})", R"({"kind":"invoke","cmd":5})",
          R"({"kind":"emit","name":null})", R"({"kind":"other"})", R"({"kind":"listen"})",
          R"({"kind":"ignore","name":7})",
          // A key given twice, at any level, is no message: which value would count?
          R"({"kind":"invoke","cmd":"get_app_version","cmd":"quit_app"})",
          R"({"kind":"invoke","cmd":"move_window","args":{"x":1,"y":2,"x":3}})",
          R"({"kind":"emit","name":"e","payload":[{"a":{"b":1,"b":1}}]})"})
        EXPECT_EQ(parse_page_message(bad).error(), "消息格式无效") << bad;
}

// Reading and converting a value recurse once per level: a page that nests without bound must
// get the format error, not end the program.
TEST(PageMessage, NestingBeyondTheLimitIsRefused) {
    const auto nested = [](std::size_t levels, std::string_view open, std::string_view close) {
        std::string text;
        for (std::size_t i = 0; i < levels; ++i) text += open;
        text += '0';
        for (std::size_t i = 0; i < levels; ++i) text += close;
        return R"({"kind":"invoke","cmd":"a","args":)" + text + "}";
    };
    // The message object itself is the first level.
    EXPECT_TRUE(parse_page_message(nested(kMaxMessageDepth - 1, "[", "]")).has_value());
    EXPECT_TRUE(parse_page_message(nested(kMaxMessageDepth - 1, R"({"a":)", "}")).has_value());
    for (const std::size_t levels : {kMaxMessageDepth, std::size_t{100000}}) {
        EXPECT_EQ(parse_page_message(nested(levels, "[", "]")).error(), "消息格式无效") << levels;
        EXPECT_EQ(parse_page_message(nested(levels, R"({"a":)", "}")).error(), "消息格式无效")
            << levels;
    }
    // Brackets inside strings are text, whatever their escapes.
    const std::string brackets(100000, '[');
    auto text =
        parse_page_message(R"({"kind":"emit","name":"e","payload":"\\\")" + brackets + R"("})");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(std::get<EmitMessage>(*text).payload, R"(\")" + brackets);
}

// A page's message is copied into the host and, as an event, into every page: one far longer
// than ours is refused, except the snapshot's frames, and so is one a NUL byte would cut short.
TEST(PageMessage, LengthAndNulRules) {
    const auto emit = [](std::size_t length) {
        const std::string start = R"({"kind":"emit","name":"e","payload":")";
        return start + std::string(length - start.size() - 2, 'x') + R"("})";
    };
    const auto frames = [](std::size_t length) {
        const std::string start = std::string(kFramesMessageStart) + R"("args":{"frames":[")";
        return start + std::string(length - start.size() - 4, 'x') + R"("]}})";
    };
    struct Case {
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {emit(kMaxMessageLength), true},
        {emit(kMaxMessageLength + 1), false},
        {frames(kMaxMessageLength + 1), true},
        {frames(kMaxFramesMessageLength + 1), false},
        // Only the user script's own order names the frames command up front.
        {R"({"cmd":"encode_snapshot_webm","kind":"invoke","args":")" +
             std::string(kMaxMessageLength, 'x') + R"("})",
         false},
        {std::string(R"({"kind":"close"})") + '\0', false},
        {std::string(R"({"kind":"emit","name":"e)") + '\0' + R"(x"})", false},
        {std::string(R"({"kind":"emit","name":"e"})"), true},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_page_message(c.text);
        EXPECT_EQ(parsed.has_value(), c.accepted) << c.text.size() << ' ' << c.text.substr(0, 60);
        if (!c.accepted && !parsed) {
            EXPECT_EQ(parsed.error(), "消息格式无效");
        }
    }
}

}  // namespace
}  // namespace mewlin::shell
