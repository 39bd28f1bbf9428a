/*
 * Makes random ids and secrets with libsodium, hashes tokens for storage, and tidies and checks
 * typed text. The functions share no changing state; account code chains them, for example trim,
 * then plausibleEmail, then lowerAscii to get the key an address is stored under.
 */
#include "platform/backend/AccountRules.hpp"

#include <sodium.h>

namespace backend {

std::string randomHex(size_t bytes) {
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    // sodium_bin2hex also writes a terminating NUL, so 32 bytes need 65 characters; dropping the
    // last leaves 64 hex digits.
    hex.pop_back();
    sodium_memzero(raw.data(), raw.size());
    return hex;
}

// Random user id of 28 letters and digits, always starting with a letter (never reads as a number).
std::string newUserId() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    static const char all[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string id;
    // sizeof counts the literal's NUL, so the 1 taken off keeps it out of the draw.
    id += letters[randombytes_uniform(sizeof letters - 1)];
    while (id.size() < 28) id += all[randombytes_uniform(sizeof all - 1)];
    return id;
}

// Unkeyed and unsalted, so equal tokens give equal hashes and a row can be found by its hash.
std::string hashToken(const std::string& token) {
    unsigned char h[crypto_generichash_BYTES];
    crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr, 0);
    std::string hex(sizeof h * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), h, sizeof h);
    hex.pop_back();
    return hex;
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\n' || s[b] == '\r' || s[b] == '\f' || s[b] == '\v')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\n' || s[e - 1] == '\r' || s[e - 1] == '\f' || s[e - 1] == '\v')) --e;
    return s.substr(b, e - b);
}

std::string lowerAscii(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool plausibleEmail(const std::string& e) {
    if (e.size() < 3 || e.size() > 254) return false;
    size_t at = e.find('@');
    // Refuses "@b.c", "ab@" and "a@b@c".
    if (at == std::string::npos || at == 0 || at + 1 >= e.size() || e.find('@', at + 1) != std::string::npos) return false;
    for (unsigned char c : e)
        if (c <= 0x20 || c == 0x7F) return false;
    std::string domain = e.substr(at + 1);
    return domain.find('.') != std::string::npos && domain.front() != '.' && domain.back() != '.';
}

size_t codePoints(const std::string& s) {
    size_t n = 0;
    // UTF-8 continuation bytes (10xxxxxx) are skipped, so a two-byte "é" counts once.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace backend
