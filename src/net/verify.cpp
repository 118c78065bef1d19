#include "net/verify.hpp"

#include "net/fetch.hpp"
#include "net/net_texts.hpp"

namespace mewlin::net {

Result<bool> verify_signature(std::string_view public_key, std::string_view message,
                              std::string_view signature) {
    auto answer = run_fetch_helper(encode_verify_request({std::string(public_key),
                                                          std::string(message),
                                                          std::string(signature)}),
                                   64);
    if (!answer) return fail(answer.error());
    if (*answer == kValidAnswer) return true;
    if (*answer == kInvalidAnswer) return false;
    return fail(std::string(texts::kNoResponse));
}

}  // namespace mewlin::net
