// Small value types shared by the host's units, and the error convention: host operations
// answer a value or the user-facing error text, never an exception.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace mewlin {

template <class T>
using Result = std::expected<T, std::string>;
using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) {
    return std::unexpected<std::string>(std::move(text));
}

}  // namespace mewlin

namespace mewlin::platform {

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Point&) const = default;
};

// A rectangle in physical screen pixels: left/top inclusive, right/bottom exclusive.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// A width and height in pixels.
struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Size&) const = default;
};

// A native top-level window: the X11 window id of the toplevel (0 = none).
using NativeWindow = std::uint64_t;

}  // namespace mewlin::platform
