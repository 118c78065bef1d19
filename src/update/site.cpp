#include "update/site.hpp"

namespace mewlin::update {

std::string_view official_site_base() {
    return MEWLIN_OFFICIAL_SITE_BASE;
}

}  // namespace mewlin::update
