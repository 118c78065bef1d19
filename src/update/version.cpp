#include "update/version.hpp"

#include <algorithm>
#include <limits>

namespace mewlin::update {

std::vector<std::uint64_t> version_numbers(std::string_view text) {
    while (text.starts_with('v')) text.remove_prefix(1);
    std::vector<std::uint64_t> numbers;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        std::uint64_t value = 0;
        bool overflow = false;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            const auto digit = static_cast<std::uint64_t>(text[i] - '0');
            if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
            if (!overflow) value = value * 10 + digit;
        }
        numbers.push_back(overflow ? 0 : value);
    }
    return numbers;
}

bool version_is_older(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) {
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t x = i < a.size() ? a[i] : 0;
        const std::uint64_t y = i < b.size() ? b[i] : 0;
        if (x != y) return x < y;
    }
    return false;
}

}  // namespace mewlin::update
