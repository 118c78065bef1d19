// Splitting a request address into scheme, host, port and path, byte by byte, with the texts
// the update service shows when an address is unusable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/types.hpp"

namespace mewlin::net {

struct HttpTarget {
    bool secure = false;
    std::string host;
    std::uint16_t port = 0;
    std::string path;  // from the first "/" after the host, query included; "/" when none
    bool operator==(const HttpTarget&) const = default;
};

// Case-sensitive: only "http://" and "https://" are accepted. The port is the text after the
// authority's last ":" (an optional "+" first), else 443 or 80.
Result<HttpTarget> split_url(std::string_view url);

}  // namespace mewlin::net
