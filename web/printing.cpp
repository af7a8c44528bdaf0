/*
 * Works out which CUPS queues the page may offer, and checks and carries out print orders for
 * them. The offer is computed from the configured choice and what is known of the CUPS server, and
 * the same computation serves both the printer list and the check of an order, so a queue that is
 * not offered is also refused. Printing has two steps: the check turns a request into either a
 * refusal or an order, and the second step sends that order without checking it again. Orders must
 * therefore come from the check.
 */
#include "http.h"
#include "printing/cups_queues.h"
#include "printing/printer.h"
#include "run/run.h"
#include "run/words.h"
#include "web/recipe_query.h"
#include "web/site.h"
#include "web/token.h"
#include "worksheet/ports.h"

#include <algorithm>
#include <string>
#include <vector>

namespace web {
namespace {

// `preferred` is either empty, when there are no queues, or one of `queues`.
struct offered_queues {
    bool server_answers = false;
    std::vector<std::string> queues;
    std::string preferred;
};

// A configured list keeps its own order and loses the names the server does not have. With
// printing turned off the result stays at its defaults, so server_answers is false whatever the
// server does.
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
    // The server's default wins if it is among the offered queues, else the first one does: with
    // default A and the list B,C the page preselects B.
    out.preferred = has_default          ? server.default_queue
                    : out.queues.empty() ? std::string()
                                         : out.queues.front();
    return out;
}

// The value of `name` in a form-encoded body; empty when it is not there.
std::string form_value(std::string_view body, std::string_view name)
{
    // The first pair that has the name, an "=" and a value that decodes wins; a pair with a
    // malformed escape is passed over and the search goes on. Names are compared as sent, without
    // decoding.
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
    // Tested after server_answers: before the first inquiry has finished, silence does not yet
    // mean that the server is down.
    if (!known.asked)
        return "Asking the CUPS server for its printers";
    return "No CUPS server answers at " + known.list.server;
}

// "Sent 3 sheets and 3 answer keys to printer Q as jobs 4 to 9": `keys` of
// the jobs are answer keys printed apart from their sheets.
std::string jobs_sent(const std::string& queue, const std::vector<int>& ids, std::size_t keys)
{
    // `ids` must not be empty, since its front is read here and below.
    if (ids.size() == 1)
        return "Sent to printer " + queue + " as job " + std::to_string(ids.front());
    // A range is written only when each id is one more than the last: 4, 5, 6 gives "4 to 6",
    // while 4, 5, 7 is listed in full.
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
    // `keys` counts some of the same jobs as `ids`, so it must not exceed their number or this
    // subtraction wraps.
    std::string what = std::to_string(ids.size() - keys) + " sheets";
    if (keys > 0)
        what += " and " + std::to_string(keys) + " answer keys";
    return "Sent " + what + " to printer " + queue + " as jobs " + list;
}

} // namespace

// On failure `choice` may already hold the names read before the bad one, so use it only when the
// result is true. "all" and "none" are special only as the whole text: "all,Q" means two queues,
// one of them named "all".
bool parse_printer_choice(std::string_view text, printer_choice& choice, std::string& error)
{
    choice = {};
    if (text == "all" || text == "none") {
        choice.which = text == "all" ? printer_choice::kind::all : printer_choice::kind::none;
        return true;
    }
    choice.which = printer_choice::kind::listed;
    while (true) {
        // Without a comma the rest of the text is the last name. An empty text or a trailing comma
        // ("A,") leaves an empty name, which is refused.
        const std::size_t comma = text.find(',');
        const std::string_view name = text.substr(0, comma);
        // CUPS names queues with printable characters other than space,
        // "/", "#" and "\"".
        const bool good = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
            // Bytes outside ASCII fail whether char is signed (negative, so below the space) or
            // unsigned (above 127).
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

queues_known site::known_queues() const { return settings_.queues ? settings_.queues() : queues_known{}; }

response site::printers() const
{
    // Read once, so that the list and the note describe the same state of the server.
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
    // The queues and the server's state can change at any time, so a stored answer could offer a
    // printer that has gone.
    out.headers.push_back({"Cache-Control", "no-store"});
    return out;
}

std::variant<response, print_order> site::check_print(const request& r) const
{
    // A page of another site may send a POST here, but cannot read the
    // token; the browser's own word on where a request comes from is
    // checked first.
    const std::string* fetch_site = r.header("Sec-Fetch-Site");
    // A missing header is let through, since not every client sends it; the token is still
    // required.
    if (fetch_site != nullptr && *fetch_site != "same-origin")
        return text(403, "printing is refused to a request from another site");
    if (const std::string* origin = r.header("Origin")) {
        // An origin such as "null" has no "://" and is refused. Otherwise the part after it,
        // "host:port", is compared with Host without regard to case.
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
    // Worked out afresh instead of relying on the list the page was given, because the queues may
    // have changed since it was loaded.
    const offered_queues queues = offered(settings_.printers, known_queues());
    if (std::find(queues.queues.begin(), queues.queues.end(), queue) == queues.queues.end())
        return text(403, queue.empty() ? "no printer was chosen" : "this server does not print to " + queue);
    return print_order{parsed.recipe, parsed.layout, queue};
}

response site::print(const print_order& order, printing::stall_watch* watch) const
{
    const std::string& queue = order.queue;
    printing::printer printer(print_limits_);
    // Set before run_order, which does all the sending.
    printer.set_stall_watch(watch);
    worksheet::no_keyboard keyboard;
    const run::run_report run = run::run_order({order.recipe, order.layout},
                                               {printer, {printing::target_kind::cups, queue}}, keyboard);
    std::vector<int> ids;
    std::size_t keys = 0;
    for (const run::job_result& job : run.jobs) {
        // The first job that was not queued ends the report, but jobs queued before it stay sent,
        // so the message names them first: "Sent to printer Q as job 4; then: ...".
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
