// libFuzzer target (make fuzz): version numbers and their order on any two texts.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/version.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = text.find('\n');
    const auto a = mewlin::update::version_numbers(text.substr(0, cut));
    const auto b = mewlin::update::version_numbers(
        cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1));
    using mewlin::update::version_is_older;
    // A strict order: never both ways, never against itself.
    if (version_is_older(a, a) || (version_is_older(a, b) && version_is_older(b, a))) std::abort();
    return 0;
}
