// The official site's base address ("https://" + host, no trailing slash). The build takes it
// from the pages' site.js, so host and pages share one definition; a build option overrides
// both.
#pragma once

#include <string_view>

namespace mewlin::update {

std::string_view official_site_base();

}  // namespace mewlin::update
