// The application ID, defined once by the build (reverse DNS, as desktops want it).
#pragma once

namespace mewlin {

inline constexpr const char* kAppId = MEWLIN_APP_ID;

}  // namespace mewlin
