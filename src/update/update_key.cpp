#include "update/signature.hpp"

// Kept alone in its file, so a test can build the program's commands with a key of its own.
#ifndef MEWLIN_UPDATE_PUBLIC_KEY
#define MEWLIN_UPDATE_PUBLIC_KEY ""
#endif

namespace mewlin::update {

std::string_view update_public_key() {
    return MEWLIN_UPDATE_PUBLIC_KEY;
}

}  // namespace mewlin::update
