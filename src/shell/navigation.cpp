#include "shell/navigation.hpp"

#include <cctype>

namespace mewlin::shell {

namespace {

// The scheme of a URI in lower case, or empty when it has none.
std::string scheme_of(std::string_view uri) {
    const auto colon = uri.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    std::string scheme(uri.substr(0, colon));
    for (char& c : scheme) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return {};
        c = static_cast<char>(std::tolower(u));
    }
    return std::isalpha(static_cast<unsigned char>(scheme.front())) ? scheme : std::string();
}

}  // namespace

NavigationChoice navigation_choice(std::string_view uri, std::string_view scheme, bool new_window) {
    const std::string origin = std::string(scheme) + "://app/";
    const std::string blob = "blob:" + origin;
    const bool own = uri.starts_with(origin) || uri.starts_with(blob) || uri == "about:blank";
    if (own && !new_window) return NavigationChoice::stay;
    const std::string s = scheme_of(uri);
    if (s == "http" || s == "https" || s == "mailto") return NavigationChoice::open_outside;
    return NavigationChoice::refuse;
}

nlohmann::json download_report(std::string_view suggested, std::string_view file, bool ok,
                               std::string_view message) {
    return nlohmann::json{{"suggested", std::string(suggested)},
                          {"file", std::string(file)},
                          {"ok", ok},
                          {"message", std::string(message)}};
}

}  // namespace mewlin::shell
