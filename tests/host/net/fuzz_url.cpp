// libFuzzer target (make fuzz): the address splitter on any bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    auto target = mewlin::net::split_url(url);
    if (target) {
        // A split address always has a host, a path that starts with "/", and came from the
        // scheme it claims.
        if (target->host.empty() || !target->path.starts_with('/')) std::abort();
        if (!url.starts_with(target->secure ? "https://" : "http://")) std::abort();
        if (url.find(target->host) == std::string_view::npos) std::abort();
    }
    return 0;
}
