#include "main/args.hpp"

#include <gtest/gtest.h>

#include <variant>

namespace mewlin::app {
namespace {

using nlohmann::json;

enum class Kind { U32, I32, Bool, Text, Texts };

struct Case {
    const char* args;  // JSON text of the argument object
    Kind kind;
    const char* key;
    // The decoded value as JSON text, or the error text.
    const char* expect_value;
    const char* expect_error;
};

json decode(const json& args, Kind kind, const char* key, std::string& error) {
    auto decoded = Args::from(args);
    if (!decoded) {
        error = decoded.error();
        return nullptr;
    }
    auto as_json = [&](auto result) -> json {
        if (!result) {
            error = result.error();
            return nullptr;
        }
        return json(*result);
    };
    switch (kind) {
        case Kind::U32:
            return as_json(decoded->u32(key));
        case Kind::I32:
            return as_json(decoded->i32(key));
        case Kind::Bool:
            return as_json(decoded->boolean(key));
        case Kind::Text:
            return as_json(decoded->text(key));
        case Kind::Texts:
            return as_json(decoded->texts(key));
    }
    return nullptr;
}

constexpr const char* kU32Error = "参数 width 无效：需要 0 到 4294967295 的整数";
constexpr const char* kI32Error = "参数 x 无效：需要 -2147483648 到 2147483647 的整数";

const Case kCases[] = {
    // Unsigned 32-bit.
    {R"({"width": 460})", Kind::U32, "width", "460", nullptr},
    {R"({"width": 0})", Kind::U32, "width", "0", nullptr},
    {R"({"width": 4294967295})", Kind::U32, "width", "4294967295", nullptr},
    {R"({"width": 4294967296})", Kind::U32, "width", nullptr, kU32Error},
    {R"({"width": -1})", Kind::U32, "width", nullptr, kU32Error},
    {R"({"width": 460.5})", Kind::U32, "width", nullptr, kU32Error},
    {R"({"width": 1e3})", Kind::U32, "width", nullptr, kU32Error},
    {R"({"width": 1e21})", Kind::U32, "width", nullptr, kU32Error},
    {R"({"width": "460"})", Kind::U32, "width", nullptr, kU32Error},
    {R"({"width": null})", Kind::U32, "width", nullptr, kU32Error},
    {R"({"width": true})", Kind::U32, "width", nullptr, kU32Error},
    {R"({"height": 1})", Kind::U32, "width", nullptr, "缺少参数 width"},
    // Signed 32-bit.
    {R"({"x": -900})", Kind::I32, "x", "-900", nullptr},
    {R"({"x": -2147483648})", Kind::I32, "x", "-2147483648", nullptr},
    {R"({"x": 2147483647})", Kind::I32, "x", "2147483647", nullptr},
    {R"({"x": 2147483648})", Kind::I32, "x", nullptr, kI32Error},
    {R"({"x": -2147483649})", Kind::I32, "x", nullptr, kI32Error},
    {R"({"x": 12.5})", Kind::I32, "x", nullptr, kI32Error},
    {R"({"x": 18446744073709551615})", Kind::I32, "x", nullptr, kI32Error},
    {R"({"x": [1]})", Kind::I32, "x", nullptr, kI32Error},
    // Booleans.
    {R"({"enabled": true})", Kind::Bool, "enabled", "true", nullptr},
    {R"({"enabled": false})", Kind::Bool, "enabled", "false", nullptr},
    {R"({"enabled": 1})", Kind::Bool, "enabled", nullptr, "参数 enabled 无效：需要 true 或 false"},
    {R"({"enabled": "true"})", Kind::Bool, "enabled", nullptr,
     "参数 enabled 无效：需要 true 或 false"},
    {R"({})", Kind::Bool, "enabled", nullptr, "缺少参数 enabled"},
    // Texts.
    {R"({"url": "https://example.org/"})", Kind::Text, "url", R"("https://example.org/")", nullptr},
    {R"({"url": ""})", Kind::Text, "url", R"("")", nullptr},
    {R"({"url": 5})", Kind::Text, "url", nullptr, "参数 url 无效：需要文本"},
    {R"({"url": null})", Kind::Text, "url", nullptr, "参数 url 无效：需要文本"},
    // Arrays of texts.
    {R"({"frames": ["a", "b"]})", Kind::Texts, "frames", R"(["a","b"])", nullptr},
    {R"({"frames": []})", Kind::Texts, "frames", "[]", nullptr},
    {R"({"frames": ["a", 1]})", Kind::Texts, "frames", nullptr, "参数 frames 无效：需要文本数组"},
    {R"({"frames": "a"})", Kind::Texts, "frames", nullptr, "参数 frames 无效：需要文本数组"},
    // The argument value itself.
    {"null", Kind::U32, "width", nullptr, "缺少参数 width"},
    {"[460, 360]", Kind::U32, "width", nullptr, "命令参数无效：需要一个对象"},
    {R"("width")", Kind::Text, "url", nullptr, "命令参数无效：需要一个对象"},
};

TEST(Args, DecodesStrictly) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.args) + " → " + c.key);
        std::string error;
        const json value = decode(json::parse(c.args), c.kind, c.key, error);
        if (c.expect_error) {
            EXPECT_EQ(error, c.expect_error);
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(value, json::parse(c.expect_value));
        }
    }
}

TEST(Args, OptionalTextFallsBackWhenAbsentOrNull) {
    const json empty = json::object();
    EXPECT_EQ(Args::from(empty)->text_or("channel", "stable"), "stable");
    EXPECT_EQ(Args::from(nullptr)->text_or("channel", "stable"), "stable");
    const json null_channel = {{"channel", nullptr}};
    EXPECT_EQ(Args::from(null_channel)->text_or("channel", "stable"), "stable");
    const json beta = {{"channel", "beta"}};
    EXPECT_EQ(Args::from(beta)->text_or("channel", "stable"), "beta");
    const json number = {{"channel", 1}};
    EXPECT_EQ(Args::from(number)->text_or("channel", "stable").error(),
              "参数 channel 无效：需要文本");
}

}  // namespace
}  // namespace mewlin::app
