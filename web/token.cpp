#include "web/token.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <sys/random.h>

namespace web {
namespace {

// What the token signs: nothing secret, and the same for every instance.
constexpr std::string_view signed_text = "tallora print token 1";
constexpr std::size_t least_secret = 16;

} // namespace

bool token_secret(const std::string& secret_file, const std::string& from_environment, std::string& secret,
                  std::string& error)
{
    if (!secret_file.empty()) {
        std::ifstream file(secret_file, std::ios::binary);
        if (!file) {
            error = "cannot read " + secret_file + ": " + std::strerror(errno);
            return false;
        }
        secret.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r'))
            secret.pop_back();
        if (secret.size() < least_secret) {
            error =
                secret_file + " must hold a secret of at least " + std::to_string(least_secret) + " bytes";
            return false;
        }
        return true;
    }
    if (!from_environment.empty()) {
        secret = from_environment;
        if (secret.size() < least_secret) {
            error = "TALLORA_TOKEN_SECRET must hold at least " + std::to_string(least_secret) + " bytes";
            return false;
        }
        return true;
    }
    secret.resize(32);
    std::size_t filled = 0;
    while (filled < secret.size()) {
        const ssize_t n = ::getrandom(secret.data() + filled, secret.size() - filled, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::string("cannot make a random secret: ") + std::strerror(errno);
            return false;
        }
        filled += static_cast<std::size_t>(n);
    }
    return true;
}

std::string print_token(std::string_view secret)
{
    unsigned char digest[32] = {};
    gnutls_hmac_fast(GNUTLS_MAC_SHA256, secret.data(), secret.size(), signed_text.data(), signed_text.size(),
                     digest);
    static constexpr char hex[] = "0123456789abcdef";
    std::string token;
    for (const unsigned char byte : digest) {
        token += hex[byte >> 4];
        token += hex[byte & 15];
    }
    return token;
}

bool same_token(std::string_view given, std::string_view expected)
{
    if (given.size() != expected.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return difference == 0;
}

} // namespace web
