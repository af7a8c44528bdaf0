// The URL is the recipe: a query of the command line's own names and values
// (operation, pages, digits, carry, borrow, remainder, large, seed, count,
// keys, duplex, title) names one run of sheets. Parsing needs no server.
#pragma once

#include "run/run.h"
#include "worksheet/sheet.h"

#include <string>
#include <string_view>
#include <vector>

namespace web {

// The most sheets one request makes.
inline constexpr int max_count = 100;

struct recipe_query {
    // The form's defaults with what the query sets.
    worksheet::recipe recipe;
    bool seed_given = false;
    // Where the keys go, --duplex and the title, from keys=after|end|apart,
    // duplex=y|n and title=TEXT; PDF pages have their labels.
    run::layout layout;
    // Empty when the query is good; otherwise the command line's words for
    // the same value, naming the page's box rather than the flag ("Pages
    // must be 1 to 9", "Sheets must be 1 to 100"), or what is wrong with the
    // query itself.
    std::string error;
};

// Parses "operation=-&pages=3&digits=3,2&seed=42" by the command line's
// own parser, each pair given to it as "--NAME=VALUE". Percent escapes are
// decoded; "+" stands for itself, and a title's spaces are "%20". An unknown
// name, a name given twice, a malformed escape, a NUL byte and a count over
// max_count are errors too.
recipe_query parse_recipe_query(std::string_view query);

// The names a query may use, in the command line's order.
std::vector<std::string> recipe_query_names();

// The query that parse_recipe_query reads back as `recipe` and `paper`,
// every option named, in the table's order, then seed and count, then keys,
// duplex and the title only when they are not the default:
// "operation=%2B&pages=1&digits=2,2&carry=y&borrow=y&remainder=y&large=y&seed=1&count=1".
std::string query_of(const worksheet::recipe& recipe, const run::layout& paper = {});

// What the page calls the option a query names: "Pages" for "pages",
// "Sheets" for "count", "Title" for "title".
std::string box_name(std::string_view name);

// Decodes %XX escapes ("+" stays "+"); false for a malformed one.
bool percent_decode(std::string_view text, std::string& decoded);

// Escapes everything but letters, digits and "-._~,".
std::string percent_encode(std::string_view text);

} // namespace web
