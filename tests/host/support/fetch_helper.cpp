// Test programs do not sit beside the fetch helper: they run the one of this build.
#include "net/http.hpp"

namespace {
[[maybe_unused]] const bool kHelperChosen =
    (mewlin::net::set_fetch_helper(MEWLIN_FETCH_HELPER), true);
}  // namespace
