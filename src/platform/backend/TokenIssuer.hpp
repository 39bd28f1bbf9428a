#pragma once
// Signed identity tokens of the stand-in Facebook and Google login providers. On this desktop build
// the providers sign with an Ed25519 key kept in the data folder; the authentication service checks
// the signature, the audience and the expiry before it trusts the identity inside.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace backend {

// Issuers and the audiences the game accepts by default (AuthOptions can change the audiences).
inline constexpr const char* kFacebookIssuer = "facebook.com";
inline constexpr const char* kGoogleIssuer = "google.com";
inline constexpr const char* kDefaultFacebookAudience = "klov-facebook-app";
inline constexpr const char* kDefaultGoogleAudience = "klov-google-web-client";

struct TokenClaims {
    std::string issuer;    // "facebook.com" or "google.com"
    std::string audience;  // the app id / web client id the token was made for
    std::string subject;   // the provider's account id
    std::string email;
    std::string name;
    int64_t issuedAt = 0;   // Unix seconds
    int64_t expiresAt = 0;  // Unix seconds
    std::string role;       // the server's ID tokens: "operator", "anonymous" or empty
};

class TokenIssuer {
public:
    // Loads the key from <dataDir>/<keyFile>, creating it (owner-only) when missing.
    explicit TokenIssuer(const std::filesystem::path& dataDir, const std::string& keyFile = "provider-signing.key");

    bool isReady() const { return m_ready; }
    const std::string& error() const { return m_error; }
    std::string issue(const TokenClaims& claims) const;
    const std::string& publicKey() const { return m_publicKey; }  // raw 32 bytes

    // The public half is also kept beside the key, in base64 (<keyFile>.pub), so a server that must
    // trust these tokens is given that file and never the signing key.
    static std::string publicKeyFileName(const std::string& keyFile = "provider-signing.key") { return keyFile + ".pub"; }
    // Reads a public key file; on failure returns nullopt and a reason.
    static std::optional<std::string> readPublicKey(const std::filesystem::path& file, std::string& reason);

    // Checks a token; on failure returns nullopt and a reason (never the token itself).
    static std::optional<TokenClaims> verify(const std::string& token, const std::string& publicKey,
                                             const std::string& issuer, const std::string& audience, int64_t now,
                                             std::string& reason);

private:
    bool m_ready = false;
    std::string m_error;
    std::string m_secretKey;  // raw 64 bytes
    std::string m_publicKey;
};

}  // namespace backend
