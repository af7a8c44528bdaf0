#include "web/site.h"

#include "assets.h"
#include "io/screen_text.h"
#include "options/settings.h"
#include "printing/cups_queues.h"
#include "printing/documents.h"
#include "printing/printer.h"
#include "run/job_description.h"
#include "run/run.h"
#include "run/version.h"
#include "run/words.h"
#include "web/recipe_query.h"
#include "web/token.h"
#include "worksheet/ports.h"
#include "worksheet/sheet.h"
#include "worksheet/sheet_layout.h"
#include "worksheet/worksheet_pages.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>

namespace web {
namespace {

// How long a browser may keep an answer that a URL fixes for good (a
// recipe's sheets); the ETag names the program's version and the paper too.
constexpr const char* recipe_cache = "public, max-age=604800";
// The page and its script and style: kept, but asked after each time.
constexpr const char* asset_cache = "no-cache";
// PNG pictures of the preview, at this many pixels to the inch.
constexpr double preview_dpi = 100;

constexpr const char* text_type = "text/plain; charset=utf-8";
constexpr const char* json_type = "application/json";

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// An answer of one line of text. What it repeats of the request (a path, a
// host, a queue, a parameter's name) shows as io::screen_text shows it: a
// refusal is one line, whatever the request held, and a client that shows
// it in a terminal gets nothing the terminal would act on.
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

std::string trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// The name of field `number` as the page's box calls it, and the hint
// beside it, from the option table. A field that is one part of an option
// ("Digits - 1") keeps its own name; a whole option is named as refusals
// name it.
std::pair<std::string, std::string> label_and_hint(int number)
{
    const options::option_field& field = options::field(number);
    const auto same_flag = [&field](int other) {
        return other >= 1 && other <= options::field_count &&
               std::string_view(options::field(other).flag) == field.flag;
    };
    const bool part = same_flag(number - 1) || same_flag(number + 1);
    return {part ? std::string(field.name) : box_name(field.flag), field.hint};
}

// A value as the page shows it: y/n fields in capitals, as on the form.
std::string shown_default(int number)
{
    return std::string(1, options::field_value(options::worksheet_options{}, number));
}

// The sign a teacher writes for an operation, beside its name.
struct written_sign {
    char sign;
    const char* shown;
};

constexpr written_sign written_signs[] = {{'+', "+"}, {'-', "\u2212"}, {'*', "\u00d7"}, {'/', "\u00f7"}};

std::string shown_sign(char sign)
{
    for (const written_sign& w : written_signs)
        if (w.sign == sign)
            return w.shown;
    return std::string(1, sign);
}

// What control a field is on the page: the operation a choice of the four
// named operations, a Y/N rule a check box, any other a list of the
// characters it takes.
enum class control { operations, check_box, list };

control control_of(const options::option_field& field)
{
    if (std::string_view(field.accepted) == "YN")
        return control::check_box;
    return field.value == &options::worksheet_options::operation ? control::operations : control::list;
}

// The attributes every control of a field carries: its query name and part
// ("digits" has two), how it reads a URL's value (aliases, folded case).
std::string data_of(const options::option_field& field, int part)
{
    return "name=\"" + html_escape(field.flag) + "\" data-part=\"" + std::to_string(part) +
           "\" data-folds=\"" + (field.folds_case ? "y" : "n") + "\" data-aliases=\"" +
           html_escape(field.aliases) + "\"";
}

std::string message_of(const std::string& id)
{
    return "<span class=\"message\" id=\"message-" + id + "\"></span>\n";
}

// The form's fields, from the option table: the operation as four named
// choices, pages and digits as lists of their ranges, each Y/N rule a check
// box shown only with the operation it belongs to (data-operation).
std::string form_fields()
{
    std::string html;
    int part = 0;
    for (int number = 1; number <= options::field_count; ++number) {
        const options::option_field& field = options::field(number);
        const bool continues = number > 1 && std::string_view(options::field(number - 1).flag) == field.flag;
        part = continues ? part + 1 : 0;
        const auto [label, hint] = label_and_hint(number);
        const std::string id = std::to_string(number);
        const std::string box = "data-box=\"" + html_escape(box_name(field.flag)) + "\"";
        const std::string shown = shown_default(number);
        switch (control_of(field)) {
        case control::operations: {
            html += "<fieldset class=\"field choices\" id=\"field-" + id + "\" " + box + " data-operations" +
                    " aria-describedby=\"message-" + id + "\">\n<legend>" + html_escape(label) +
                    "</legend>\n";
            int n = 0;
            for (const options::operation_name& operation : options::operation_names) {
                const std::string choice = "field-" + id + "-" + std::to_string(n++);
                html += "<div class=\"choice\"><input type=\"radio\" id=\"" + choice + "\" " +
                        data_of(field, part) + " value=\"" + html_escape(std::string(1, operation.sign)) +
                        "\"" + (shown[0] == operation.sign ? " checked" : "") + "><label for=\"" + choice +
                        "\">" + html_escape(operation.name) + " (" + shown_sign(operation.sign) +
                        ")</label></div>\n";
            }
            html += message_of(id) + "</fieldset>\n";
            break;
        }
        case control::check_box:
            html += "<div class=\"field check\" " + box +
                    (field.operation != 0
                         ? " data-operation=\"" + html_escape(std::string(1, field.operation)) + "\""
                         : std::string()) +
                    ">\n<input type=\"checkbox\" id=\"field-" + id + "\" " + data_of(field, part) +
                    (shown == "Y" ? " checked" : "") + " aria-describedby=\"message-" + id +
                    "\">\n<label for=\"field-" + id + "\">" + html_escape(label) + "</label>\n" +
                    message_of(id) + "</div>\n";
            break;
        case control::list: {
            html += "<div class=\"field list\" " + box + ">\n<label for=\"field-" + id + "\">" +
                    html_escape(label) + "</label>\n<select id=\"field-" + id + "\" " + data_of(field, part) +
                    " aria-describedby=\"hint-" + id + " message-" + id + "\">\n";
            for (const char* c = field.accepted; *c != '\0'; ++c)
                html += "<option" + std::string(*c == shown[0] ? " selected" : "") + ">" +
                        html_escape(std::string(1, *c)) + "</option>\n";
            html += "</select>\n<span class=\"hint\" id=\"hint-" + id + "\">" + html_escape(hint) +
                    "</span>\n" + message_of(id) + "</div>\n";
            break;
        }
        }
    }
    return html;
}

std::string options_json()
{
    std::string json = "[";
    for (int number = 1; number <= options::field_count; ++number) {
        const options::option_field& field = options::field(number);
        const auto [label, hint] = label_and_hint(number);
        json += std::string(number > 1 ? ",\n" : "\n") + "{\"field\":" + std::to_string(number) +
                ",\"name\":" + json_string(field.flag) + ",\"label\":" + json_string(label) +
                ",\"hint\":" + json_string(hint) + ",\"accepted\":" + json_string(field.accepted) +
                ",\"folds_case\":" + (field.folds_case ? "true" : "false") +
                ",\"aliases\":" + json_string(field.aliases) + ",\"refusal\":" + json_string(field.refusal) +
                ",\"bad_value\":" + json_string(box_name(field.flag) + " " + field.bad_value) +
                ",\"choices\":" + json_string(field.choices) + ",\"operation\":" +
                json_string(field.operation != 0 ? std::string(1, field.operation) : std::string()) +
                ",\"default\":" + json_string(shown_default(number)) + "}";
    }
    return json + "\n]\n";
}

std::string replaced(std::string text, std::string_view placeholder, std::string_view value)
{
    const std::size_t at = text.find(placeholder);
    if (at != std::string::npos)
        text.replace(at, placeholder.size(), value);
    return text;
}

// The page's own boxes named as refusals name them: "{{BOX:count}}" is
// "Sheets".
std::string with_box_names(std::string page)
{
    constexpr std::string_view open = "{{BOX:";
    for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
        const std::size_t end = page.find("}}", at);
        if (end == std::string::npos)
            break;
        const std::string name = html_escape(box_name(page.substr(at + open.size(), end - at - open.size())));
        page.replace(at, end + 2 - at, name);
        at += name.size();
    }
    return page;
}

// FNV-1a: enough to tell answers apart in an ETag.
std::string fingerprint(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char out[20];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
    return out;
}

// Whether a cached copy the client names in If-None-Match is `etag`.
bool client_has(const request& r, const std::string& etag)
{
    const std::string* given = r.header("If-None-Match");
    if (given == nullptr)
        return false;
    std::string_view list = *given;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        std::string one = trimmed(list.substr(0, comma));
        list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
        if (one == "*" || one == etag || "W/" + one == etag || one == "W/" + etag)
            return true;
    }
    return false;
}

response cached(const request& r, std::string etag, const char* cache_control, const char* type,
                const std::function<std::string()>& body)
{
    response out;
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

// The sheets of a run, job by job, and how many sheets of paper each prints.
struct run_sheets {
    std::vector<worksheet::sheet> jobs;
    std::vector<std::size_t> paper; // sheets of paper of each job
};

run_sheets sheets_of(const worksheet::recipe& recipe, std::size_t stop_after_paper = SIZE_MAX)
{
    run_sheets run;
    worksheet::random_generator generator{recipe.seed};
    std::size_t total = 0;
    for (int job = 0; job < recipe.count && total < stop_after_paper; ++job) {
        run.jobs.push_back(worksheet::generate_sheet(recipe.options, generator));
        run.paper.push_back(printing::sheet_count(worksheet::sheet_bytes(run.jobs.back())));
        total += run.paper.back();
    }
    return run;
}

std::string etag_of(std::string_view kind, const worksheet::recipe& recipe, const run::layout& paper)
{
    return "W/\"" + std::string(kind) + "-" + run::tallora_version() + "-" +
           fingerprint(query_of(recipe, paper) + "|" + printing::default_paper_name()) + "\"";
}

// A URL without a seed names no fixed sheet: it is sent on to one that does.
response to_fixed_sheet(const request& r, worksheet::recipe recipe, const run::layout& paper)
{
    recipe.seed = run::fresh_seed();
    response out = text(303, "See the sheet with seed " + std::to_string(recipe.seed));
    out.headers.push_back({"Location", r.path + "?" + query_of(recipe, paper)});
    return out;
}

// The problems in the page's words: its box is Sheets, so it counts sheets
// where a PDF's subject counts jobs.
std::string page_subject(const worksheet::recipe& recipe)
{
    std::string subject = run::job_subject(recipe.options, 1);
    if (recipe.count > 1)
        subject += ", " + std::to_string(recipe.count) + " sheets";
    return subject;
}

std::string sheet_json(const worksheet::recipe& recipe, const run::layout& paper)
{
    const std::string query = query_of(recipe, paper);
    const run_sheets run = sheets_of(recipe);
    const int pages = worksheet::page_count(recipe.options);
    std::string pictures;
    std::size_t number = 0;
    for (std::size_t job = 0; job < run.jobs.size(); ++job) {
        const std::string set = recipe.count > 1 ? "Sheet " + std::to_string(job + 1) + ", " : "";
        const std::size_t keys = run.paper[job] - std::min<std::size_t>(run.paper[job], pages);
        for (std::size_t i = 0; i < run.paper[job]; ++i) {
            ++number;
            const bool page = i < static_cast<std::size_t>(pages);
            std::string what = printing::page_name(static_cast<int>(i), pages);
            if (!page && keys > 1)
                what += ", part " + std::to_string(i - pages + 1) + " of " + std::to_string(keys);
            const std::string label = set.empty() ? run::capitalised(what) : set + what;
            pictures += std::string(number > 1 ? ",\n" : "\n") +
                        "{\"url\":" + json_string("/sheet/" + std::to_string(number) + ".png?" + query) +
                        ",\"label\":" + json_string(label) + ",\"answer_key\":" + (page ? "false" : "true") +
                        "}";
        }
    }
    return "{\"query\":" + json_string(query) + ",\"seed\":" + std::to_string(recipe.seed) +
           ",\"count\":" + std::to_string(recipe.count) +
           ",\"command\":" + json_string(run::reproducing_command(recipe, paper)) +
           ",\"subject\":" + json_string(page_subject(recipe)) +
           ",\"pdf\":" + json_string("/sheet.pdf?" + query) +
           (paper.keys == run::keys_place::apart ? ",\"keys_pdf\":" + json_string("/keys.pdf?" + query)
                                                 : "") +
           ",\"pictures\":[" + pictures + "\n]}\n";
}

// The PDF that `tallora print -o FILE.pdf` writes for the same recipe: one
// document of every job, with the run's document information. With the
// keys apart, /sheet.pdf is FILE.pdf and /keys.pdf is FILE-keys.pdf.
response sheet_pdf(const worksheet::recipe& recipe, const run::layout& paper, run::pdf_file which)
{
    if (which == run::pdf_file::keys && paper.keys != run::keys_place::apart)
        return text(404, "the answer keys are in /sheet.pdf unless keys=apart");
    std::string pdf;
    std::string error;
    const bool made = run::run_to_pdf(
        {recipe, paper},
        [&pdf](std::string_view bytes) {
            pdf.append(bytes);
            return 0;
        },
        error, which);
    if (!made)
        return text(500, "cannot make the PDF: " + error);
    response out;
    out.content_type = "application/pdf";
    out.body = std::move(pdf);
    const std::string name =
        "tallora-" + std::to_string(recipe.seed) + (which == run::pdf_file::keys ? "-keys" : "") + ".pdf";
    out.headers.push_back({"Content-Disposition", "inline; filename=\"" + name + "\""});
    return out;
}

response sheet_png(const worksheet::recipe& recipe, std::size_t number)
{
    const run_sheets run = sheets_of(recipe, number);
    std::size_t before = 0;
    for (std::size_t job = 0; job < run.jobs.size(); ++job) {
        if (number <= before + run.paper[job]) {
            std::string png;
            std::string error;
            const bool drawn = printing::sheet_png(
                worksheet::sheet_bytes(run.jobs[job]), number - before - 1, preview_dpi,
                [&png](std::string_view bytes) {
                    png.append(bytes);
                    return 0;
                },
                error);
            if (!drawn)
                return text(500, "cannot draw the sheet: " + error);
            response out;
            out.content_type = "image/png";
            out.body = std::move(png);
            return out;
        }
        before += run.paper[job];
    }
    return text(404, "the run has " + std::to_string(before) + " sheets of paper");
}

// "/sheet/12.png": 12; 0 for anything else.
std::size_t picture_number(std::string_view path)
{
    constexpr std::string_view prefix = "/sheet/";
    constexpr std::string_view suffix = ".png";
    if (path.size() <= prefix.size() + suffix.size() || path.substr(0, prefix.size()) != prefix ||
        path.substr(path.size() - suffix.size()) != suffix)
        return 0;
    const std::string_view digits = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size() || digits[0] == '0')
        return 0;
    return number;
}

bool is_port(std::string_view digits)
{
    unsigned port = 0;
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
        const std::string_view inside = host.substr(1, host.size() - 2);
        if (inside.empty() || inside.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
            return std::nullopt;
        rest = authority.substr(close + 1);
    } else {
        const std::size_t colon = authority.find(':');
        host = authority.substr(0, colon);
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

struct offered_queues {
    bool server_answers = false;
    std::vector<std::string> queues;
    std::string preferred;
};

offered_queues offered(const printer_choice& choice, const queues_known& known)
{
    offered_queues out;
    if (choice.which == printer_choice::kind::none)
        return out;
    const printing::cups_queue_list& server = known.list;
    out.server_answers = server.server_answers;
    switch (choice.which) {
    case printer_choice::kind::default_queue:
        if (!server.default_queue.empty())
            out.queues.push_back(server.default_queue);
        break;
    case printer_choice::kind::all: out.queues = server.queues; break;
    case printer_choice::kind::listed:
        for (const std::string& queue : choice.queues)
            if (std::find(server.queues.begin(), server.queues.end(), queue) != server.queues.end())
                out.queues.push_back(queue);
        break;
    case printer_choice::kind::none: break;
    }
    const bool has_default =
        std::find(out.queues.begin(), out.queues.end(), server.default_queue) != out.queues.end();
    out.preferred = has_default          ? server.default_queue
                    : out.queues.empty() ? std::string()
                                         : out.queues.front();
    return out;
}

// The value of `name` in a form-encoded body; empty when it is not there.
std::string form_value(std::string_view body, std::string_view name)
{
    while (!body.empty()) {
        const std::size_t end = body.find('&');
        const std::string_view pair = body.substr(0, end);
        body.remove_prefix(end == std::string_view::npos ? body.size() : end + 1);
        const std::size_t equals = pair.find('=');
        std::string decoded;
        if (pair.substr(0, equals) == name && equals != std::string_view::npos &&
            percent_decode(pair.substr(equals + 1), decoded))
            return decoded;
    }
    return {};
}

// What the page says of the CUPS server beside its printers: empty while it
// answers, or when the page prints nothing.
std::string cups_note(const printer_choice& choice, const queues_known& known)
{
    if (choice.which == printer_choice::kind::none || known.list.server_answers)
        return {};
    if (!known.asked)
        return "Asking the CUPS server for its printers";
    return "No CUPS server answers at " + known.list.server;
}

// "Sent 3 sheets and 3 answer keys to printer Q as jobs 4 to 9": `keys` of
// the jobs are answer keys printed apart from their sheets.
std::string jobs_sent(const std::string& queue, const std::vector<int>& ids, std::size_t keys)
{
    if (ids.size() == 1)
        return "Sent to printer " + queue + " as job " + std::to_string(ids.front());
    bool consecutive = true;
    for (std::size_t i = 1; i < ids.size(); ++i)
        consecutive = consecutive && ids[i] == ids[i - 1] + 1;
    std::string list;
    if (consecutive) {
        list = std::to_string(ids.front()) + " to " + std::to_string(ids.back());
    } else {
        for (const int id : ids)
            list += (list.empty() ? "" : ", ") + std::to_string(id);
    }
    std::string what = std::to_string(ids.size() - keys) + " sheets";
    if (keys > 0)
        what += " and " + std::to_string(keys) + " answer keys";
    return "Sent " + what + " to printer " + queue + " as jobs " + list;
}

} // namespace

bool parse_printer_choice(std::string_view text, printer_choice& choice, std::string& error)
{
    choice = {};
    if (text == "all" || text == "none") {
        choice.which = text == "all" ? printer_choice::kind::all : printer_choice::kind::none;
        return true;
    }
    choice.which = printer_choice::kind::listed;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view name = text.substr(0, comma);
        // CUPS names queues with printable characters other than space,
        // "/", "#" and "\"".
        const bool good = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
            return c > ' ' && c < 127 && c != '/' && c != '#' && c != '"';
        });
        if (!good) {
            error = "--printers must be all, none or queue names joined by commas";
            return false;
        }
        choice.queues.emplace_back(name);
        if (comma == std::string_view::npos)
            return true;
        text.remove_prefix(comma + 1);
    }
}

const std::string* request::header(std::string_view name) const
{
    for (const auto& [key, value] : headers)
        if (lower(key) == lower(name))
            return &value;
    return nullptr;
}

site::site(site_settings settings)
    : settings_(std::move(settings)), token_(web::print_token(settings_.token_secret))
{
    for (std::string& host : settings_.hosts)
        host = lower(host);
    std::string names;
    for (const std::string& name : recipe_query_names())
        names += (names.empty() ? "" : " ") + html_escape(name);
    page_ = std::string(assets::page_html);
    for (const auto& [placeholder, value] :
         {std::pair<std::string_view, std::string>{"{{FIELDS}}", form_fields()},
          {"{{TOKEN}}", token_},
          {"{{VERSION}}", run::tallora_version()},
          {"{{QUERY_NAMES}}", names}})
        page_ = replaced(std::move(page_), placeholder, value);
    page_ = with_box_names(std::move(page_));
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
    const std::size_t picture = picture_number(r.path);
    const bool keys_pdf = r.path == "/keys.pdf";
    if (r.path != "/sheet.json" && r.path != "/sheet.pdf" && !keys_pdf && picture == 0)
        return text(404, "there is nothing at " + r.path);

    const recipe_query parsed = parse_recipe_query(r.query);
    if (!parsed.error.empty())
        return text(400, parsed.error);
    if (!parsed.seed_given)
        return to_fixed_sheet(r, parsed.recipe, parsed.layout);
    const worksheet::recipe& recipe = parsed.recipe;
    const run::layout& paper = parsed.layout;
    if (r.path == "/sheet.json")
        return cached(r, etag_of("json", recipe, paper), recipe_cache, json_type,
                      [&] { return sheet_json(recipe, paper); });
    const std::string etag = picture != 0 ? etag_of("png" + std::to_string(picture), recipe, paper)
                                          : etag_of(keys_pdf ? "keys-pdf" : "pdf", recipe, paper);
    response out;
    out.headers = {{"ETag", etag}, {"Cache-Control", recipe_cache}};
    if (client_has(r, etag)) {
        out.status = 304;
        return out;
    }
    response made = picture != 0
                        ? sheet_png(recipe, picture)
                        : sheet_pdf(recipe, paper, keys_pdf ? run::pdf_file::keys : run::pdf_file::sheets);
    if (made.status != 200)
        return made;
    made.headers.insert(made.headers.begin(), out.headers.begin(), out.headers.end());
    return made;
}

queues_known site::known_queues() const { return settings_.queues ? settings_.queues() : queues_known{}; }

response site::printers() const
{
    const queues_known known = known_queues();
    const offered_queues queues = offered(settings_.printers, known);
    std::string list;
    for (const std::string& queue : queues.queues) {
        if (!list.empty())
            list += ',';
        list += json_string(queue);
    }
    response out;
    out.content_type = json_type;
    out.body =
        "{\"queues\":[" + list + "],\"preferred\":" + json_string(queues.preferred) +
        ",\"printing\":" + (settings_.printers.which == printer_choice::kind::none ? "false" : "true") +
        ",\"server_answers\":" + (queues.server_answers ? "true" : "false") +
        ",\"note\":" + json_string(cups_note(settings_.printers, known)) + "}\n";
    out.headers.push_back({"Cache-Control", "no-store"});
    return out;
}

std::variant<response, print_order> site::check_print(const request& r) const
{
    // A page of another site may send a POST here, but cannot read the
    // token; the browser's own word on where a request comes from is
    // checked first.
    const std::string* fetch_site = r.header("Sec-Fetch-Site");
    if (fetch_site != nullptr && *fetch_site != "same-origin")
        return text(403, "printing is refused to a request from another site");
    if (const std::string* origin = r.header("Origin")) {
        const std::size_t scheme = origin->find("://");
        const std::string* host = r.header("Host");
        if (scheme == std::string::npos || host == nullptr ||
            lower(origin->substr(scheme + 3)) != lower(*host))
            return text(403, "printing is refused to a request from another site");
    }
    const std::string* token = r.header("X-Tallora-Token");
    if (token == nullptr || !same_token(*token, token_))
        return text(403, "the print token is missing or wrong: load the page again");

    const recipe_query parsed = parse_recipe_query(r.query);
    if (!parsed.error.empty())
        return text(400, parsed.error);
    if (!parsed.seed_given)
        return text(400, box_name("seed") + " is needed: printing takes a fixed sheet");
    const std::string queue = form_value(r.body, "queue");
    const offered_queues queues = offered(settings_.printers, known_queues());
    if (std::find(queues.queues.begin(), queues.queues.end(), queue) == queues.queues.end())
        return text(403, queue.empty() ? "no printer was chosen" : "this server does not print to " + queue);
    return print_order{parsed.recipe, parsed.layout, queue};
}

response site::print(const print_order& order, printing::stall_watch* watch)
{
    const std::string& queue = order.queue;
    printing::printer printer;
    printer.set_stall_watch(watch);
    worksheet::no_keyboard keyboard;
    const run::run_report run = run::run_order({order.recipe, order.layout},
                                               {printer, {printing::target_kind::cups, queue}}, keyboard);
    std::vector<int> ids;
    std::size_t keys = 0;
    for (const run::job_result& job : run.jobs) {
        if (job.report.what != printing::job_report::outcome::queued) {
            const run::outcome_words words = run::describe(job);
            std::string message = run::capitalised(words.lead) + words.where + words.tail;
            if (!ids.empty())
                message = jobs_sent(queue, ids, keys) + "; then: " + message;
            return text(502, message);
        }
        ids.push_back(job.report.job_id);
        keys += job.answer_key ? 1 : 0;
    }
    return text(200, jobs_sent(queue, ids, keys));
}

} // namespace web
