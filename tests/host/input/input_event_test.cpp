#include "input/input_event.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace mewlin::input {
namespace {

TEST(InputEventJson, WritesKeysInOrderWithoutWhiteSpace) {
    EXPECT_EQ(to_json({"key", 65, 0, 0, 0, 0, 0.0f}),
              R"({"kind":"key","code":65,"x":0,"y":0,"lx":0,"ly":0,"speed":0.0})");
    EXPECT_EQ(to_json({"mouse", 0, 1520, 344, 212, 96, 1.25f}),
              R"({"kind":"mouse","code":0,"x":1520,"y":344,"lx":212,"ly":96,"speed":1.25})");
    EXPECT_EQ(to_json({"click", 1, -1920, -5, -2147483647 - 1, 2147483647, 0.0f}),
              R"({"kind":"click","code":1,"x":-1920,"y":-5,"lx":-2147483648,"ly":2147483647,)"
              R"("speed":0.0})");
}

TEST(InputEventJson, ModifiersAndCoveringComeLastAndOnlyWhenSet) {
    InputEvent alt_f4{"key", 115, 0, 0, 0, 0, 0.0f};
    alt_f4.mods = kModAlt;
    InputEvent all{"key", 65, 0, 0, 0, 0, 0.0f};
    all.mods = kModCtrl | kModAlt | kModShift | kModSuper;
    InputEvent covered{"rclick", 2, 1500, 400, 20, 30, 0.0f};
    covered.covered = true;
    const struct {
        InputEvent event;
        const char* json;
    } cases[] = {
        {alt_f4, R"({"kind":"key","code":115,"x":0,"y":0,"lx":0,"ly":0,"speed":0.0,"mods":2})"},
        {all, R"({"kind":"key","code":65,"x":0,"y":0,"lx":0,"ly":0,"speed":0.0,"mods":15})"},
        {covered,
         R"({"kind":"rclick","code":2,"x":1500,"y":400,"lx":20,"ly":30,"speed":0.0,"covered":true})"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_json(c.event), c.json);
}

TEST(InputEventJson, SpeedIsTheShortestFloatTextWithAFractionOrExponent) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float speed;
        const char* text;
    } cases[] = {
        {0.0f, "0.0"},           {1.25f, "1.25"},
        {6.25f, "6.25"},         {0.05f, "0.05"},
        {0.1f, "0.1"},           {100.0f, "100.0"},
        {1e-7f, "1e-7"},         {1.5e-6f, "1.5e-6"},
        {3e20f, "3e20"},         {16777216.0f, "16777216.0"},
        {std::nanf(""), "null"}, {inf, "null"},
        {-inf, "null"},
    };
    for (const auto& c : cases) {
        const std::string json = to_json({"mouse", 0, 0, 0, 0, 0, c.speed});
        EXPECT_EQ(json.substr(json.find("\"speed\":") + 8), std::string(c.text) + "}") << c.text;
    }
}

TEST(InputEventJson, SpeedTextReadsBackToTheSameFloat) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int i = 0; i < 20000; ++i) {
        float value;
        const std::uint32_t b = bits(rng) & 0x7FFFFFFFu;
        std::memcpy(&value, &b, sizeof value);
        if (!std::isfinite(value)) continue;
        const std::string json = to_json({"mouse", 0, 0, 0, 0, 0, value});
        const std::string text = json.substr(json.find("\"speed\":") + 8);
        ASSERT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
        ASSERT_NE(text.find_first_of(".e"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace mewlin::input
