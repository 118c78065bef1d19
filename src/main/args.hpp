// Strict decoding of a command's JSON argument object: a missing key, a value of the wrong
// JSON type, a fraction for an integer or a number outside the integer's range is refused
// with a text naming the argument, and the command does not run.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.hpp"

namespace mewlin::app {

class Args {
  public:
    // args must be an object; null (no arguments) reads as an empty object.
    static Result<Args> from(const nlohmann::json& args);

    Result<std::uint32_t> u32(std::string_view key) const;
    Result<std::int32_t> i32(std::string_view key) const;
    Result<bool> boolean(std::string_view key) const;
    Result<std::string> text(std::string_view key) const;
    // Absent or null gives the fallback.
    Result<std::string> text_or(std::string_view key, std::string_view fallback) const;
    Result<std::vector<std::string>> texts(std::string_view key) const;
    // An array of at most max_count 32-bit integers.
    Result<std::vector<std::int32_t>> i32s(std::string_view key, std::size_t max_count) const;

  private:
    explicit Args(const nlohmann::json* object) : object_(object) {}
    Result<const nlohmann::json*> get(std::string_view key) const;
    Result<std::int64_t> integer(std::string_view key, std::int64_t min, std::int64_t max,
                                 std::string_view wanted) const;

    const nlohmann::json* object_;  // nullptr: no arguments
};

}  // namespace mewlin::app
