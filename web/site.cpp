/*
 * Decides what each HTTP request gets, from its Host, method, path and query. check vets the Host
 * first, then the method, and either finishes a response or hands back a print order, so that a
 * caller may run the slow print on another thread; answer does both steps in one call. The page,
 * its tag and the options JSON are made once in the constructor, and the const methods here only
 * read them. Sheets are worked out per request from the recipe in the query.
 */
#include "web/site.h"

#include "assets.h"
#include "http.h"
#include "outputs.h"
#include "page.h"
#include "run/run.h"
#include "web/recipe_query.h"
#include "web/token.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace web {
namespace {

bool is_port(std::string_view digits)
{
    unsigned port = 0;
    // from_chars takes no sign or space for an unsigned and stops at the first odd character, so
    // "80a" leaves end short of the text and fails. "65536" passes the length test but not the
    // range test; "000080" fails on length alone.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    return !digits.empty() && digits.size() <= 5 && error == std::errc() &&
           end == digits.data() + digits.size() && port <= 65535;
}

// The host part of a Host header or an origin's authority, in lower case:
// "Name:8631" gives "name", "[::1]:8631" gives "[::1]". Empty when the
// authority is not a name, an IPv4 address or a bracketed IPv6 address,
// each followed by nothing or by ":" and a port number. An empty authority
// gives "": a name no server answers to.
std::optional<std::string> host_name(std::string_view authority)
{
    std::string_view host = authority;
    std::string_view rest;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(0, close + 1);
        // The host here holds at least both brackets, so the subtraction cannot wrap: "[]" gives
        // an empty inside and is refused below.
        const std::string_view inside = host.substr(1, host.size() - 2);
        if (inside.empty() || inside.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
            return std::nullopt;
        rest = authority.substr(close + 1);
    } else {
        const std::size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        // The colon stays in rest, so that "name:" is refused for its missing port rather than
        // read as a bare name. An unbracketed "::1" splits into an empty host and "::1", and fails
        // the port test too.
        rest = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
        // Letters, digits, "-", "." and "_": what a DNS name or an IPv4
        // address is made of.
        if (host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._") !=
            std::string_view::npos)
            return std::nullopt;
    }
    if (!rest.empty() && (rest.front() != ':' || !is_port(rest.substr(1))))
        return std::nullopt;
    return lower(host);
}

} // namespace

// Members are initialised in the order the class declares them, whatever the order here: settings_
// must be declared before token_, which reads the secret from it.
site::site(site_settings settings, const printing::time_limits& print_limits)
    : settings_(std::move(settings)), print_limits_(print_limits),
      token_(web::print_token(settings_.token_secret))
{
    // check compares names exactly against the lower-case result of host_name, so a configured
    // "Example.org" would never match if left as given.
    for (std::string& host : settings_.hosts)
        host = lower(host);
    page_ = page_html(token_);
    page_etag_ = "\"page-" + fingerprint(page_) + "\"";
    options_json_ = options_json();
}

response site::answer(const request& r) const
{
    std::variant<response, print_order> checked = check(r);
    if (const auto* order = std::get_if<print_order>(&checked))
        return print(*order, nullptr);
    return std::get<response>(std::move(checked));
}

std::variant<response, print_order> site::check(const request& r) const
{
    const std::string* host = r.header("Host");
    if (host == nullptr)
        return text(400, "the request names no Host");
    const std::optional<std::string> name =
        host->find('\0') == std::string::npos ? host_name(*host) : std::nullopt;
    if (!name)
        return text(400, "the request's Host is not a host name or address with an optional port");
    // The port plays no part: "name:1" and "name:8631" both look up "name". A site whose own name
    // resolves to this machine still sends that name as Host, and gets 421 unless it is listed.
    if (std::find(settings_.hosts.begin(), settings_.hosts.end(), *name) == settings_.hosts.end())
        return text(421, "this server does not answer to the name " + *name +
                             "; start it with --allow-host " + *name + " if it should");
    if (r.path == "/print" ? r.method == "POST" : r.method == "GET" || r.method == "HEAD") {
        if (r.path == "/print")
            return check_print(r);
        return answer_get(r);
    }
    response out = text(405, "this address takes " +
                                 std::string(r.path == "/print" ? "POST" : "GET and HEAD") + " only");
    // HTTP requires a 405 to list the methods the address does take.
    out.headers.push_back({"Allow", r.path == "/print" ? "POST" : "GET, HEAD"});
    return out;
}

response site::answer_get(const request& r) const
{
    if (r.path == "/" || r.path == "/index.html")
        return cached(r, page_etag_, asset_cache, "text/html; charset=utf-8", [this] { return page_; });
    if (r.path == "/page.js")
        return cached(r, "\"js-" + fingerprint(assets::page_js) + "\"", asset_cache,
                      "text/javascript; charset=utf-8", [] { return std::string(assets::page_js); });
    if (r.path == "/page.css")
        return cached(r, "\"css-" + fingerprint(assets::page_css) + "\"", asset_cache,
                      "text/css; charset=utf-8", [] { return std::string(assets::page_css); });
    if (r.path == "/options.json")
        return cached(r, "\"options-" + fingerprint(options_json_) + "\"", asset_cache, json_type,
                      [this] { return options_json_; });
    if (r.path == "/printers.json")
        return printers();
    if (r.path == "/healthz")
        return text(200, "ok");
    if (r.path == "/favicon.ico") {
        response none;
        none.status = 204;
        none.headers.push_back({"Cache-Control", recipe_cache});
        return none;
    }
    // Zero means the path names no picture. The path is judged before the query, so an unknown
    // path with a faulty query gets 404, not 400.
    const std::size_t picture = picture_number(r.path);
    const bool keys_pdf = r.path == "/keys.pdf";
    if (r.path != "/sheet.json" && r.path != "/sheet.pdf" && !keys_pdf && picture == 0)
        return text(404, "there is nothing at " + r.path);

    const recipe_query parsed = parse_recipe_query(r.query);
    if (!parsed.error.empty())
        return text(400, parsed.error);
    // Past this point the seed is known, so the tags and cache headers below describe one definite
    // sheet.
    if (!parsed.seed_given)
        return to_fixed_sheet(r, parsed.recipe, parsed.layout);
    const worksheet::recipe& recipe = parsed.recipe;
    const run::layout& paper = parsed.layout;
    if (r.path == "/sheet.json")
        return cached(r, etag_of("json", recipe, paper), recipe_cache, json_type,
                      [&] { return sheet_json(recipe, paper); });
    // The kind is part of the tag, such as "png2", "pdf" or "keys-pdf", as one recipe and layout
    // yield several different files.
    const std::string etag = picture != 0 ? etag_of("png" + std::to_string(picture), recipe, paper)
                                          : etag_of(keys_pdf ? "keys-pdf" : "pdf", recipe, paper);
    response out;
    out.headers = {{"ETag", etag}, {"Cache-Control", recipe_cache}};
    // Asked before anything is drawn, so a client that already holds the file costs no drawing.
    // The 304 carries the same tag and cache rule as the full answer.
    if (client_has(r, etag)) {
        out.status = 304;
        return out;
    }
    response made = picture != 0
                        ? sheet_png(recipe, picture)
                        : sheet_pdf(recipe, paper, keys_pdf ? run::pdf_file::keys : run::pdf_file::sheets);
    // A failure leaves without the tag and cache rule, which would otherwise let it be kept as if
    // it were the sheet.
    if (made.status != 200)
        return made;
    made.headers.insert(made.headers.begin(), out.headers.begin(), out.headers.end());
    return made;
}

} // namespace web
