// What `tallora serve` answers, apart from the network: a request in, a
// response out. The server (server.h) carries them over HTTP.
#pragma once

#include "printing/cups_queues.h"
#include "printing/stall.h"
#include "printing/time_limits.h"
#include "run/run.h"
#include "worksheet/sheet.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace web {

// The CUPS queues the page may print to (--printers).
struct printer_choice {
    enum class kind {
        default_queue, // the CUPS default queue, or none when there is none
        all,           // every queue of the server
        none,
        listed, // those named that the server has
    };
    kind which = kind::default_queue;
    std::vector<std::string> queues;
};

// "all", "none" or "QUEUE,QUEUE,..."; false, with the error, for an empty
// name or a name CUPS could not have.
bool parse_printer_choice(std::string_view text, printer_choice& choice, std::string& error);

// What is known of the CUPS server's queues.
struct queues_known {
    bool asked = false; // the server was asked once at least, whatever came of it
    printing::cups_queue_list list;
};

struct site_settings {
    // The names the site answers to in the Host header, without a port; a
    // request for any other name is refused (DNS rebinding).
    std::vector<std::string> hosts;
    printer_choice printers;
    // The secret the print token is made from; instances behind one proxy
    // need the same.
    std::string token_secret;
    // The CUPS server's queues as last known, and whether it has been asked
    // yet; never a wait. Empty: nothing known, as before the first answer.
    std::function<queues_known()> queues;
};

struct request {
    std::string method; // "GET"
    std::string path;   // "/sheet.pdf", without the query
    std::string query;  // as sent, without "?"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of the header `name` (in any case), or null.
    const std::string* header(std::string_view name) const;
};

struct response {
    int status = 200;
    std::string content_type;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// A print request that may be printed: the recipe and the queue it names.
struct print_order {
    worksheet::recipe recipe;
    run::layout layout;
    std::string queue;
};

class site {
public:
    // `print_limits`: how long a print waits on CUPS.
    explicit site(site_settings settings, const printing::time_limits& print_limits = {});

    // Answers a request. Printing waits for CUPS, which can take seconds:
    // a server calls check() and prints apart.
    response answer(const request& r) const;

    // The answer to a request that waits on nothing, or, for a print
    // request that is to be printed, the order that print() carries out.
    std::variant<response, print_order> check(const request& r) const;

    // Prints an order to CUPS and answers what became of it; `watch`, when
    // given, is asked while CUPS takes nothing, and may give the job up.
    response print(const print_order& order, printing::stall_watch* watch) const;

    // The token a print request must carry; the page holds it.
    const std::string& print_token() const { return token_; }

private:
    response answer_get(const request& r) const;
    std::variant<response, print_order> check_print(const request& r) const;
    response printers() const;
    queues_known known_queues() const;

    site_settings settings_;
    printing::time_limits print_limits_;
    std::string token_;
    std::string page_;
    std::string page_etag_;
    std::string options_json_;
};

} // namespace web
