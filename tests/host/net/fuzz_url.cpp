// libFuzzer target (make fuzz): the address splitter on any bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    auto target = mewlin::net::split_url(url);
    if (target) {
        // A split address always has a host that cannot reach into the path, a path that
        // starts with "/", and came from the scheme it claims.
        if (target->host.empty() || !target->path.starts_with('/')) std::abort();
        if (target->host.find_first_of("/?#@ ") != std::string::npos) std::abort();
        if (!url.starts_with(target->secure ? "https://" : "http://")) std::abort();
    }
    return 0;
}
