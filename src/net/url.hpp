// Splitting a request address into scheme, host, port and path, with the texts the update
// service shows when an address is unusable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/types.hpp"

namespace mewlin::net {

struct HttpTarget {
    bool secure = false;
    std::string host;  // an IPv6 address in brackets, as it stands in an address
    std::uint16_t port = 0;
    std::string path;  // path and query, percent-encoded; "/" when the address has no path
    bool operator==(const HttpTarget&) const = default;
};

// Only "http://" and "https://" in lower case are accepted; the rest is read as RFC 3986 reads
// it. The port is 443 or 80 unless one is given; the fragment is never sent; an address with a
// user name or password is refused (nothing here sends one).
Result<HttpTarget> split_url(std::string_view url);

}  // namespace mewlin::net
