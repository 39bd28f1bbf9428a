#pragma once
// The rules of accounts shared by the local authentication service and the server's: how an e-mail
// address is cleaned up and compared, what a user id looks like, and how secrets are made and kept
// (random, and only as a hash).
#include <cstddef>
#include <string>

namespace backend {

// Random bytes as lower-case hex.
std::string randomHex(size_t bytes);
// A random user id of 28 letters and digits, starting with a letter (it never reads as a number).
std::string newUserId();
// The hex hash under which a token or code is kept (the token itself is never stored).
std::string hashToken(const std::string& token);
std::string trim(const std::string& s);
std::string lowerAscii(std::string s);
// An address that can be an e-mail address (one @, a dot in the domain, no blanks or controls).
bool plausibleEmail(const std::string& e);
size_t codePoints(const std::string& s);

}  // namespace backend
