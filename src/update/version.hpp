// Version texts as the update service writes them, ordered as semantic versioning orders them:
// "1.9.0-rc.1" < "1.9.0" < "1.10.0".
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mewlin::update {

struct Version {
    // One or more dotted numbers; a missing one counts as 0, so "1.9" is "1.9.0".
    std::vector<std::uint64_t> core;
    // After "-": each identifier a number or a text of letters, digits and "-". Empty: a release.
    std::vector<std::variant<std::uint64_t, std::string>> pre_release;
};

// Leading lower-case "v"s are dropped and "+build" metadata is checked but not kept. nullopt
// for anything that has no place in the order (letters in the numbers, empty identifiers,
// numbers beyond 64 bits).
std::optional<Version> parse_version(std::string_view text);

std::strong_ordering compare_versions(const Version& a, const Version& b);

// a is a readable version and b a readable, later one; false when either cannot be read.
bool version_is_older(std::string_view a, std::string_view b);

}  // namespace mewlin::update
