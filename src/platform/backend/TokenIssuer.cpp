/*
 * Makes and checks signed text tokens: a fixed prefix, the claims as base64 JSON, a dot, and a
 * base64 Ed25519 signature over everything before that dot. Constructing an issuer leaves it
 * either ready with both halves of the key or holding an error text, and issuing depends on that
 * state. Checking is static and takes the public half as an argument, so a process can read the
 * public key file and verify tokens without holding the signing key. Both directions share the
 * prefix and the base64 helpers, so changing either one makes tokens already issued fail.
 */
#include "platform/backend/TokenIssuer.hpp"

#include <sodium.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <vector>

#include "platform/backend/Files.hpp"

namespace backend {

namespace {

constexpr const char* kPrefix = "klov1.";

// The encoded length counts the terminating zero, so the result is built as a C string: 32 bytes
// need a buffer of 44 and give 43 characters.
std::string toBase64(const std::string& bin) {
    std::vector<char> out(sodium_base64_encoded_len(bin.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING));
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bin.data()), bin.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return std::string(out.data());
}

// With no characters to ignore and no end pointer, libsodium fails unless it consumes the whole
// text, so even a trailing newline gives nullopt. The extra byte keeps the buffer non-empty for
// empty text.
std::optional<std::string> fromBase64(const std::string& text) {
    std::vector<unsigned char> out(text.size() + 1);
    size_t len = 0;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
        return std::nullopt;
    return std::string(reinterpret_cast<char*>(out.data()), len);
}

// A signing key as stored: the whole stream, when it has the size of a key.
std::optional<std::string> signingKeyFrom(std::istream& in) {
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (key.size() != crypto_sign_SECRETKEYBYTES) return std::nullopt;
    return key;
}

}  // namespace

TokenIssuer::TokenIssuer(const std::filesystem::path& dataDir, const std::string& keyFile) {
    // A repeated call returns 1, so only a negative result is a failure.
    if (sodium_init() < 0) {
        m_error = "libsodium cannot start";
        return;
    }
    auto file = dataDir / keyFile;
    std::ifstream in(file, std::ios::binary);
    if (in) {
        auto key = signingKeyFrom(in);
        if (!key) {
            m_error = fmt::format("the signing key {} is damaged", file.string());
            return;
        }
        m_secretKey = *key;
    } else {
        std::error_code ec;
        std::filesystem::create_directories(dataDir, ec);
        unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
        // From here on, each way out of this branch wipes the stack copy of the secret key.
        crypto_sign_keypair(pk, sk);
        const auto made = createFileOnce(file, std::string_view(reinterpret_cast<const char*>(sk), sizeof sk));
        if (made == FileOnce::Failed) {
            m_error = fmt::format("cannot write the signing key {}", file.string());
            sodium_memzero(sk, sizeof sk);
            return;
        }
        if (made == FileOnce::Exists) {
            // Another process has just made it: its key is the one.
            std::ifstream again(file, std::ios::binary);
            auto key = signingKeyFrom(again);
            if (!key) {
                m_error = fmt::format("the signing key {} is damaged", file.string());
                sodium_memzero(sk, sizeof sk);
                return;
            }
            // The pair generated above is dropped, so both processes sign with the same key.
            m_secretKey = *key;
        } else {
            m_secretKey.assign(reinterpret_cast<char*>(sk), sizeof sk);
        }
        sodium_memzero(sk, sizeof sk);
    }
    // Derived from the stored secret, because that may have come from the file and then has
    // nothing to do with a pair generated here.
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    crypto_sign_ed25519_sk_to_pk(pk, reinterpret_cast<const unsigned char*>(m_secretKey.data()));
    m_publicKey.assign(reinterpret_cast<char*>(pk), sizeof pk);
    m_ready = true;
    // The public half, for whoever has to check the tokens (written once; a failure only costs that).
    createFileOnce(dataDir / publicKeyFileName(keyFile), toBase64(m_publicKey) + "\n", 0644);
}

std::optional<std::string> TokenIssuer::readPublicKey(const std::filesystem::path& file, std::string& reason) {
    if (sodium_init() < 0) {
        reason = "libsodium cannot start";
        return std::nullopt;
    }
    std::ifstream in(file);
    // Only the first line counts. Line-end leftovers are trimmed because the decoder refuses them.
    std::string text;
    if (!in || !std::getline(in, text)) {
        reason = fmt::format("cannot read the public key {}", file.string());
        return std::nullopt;
    }
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
    auto key = text.size() < 128 ? fromBase64(text) : std::nullopt;
    if (!key || key->size() != crypto_sign_PUBLICKEYBYTES) {
        reason = fmt::format("{} holds no public key", file.string());
        return std::nullopt;
    }
    return key;
}

std::string TokenIssuer::issue(const TokenClaims& c) const {
    if (!m_ready) return {};
    // The claim strings must be valid UTF-8, otherwise dump throws.
    nlohmann::json payload{{"iss", c.issuer}, {"aud", c.audience}, {"sub", c.subject}, {"email", c.email},
                           {"name", c.name},  {"iat", c.issuedAt}, {"exp", c.expiresAt}};
    // An absent role reads back as an empty one in verify.
    if (!c.role.empty()) payload["role"] = c.role;
    std::string body = kPrefix + toBase64(payload.dump());
    unsigned char sig[crypto_sign_BYTES];
    // The signature covers the encoded text, prefix included, so verify can check it before
    // parsing any JSON.
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                         reinterpret_cast<const unsigned char*>(m_secretKey.data()));
    return body + "." + toBase64(std::string(reinterpret_cast<char*>(sig), sizeof sig));
}

std::optional<TokenClaims> TokenIssuer::verify(const std::string& token, const std::string& publicKey, const std::string& issuer,
                                               const std::string& audience, int64_t now, std::string& reason) {
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES) { reason = "no key to check the token"; return std::nullopt; }
    if (token.size() > 8192 || token.rfind(kPrefix, 0) != 0) { reason = "the token is malformed"; return std::nullopt; }
    size_t dot = token.rfind('.');
    // The base64 alphabet has no dot, so the last one separates the signature. In "klov1.abc" the
    // last dot is the prefix's own, at index 5 and below the prefix length of 6, so the token is
    // refused.
    if (dot == std::string::npos || dot < std::char_traits<char>::length(kPrefix)) { reason = "the token is malformed"; return std::nullopt; }
    std::string body = token.substr(0, dot);
    auto sig = fromBase64(token.substr(dot + 1));
    // The size is tested first because the check reads a full signature from the pointer, whatever
    // the string holds.
    if (!sig || sig->size() != crypto_sign_BYTES ||
        crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig->data()),
                                    reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                                    reinterpret_cast<const unsigned char*>(publicKey.data())) != 0) {
        reason = "the token's signature is not valid";
        return std::nullopt;
    }
    auto payloadText = fromBase64(body.substr(std::char_traits<char>::length(kPrefix)));
    if (!payloadText) { reason = "the token is malformed"; return std::nullopt; }
    // With exceptions off, invalid JSON gives a discarded value, which is not an object either.
    auto p = nlohmann::json::parse(*payloadText, nullptr, false);
    if (!p.is_object()) { reason = "the token is malformed"; return std::nullopt; }
    TokenClaims c;
    try {
        c.issuer = p.at("iss").get<std::string>();
        c.audience = p.at("aud").get<std::string>();
        c.subject = p.at("sub").get<std::string>();
        // Optional claims default to empty when missing, but one of the wrong type still throws
        // and ends in the catch below.
        c.email = p.value("email", std::string());
        c.name = p.value("name", std::string());
        c.role = p.value("role", std::string());
        c.issuedAt = p.at("iat").get<int64_t>();
        c.expiresAt = p.at("exp").get<int64_t>();
    } catch (const nlohmann::json::exception&) {
        reason = "the token is missing a claim";
        return std::nullopt;
    }
    if (c.issuer != issuer) { reason = "the token comes from another provider"; return std::nullopt; }
    if (c.audience != audience) { reason = "the token was made for another application"; return std::nullopt; }
    // The expiry second itself is already too late: with an expiry of 1000 the token passes at 999
    // and fails at 1000.
    if (c.expiresAt <= now) { reason = "the token has expired"; return std::nullopt; }
    if (c.subject.empty() || c.subject.size() > 256) { reason = "the token names no account"; return std::nullopt; }
    return c;
}

}  // namespace backend
