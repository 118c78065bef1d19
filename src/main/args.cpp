#include "main/args.hpp"

#include <limits>

#include "main/texts.hpp"

namespace mewlin::app {

Result<Args> Args::from(const nlohmann::json& args) {
    if (args.is_null()) return Args(nullptr);
    if (!args.is_object()) return fail(std::string(texts::kArgsNotObject));
    return Args(&args);
}

Result<const nlohmann::json*> Args::get(std::string_view key) const {
    if (!object_) return fail(texts::missing_argument(key));
    auto it = object_->find(key);
    if (it == object_->end()) return fail(texts::missing_argument(key));
    return &*it;
}

Result<std::int64_t> Args::integer(std::string_view key, std::int64_t min, std::int64_t max,
                                   std::string_view wanted) const {
    auto value = get(key);
    if (!value) return fail(value.error());
    const nlohmann::json& v = **value;
    // Fractions (and every number written with a fraction or exponent) are not integers.
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n <= static_cast<std::uint64_t>(max)) return static_cast<std::int64_t>(n);
    } else if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        if (n >= min && n <= max) return n;
    }
    return fail(texts::bad_argument(key, wanted));
}

Result<std::uint32_t> Args::u32(std::string_view key) const {
    auto n = integer(key, 0, std::numeric_limits<std::uint32_t>::max(), texts::kWantU32);
    if (!n) return fail(n.error());
    return static_cast<std::uint32_t>(*n);
}

Result<std::int32_t> Args::i32(std::string_view key) const {
    auto n = integer(key, std::numeric_limits<std::int32_t>::min(),
                     std::numeric_limits<std::int32_t>::max(), texts::kWantI32);
    if (!n) return fail(n.error());
    return static_cast<std::int32_t>(*n);
}

Result<bool> Args::boolean(std::string_view key) const {
    auto value = get(key);
    if (!value) return fail(value.error());
    if (!(*value)->is_boolean()) return fail(texts::bad_argument(key, texts::kWantBool));
    return (*value)->get<bool>();
}

Result<std::string> Args::text(std::string_view key) const {
    auto value = get(key);
    if (!value) return fail(value.error());
    if (!(*value)->is_string()) return fail(texts::bad_argument(key, texts::kWantText));
    return (*value)->get<std::string>();
}

Result<std::string> Args::text_or(std::string_view key, std::string_view fallback) const {
    if (!object_) return std::string(fallback);
    auto it = object_->find(key);
    if (it == object_->end() || it->is_null()) return std::string(fallback);
    if (!it->is_string()) return fail(texts::bad_argument(key, texts::kWantText));
    return it->get<std::string>();
}

Result<std::vector<std::string>> Args::texts(std::string_view key) const {
    auto value = get(key);
    if (!value) return fail(value.error());
    const nlohmann::json& v = **value;
    if (!v.is_array()) return fail(texts::bad_argument(key, texts::kWantTextArray));
    std::vector<std::string> out;
    out.reserve(v.size());
    for (const auto& item : v) {
        if (!item.is_string()) return fail(texts::bad_argument(key, texts::kWantTextArray));
        out.push_back(item.get<std::string>());
    }
    return out;
}

Result<std::vector<std::int32_t>> Args::i32s(std::string_view key, std::size_t max_count) const {
    auto value = get(key);
    if (!value) return fail(value.error());
    const nlohmann::json& v = **value;
    if (!v.is_array() || v.size() > max_count)
        return fail(texts::bad_argument(key, texts::int_array(max_count)));
    std::vector<std::int32_t> out;
    out.reserve(v.size());
    for (const auto& item : v) {
        constexpr auto lo = std::numeric_limits<std::int32_t>::min();
        constexpr auto hi = std::numeric_limits<std::int32_t>::max();
        const bool fits =
            item.is_number_unsigned()
                ? item.get<std::uint64_t>() <= static_cast<std::uint64_t>(hi)
                : item.is_number_integer() && item.get<std::int64_t>() >= lo &&
                      item.get<std::int64_t>() <= hi;
        if (!fits) return fail(texts::bad_argument(key, texts::int_array(max_count)));
        out.push_back(static_cast<std::int32_t>(item.get<std::int64_t>()));
    }
    return out;
}

}  // namespace mewlin::app
