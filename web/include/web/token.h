// The token that a print request carries: a keyed hash of a fixed text, so
// that only a page this server (or another with the same secret) handed
// out knows it. A page of another site cannot read it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace web {

// The longest secret file read.
inline constexpr std::size_t most_secret = 4096;

// Where the secret comes from: the file `secret_file` when it is given
// (its whole content, without the line ending), else `from_environment`
// (TALLORA_TOKEN_SECRET) when it is not empty, else 32 random bytes of
// this process. False, with the error, when the file cannot be read, is
// not a regular file, or holds fewer than 16 bytes or more than
// most_secret.
bool token_secret(const std::string& secret_file, const std::string& from_environment, std::string& secret,
                  std::string& error);

// The token for `secret`: 64 hexadecimal digits.
std::string print_token(std::string_view secret);

// Compares in a time that does not depend on where they differ.
bool same_token(std::string_view given, std::string_view expected);

} // namespace web
