// What every answer of the site is made with: one-line text answers,
// escaping for JSON and HTML, and the caching that ETags allow. Private to
// the web layer.
#pragma once

#include "web/site.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace web {

// How long a browser may keep an answer that a URL fixes for good (a
// recipe's sheets); the ETag names the program's version and the paper too.
inline constexpr const char* recipe_cache = "public, max-age=604800";
// The page and its script and style: kept, but asked after each time.
inline constexpr const char* asset_cache = "no-cache";

inline constexpr const char* text_type = "text/plain; charset=utf-8";
inline constexpr const char* json_type = "application/json";

// The limits of a request, which the server enforces.
inline constexpr std::size_t max_body_bytes = 4096;
inline constexpr std::size_t max_headers = 64;

// `text` in lower case (ASCII letters only).
std::string lower(std::string_view text);

// An answer of one line of text. What it repeats of the request (a path, a
// host, a queue, a parameter's name) shows as io::screen_text shows it: a
// refusal is one line, whatever the request held, and a client that shows
// it in a terminal gets nothing the terminal would act on.
response text(int status, std::string_view line);

// `text` as a JSON string, quotes included; "<", ">" and "&" are escaped
// too, so that it may stand in a page's script.
std::string json_string(std::string_view text);

std::string html_escape(std::string_view text);

// FNV-1a: enough to tell answers apart in an ETag.
std::string fingerprint(std::string_view text);

// Whether a cached copy the client names in If-None-Match is `etag`.
bool client_has(const request& r, const std::string& etag);

// The answer `etag` names: 304 when the client has it, otherwise `body()`
// of `type`.
response cached(const request& r, std::string etag, const char* cache_control, const char* type,
                const std::function<std::string()>& body);

} // namespace web
