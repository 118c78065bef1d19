#include "update/version.hpp"

#include <algorithm>
#include <charconv>

namespace mewlin::update {

namespace {

bool all_digits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_chars(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               c == '-';
    });
}

std::optional<std::uint64_t> number(std::string_view text) {
    if (!all_digits(text)) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Calls each(identifier) for every dot-separated part; false as soon as one call is.
template <typename Each>
bool each_identifier(std::string_view text, Each each) {
    for (;;) {
        const std::size_t dot = text.find('.');
        if (!each(text.substr(0, dot))) return false;
        if (dot == std::string_view::npos) return true;
        text.remove_prefix(dot + 1);
    }
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
    while (text.starts_with('v')) text.remove_prefix(1);
    if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
        if (!each_identifier(text.substr(plus + 1), identifier_chars)) return std::nullopt;
        text = text.substr(0, plus);
    }
    std::string_view pre;
    if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
        pre = text.substr(dash + 1);
        if (pre.empty()) return std::nullopt;
        text = text.substr(0, dash);
    }
    Version version;
    const bool core_ok = each_identifier(text, [&](std::string_view part) {
        auto value = number(part);
        if (value) version.core.push_back(*value);
        return value.has_value();
    });
    if (!core_ok) return std::nullopt;
    if (!pre.empty()) {
        const bool pre_ok = each_identifier(pre, [&](std::string_view part) {
            if (!identifier_chars(part)) return false;
            if (all_digits(part)) {
                auto value = number(part);
                if (value) version.pre_release.emplace_back(*value);
                return value.has_value();
            }
            version.pre_release.emplace_back(std::string(part));
            return true;
        });
        if (!pre_ok) return std::nullopt;
    }
    return version;
}

std::strong_ordering compare_versions(const Version& a, const Version& b) {
    const std::size_t n = std::max(a.core.size(), b.core.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t x = i < a.core.size() ? a.core[i] : 0;
        const std::uint64_t y = i < b.core.size() ? b.core[i] : 0;
        if (x != y) return x <=> y;
    }
    // A pre-release comes before its release.
    if (a.pre_release.empty() || b.pre_release.empty())
        return a.pre_release.empty() <=> b.pre_release.empty();
    // Identifier by identifier: numbers below texts, numbers by value, texts by ASCII; a
    // shorter list that agrees so far comes first. The variant's order is exactly that.
    return std::lexicographical_compare_three_way(a.pre_release.begin(), a.pre_release.end(),
                                                  b.pre_release.begin(), b.pre_release.end());
}

bool version_is_older(std::string_view a, std::string_view b) {
    const auto x = parse_version(a);
    const auto y = parse_version(b);
    return x && y && compare_versions(*x, *y) < 0;
}

}  // namespace mewlin::update
