/*
 * Builds the site's answers and the escaped or hashed strings that go into them. For a cacheable
 * answer, cached() has client_has() compare the ETag with the If-None-Match value that
 * request::header() finds, and makes the body only when none matches. The functions share no
 * state, so they may be called in any order.
 */
#include "http.h"

#include "io/screen_text.h"

#include <cstdint>
#include <cstdio>

namespace web {
namespace {

std::string trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    // Empty or all-space text ends here; substr would throw out_of_range if given npos as its
    // start.
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

} // namespace

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

response text(int status, std::string_view line)
{
    response r;
    r.status = status;
    r.content_type = text_type;
    r.body = io::screen_text(line) + "\n";
    r.headers.push_back({"Cache-Control", "no-store"});
    return r;
}

std::string json_string(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        // As a signed char, a UTF-8 byte from 0x80 up would be negative, pass the test for below
        // 0x20 and be escaped.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        default:
            if (byte < 0x20 || c == '<' || c == '>' || c == '&') {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string html_escape(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string fingerprint(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        // Unsigned, so the hash is the same whether char is signed or not; the product wraps
        // modulo 2^64.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char out[20];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
    return out;
}

bool client_has(const request& r, const std::string& etag)
{
    const std::string* given = r.header("If-None-Match");
    if (given == nullptr)
        return false;
    std::string_view list = *given;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        std::string one = trimmed(list.substr(0, comma));
        // After the last entry there is no comma, so the whole rest goes and the loop ends.
        list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
        // A W/ prefix on either side is ignored, so W/"a" matches "a"; the quotes are part of the
        // comparison.
        if (one == "*" || one == etag || "W/" + one == etag || one == "W/" + etag)
            return true;
    }
    return false;
}

response cached(const request& r, std::string etag, const char* cache_control, const char* type,
                const std::function<std::string()>& body)
{
    response out;
    // Set before the check so that a 304 carries both headers too.
    out.headers.push_back({"ETag", etag});
    out.headers.push_back({"Cache-Control", cache_control});
    if (client_has(r, etag)) {
        out.status = 304;
        return out;
    }
    out.content_type = type;
    out.body = body();
    return out;
}

const std::string* request::header(std::string_view name) const
{
    // The first match wins, and the pointer is good only while the request's headers stay
    // unchanged.
    for (const auto& [key, value] : headers)
        if (lower(key) == lower(name))
            return &value;
    return nullptr;
}

} // namespace web
