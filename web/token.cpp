/*
 * Chooses the secret behind the print token, derives the token from it and compares tokens. The
 * secret comes from the first source that is present: the file, then the environment's text, then
 * the kernel's random bytes. A source that is present but unusable is an error and never falls
 * through to the next. The token is a keyed hash of a fixed text, so the same secret gives the
 * same token, while a random secret gives a new one each time.
 */
#include "web/token.h"

#include "io/screen_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace web {
namespace {

// What the token signs: nothing secret, and the same for every instance.
constexpr std::string_view signed_text = "tallora print token 1";
// Counted in bytes, for a file after its trailing line ends are removed.
constexpr std::size_t least_secret = 16;

// The whole of a regular file of at most most_secret bytes, read without
// following it anywhere else: a folder, a device or a FIFO is refused
// before anything is read, so that /dev/zero or a FIFO nobody writes
// cannot hold the server at its start.
bool read_secret_file(const std::string& path, std::string& content, std::string& error)
{
    // O_NONBLOCK lets the open of a FIFO return at once instead of waiting for a writer, and
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = "cannot read " + io::screen_text(path) + ": " + std::strerror(errno);
        return false;
    }
    struct stat status {};
    // Asks about the open descriptor, not the path, so the file checked is the file read even if
    // the path is replaced meanwhile.
    bool good = ::fstat(fd, &status) == 0;
    if (!good) {
        error = "cannot read " + io::screen_text(path) + ": " + std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        error = io::screen_text(path) + " is not a regular file: the secret must be one";
        good = false;
    } else if (status.st_size > static_cast<off_t>(most_secret)) {
        error = io::screen_text(path) + " holds more than " + std::to_string(most_secret) +
                " bytes: too long for a secret";
        good = false;
    }
    // One byte more than the limit, so that an overlong file shows itself by filling the extra
    // byte.
    char buffer[most_secret + 1];
    std::size_t filled = 0;
    while (good && filled < sizeof buffer) {
        const ssize_t n = ::read(fd, buffer + filled, sizeof buffer - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = "cannot read " + io::screen_text(path) + ": " + std::strerror(errno);
            good = false;
        }
        if (n <= 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A file that grew while it was read.
    if (good && filled > most_secret) {
        error = io::screen_text(path) + " holds more than " + std::to_string(most_secret) +
                " bytes: too long for a secret";
        good = false;
    }
    // The caller's string changes only on success.
    if (good)
        content.assign(buffer, filled);
    return good;
}

} // namespace

bool token_secret(const std::string& secret_file, const std::string& from_environment, std::string& secret,
                  std::string& error)
{
    if (!secret_file.empty()) {
        if (!read_secret_file(secret_file, secret, error))
            return false;
        // Text editors end a file with a line end that is not part of the secret: "abc\r\n" counts
        // as "abc". Spaces and inner line ends stay.
        while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r'))
            secret.pop_back();
        if (secret.size() < least_secret) {
            error = io::screen_text(secret_file) + " must hold a secret of at least " +
                    std::to_string(least_secret) + " bytes";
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
    // getrandom may be interrupted or return fewer bytes than asked, so the loop continues from
    // what is filled.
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
        // High half first: byte 0xA7 becomes "a7", and 32 bytes become 64 characters.
        token += hex[byte >> 4];
        token += hex[byte & 15];
    }
    return token;
}

bool same_token(std::string_view given, std::string_view expected)
{
    if (given.size() != expected.size())
        return false;
    // Collects the differing bits of every position instead of stopping at the first, so the time
    // taken does not tell how much of the token matched.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return difference == 0;
}

} // namespace web
