// Version texts as the update service writes them: dotted numbers, maybe led by "v".
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace mewlin::update {

// Leading lower-case "v"s are dropped; every maximal run of ASCII digits is one number (0 when
// it does not fit in 64 bits); everything else only separates runs.
std::vector<std::uint64_t> version_numbers(std::string_view text);

// a < b, position by position, a missing position counting as 0.
bool version_is_older(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b);

}  // namespace mewlin::update
