// libFuzzer target (make fuzz): reading versions and their order on any two texts.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/version.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = text.find('\n');
    const std::string_view a = text.substr(0, cut);
    const std::string_view b =
        cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
    using mewlin::update::version_is_older;
    // A strict order: never both ways, never against itself.
    if (version_is_older(a, a) || (version_is_older(a, b) && version_is_older(b, a))) std::abort();
    const auto x = mewlin::update::parse_version(a), y = mewlin::update::parse_version(b);
    if (x && y && (compare_versions(*x, *y) < 0) != (compare_versions(*y, *x) > 0)) std::abort();
    return 0;
}
