#include "net/ed25519.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace mewlin::net {

namespace {

struct Free {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, Free>;
using KeyCtx = std::unique_ptr<EVP_PKEY_CTX, Free>;
using Bio = std::unique_ptr<BIO, Free>;

const unsigned char* bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// The newest libcrypto error as text; the queue is left empty for the next call.
std::string openssl_error(std::string_view what) {
    const unsigned long code = ERR_peek_last_error();
    std::string text(what);
    if (code != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += ": ";
        text += buffer;
    }
    ERR_clear_error();
    return text;
}

Result<Key> read_private(std::string_view pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return fail(openssl_error("out of memory"));
    Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key) return fail(openssl_error("not a PEM private key"));
    if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return fail("not an Ed25519 key");
    return key;
}

Result<std::string> raw_public(EVP_PKEY* key) {
    std::string out(kEd25519PublicKeySize, '\0');
    std::size_t size = out.size();
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(out.data()), &size) != 1 ||
        size != kEd25519PublicKeySize)
        return fail(openssl_error("cannot read the public key"));
    return out;
}

}  // namespace

bool ed25519_verify(std::string_view public_key, std::string_view message,
                    std::string_view signature) {
    if (public_key.size() != kEd25519PublicKeySize || signature.size() != kEd25519SignatureSize)
        return false;
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(public_key),
                                        public_key.size()));
    MdCtx ctx(EVP_MD_CTX_new());
    const bool valid =
        key && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
        EVP_DigestVerify(ctx.get(), bytes(signature), signature.size(), bytes(message),
                         message.size()) == 1;
    ERR_clear_error();
    return valid;
}

Result<Ed25519KeyPair> ed25519_generate() {
    KeyCtx ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* made = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &made) != 1)
        return fail(openssl_error("cannot make a key"));
    Key key(made);
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                         nullptr) != 1)
        return fail(openssl_error("cannot write the key"));
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    Ed25519KeyPair pair;
    pair.private_pem.assign(data, static_cast<std::size_t>(size));
    auto public_key = raw_public(key.get());
    if (!public_key) return fail(public_key.error());
    pair.public_key = std::move(*public_key);
    return pair;
}

Result<std::string> ed25519_public_key(std::string_view private_pem) {
    auto key = read_private(private_pem);
    if (!key) return fail(key.error());
    return raw_public(key->get());
}

Result<std::string> ed25519_sign(std::string_view private_pem, std::string_view message) {
    auto key = read_private(private_pem);
    if (!key) return fail(key.error());
    MdCtx ctx(EVP_MD_CTX_new());
    std::string signature(kEd25519SignatureSize, '\0');
    std::size_t size = signature.size();
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key->get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       bytes(message), message.size()) != 1 ||
        size != kEd25519SignatureSize)
        return fail(openssl_error("cannot sign"));
    return signature;
}

}  // namespace mewlin::net
