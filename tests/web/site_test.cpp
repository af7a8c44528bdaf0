// What the server answers, without the network: the names it answers to,
// the print token and where a print request comes from, caching, and the
// sheets of a recipe.
#include "options/settings.h"
#include "test_support/command.h"
#include "test_support/files.h"
#include "test_support/hostile_text.h"
#include "web/recipe_query.h"
#include "web/site.h"
#include "web/token.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

using test_support::scoped_env;

// A CUPS server address where nothing listens: no test reaches a printer.
constexpr const char* no_cups_server = "/nonexistent/tallora-test/cups.sock";

// Defined above `token`, which is computed from it when the program starts: within one source file
// such values are set in the order they are written.
const std::string secret = "0123456789abcdef0123456789abcdef";

// A site that answers to three names. Built anew, it still takes the token of the other sites made
// here, because they share one secret.
web::site make_site(web::printer_choice printers = {})
{
    return web::site({{"localhost", "127.0.0.1", "worksheets.example.org"}, std::move(printers), secret, {}});
}

// Splits the target at its first "?" and decodes nothing: "/print?seed=1" becomes the path
// "/print" and the query "seed=1". The request goes straight to site::answer, so bytes that an
// HTTP parser might turn away reach it too.
web::request get(const std::string& target, const std::string& host = "localhost:8631")
{
    web::request r;
    r.method = "GET";
    const std::size_t question = target.find('?');
    r.path = target.substr(0, question);
    r.query = question == std::string::npos ? "" : target.substr(question + 1);
    r.headers = {{"Host", host}};
    return r;
}

// The name must match in case. The pointer leads into `r`, so the response has to be kept in a
// variable for as long as the value is read; null when there is no such header.
const std::string* header(const web::response& r, const std::string& name)
{
    for (const auto& [key, value] : r.headers)
        if (key == name)
            return &value;
    return nullptr;
}

class site_test : public ::testing::Test {
protected:
    // A member of the fixture, so that it is set before the body of a test runs and stands until
    // the test is over.
    scoped_env cups{"CUPS_SERVER", no_cups_server};
};

// Three outcomes: 200 for a name of make_site(), with or without a port, 421 for a well-formed
// host that is not one of them, and 400 for text that is no host at all. An empty host falls under
// 421, while "localhost:99999" gives 400, its port being above 65535.
struct host_case {
    const char* host;
    int status;
};

// googletest finds this by the argument's type and names a failing row by its host instead of
// dumping its bytes.
void PrintTo(const host_case& c, std::ostream* out) { *out << c.host; }

// Only the names the server was told are answered: a page of another name
// that resolves to this machine (DNS rebinding) gets nothing.
const host_case host_cases[] = {
    {"localhost:8631", 200},
    {"LOCALHOST:8631", 200},
    {"127.0.0.1:8631", 200},
    {"127.0.0.1", 200},
    {"worksheets.example.org", 200},
    {"worksheets.example.org:443", 200},
    {"evil.example:8631", 421},
    {"localhost.evil.example:8631", 421},
    {"127.0.0.2:8631", 421},
    {"", 421},
    // What is not a name or an address, with a port number or without.
    {"[::1]evil.example", 400},
    {"[::1]:80x", 400},
    {"[::1", 400},
    {"[evil.example]", 400},
    {"localhost:", 400},
    {"localhost:99999", 400},
    {"localhost:8631:1", 400},
    {"local host", 400},
    {"localhost\t", 400},
    {"localhost/x", 400},
    {"user@localhost", 400},
};

// The parameter comes by WithParamInterface because site_test is already a ::testing::Test;
// TestWithParam would bring in a second one.
class host_check : public site_test, public ::testing::WithParamInterface<host_case> {};

TEST_P(host_check, answers_only_the_names_it_was_given)
{
    const web::site site = make_site();
    // The host is judged alike for the page and for a sheet. The sheet's query has a seed, since
    // without one the answer to a good host would be a redirect and not 200.
    EXPECT_EQ(site.answer(get("/", GetParam().host)).status, GetParam().status);
    EXPECT_EQ(site.answer(get("/sheet.pdf?seed=1", GetParam().host)).status, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(hosts, host_check, ::testing::ValuesIn(host_cases));

TEST_F(site_test, a_request_without_a_host_is_refused)
{
    web::request r = get("/");
    r.headers.clear();
    EXPECT_EQ(make_site().answer(r).status, 400);
    // The length of 14 counts the NUL: 9 letters, the NUL and 4 more. Without it the string would
    // end at "localhost", a name that is answered, and the test would miss its point.
    r.headers = {{"Host", std::string("localhost\0evil", 14)}};
    EXPECT_EQ(make_site().answer(r).status, 400);
}

// A refusal that names what the request sent shows its control bytes, and
// every byte a terminal would act on or hide, as "?".
TEST_F(site_test, a_refusal_echoes_no_control_byte)
{
    // ESC and BEL become one "?" each, and the two bytes C2 9B, a single control character in
    // UTF-8, become one together. The "[2J" is plain text once its ESC is gone, so it stays.
    const web::response missing = make_site().answer(get("/a\x1b[2J\x07\xc2\x9b"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "there is nothing at /a?[2J??\n");
    // The name is decoded before it is shown: %1b, %5d and %3b are ESC, "]" and ";", and of these
    // only ESC is replaced.
    const web::response unknown = make_site().answer(get("/sheet.pdf?seed=1&%1b%5d0%3bx=1"));
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(unknown.body, "unknown parameter '?]0;x'\n");
}

TEST_F(site_test, the_page_holds_the_print_token_and_a_form_made_from_the_option_table)
{
    const web::site site = make_site();
    const web::response page = site.answer(get("/"));
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(site.print_token(), web::print_token(secret));
    // The token has to stand in the page, from where a print request takes it to send back in
    // X-Tallora-Token.
    EXPECT_NE(page.body.find("content=\"" + site.print_token() + "\""), std::string::npos);
    // No script in the page itself: the policy allows only /page.js.
    EXPECT_EQ(page.body.find("<script>"), std::string::npos);
    // Goes by the option table, so an option added there without a control on the page fails here.
    // The control's name must be the option's flag, which is also its name in the query.
    for (int number = 1; number <= options::field_count; ++number) {
        const std::string id = "field-" + std::to_string(number);
        EXPECT_NE(page.body.find("id=\"" + id + "\""), std::string::npos) << id;
        EXPECT_NE(page.body.find(std::string("name=\"") + options::field(number).flag + "\""),
                  std::string::npos)
            << id;
    }
    // No placeholder is left for the browser to show.
    EXPECT_EQ(page.body.find("{{"), std::string::npos);
}

// The box each control stands in, from the page: the text from `id="ID"` to
// the end of its field.
std::string box_of(const std::string& page, const std::string& id)
{
    // The box starts at the last `class="field` before the id and ends where the next one starts,
    // or with the page. The quote is left open so that further classes may follow. An unknown id
    // gives empty text, in which a check that something is absent passes by itself; the test above
    // makes sure that the ids are there.
    const std::size_t at = page.find("id=\"" + id + "\"");
    if (at == std::string::npos)
        return {};
    const std::size_t start = page.rfind("class=\"field", at);
    const std::size_t end = page.find("class=\"field", at);
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST_F(site_test, the_controls_are_a_teachers_choices_each_rule_tied_to_its_operation)
{
    const std::string page = make_site().answer(get("/")).body;
    // The four operations by name and sign; the first is the default.
    for (const auto& [choice, label] : {std::pair{"field-1-0", "Addition (+)"},
                                        {"field-1-1", "Subtraction (\u2212)"},
                                        {"field-1-2", "Multiplication (\u00d7)"},
                                        {"field-1-3", "Division (\u00f7)"}}) {
        // The label is matched whole, with the id it is for, so that a right text on the wrong
        // choice fails.
        EXPECT_NE(page.find(std::string("<label for=\"") + choice + "\">" + label + "</label>"),
                  std::string::npos)
            << label;
    }
    EXPECT_NE(page.find("value=\"+\" checked"), std::string::npos);
    // Pages and digits: the ranges they take, the default selected.
    EXPECT_NE(box_of(page, "field-2").find("<option selected>1</option>"), std::string::npos);
    // The ends of the ranges: pages run to 9, while digits stop at 4, so a 5 must not be offered.
    EXPECT_NE(box_of(page, "field-2").find("<option>9</option>"), std::string::npos);
    EXPECT_EQ(box_of(page, "field-3").find("<option>5</option>"), std::string::npos);
    // Each Y/N option a check box; a rule names the operation it shapes.
    for (int number = 5; number <= 8; ++number) {
        const options::option_field& field = options::field(number);
        const std::string box = box_of(page, "field-" + std::to_string(number));
        EXPECT_NE(box.find("type=\"checkbox\""), std::string::npos) << number;
        const std::string tie = std::string("data-operation=\"") + field.operation + "\"";
        // Compares two truths, so it fails both when a tie is missing and when one is there that
        // should not be. An option with operation 0 belongs to no single operation, and its box
        // must have no tie.
        EXPECT_EQ(box.find(tie) != std::string::npos, field.operation != 0) << number << box;
    }
    // The page's own words for large print, as its refusals say them.
    EXPECT_NE(page.find("<label for=\"field-8\">" + web::box_name("large") + "</label>"), std::string::npos);
    EXPECT_EQ(page.find("Epson"), std::string::npos);
}

TEST_F(site_test, options_json_is_the_option_table)
{
    const web::response options = make_site().answer(get("/options.json"));
    ASSERT_EQ(options.status, 200);
    EXPECT_EQ(options.content_type, "application/json");
    for (int number = 1; number <= options::field_count; ++number) {
        // Makes a string of the one character; for an option without an operation it is empty, and
        // the JSON is expected to hold "operation":"".
        const char operation[] = {options::field(number).operation, '\0'};
        // The search starts at the option's own entry, so that an earlier option's operation does
        // not count for it. The comma after the number keeps field 1 from matching a field 10. A
        // missing entry makes the inner search fail, and with it the outer one.
        EXPECT_NE(
            options.body.find(std::string("\"operation\":\"") + operation + "\"",
                              options.body.find(std::string("\"field\":") + std::to_string(number) + ",")),
            std::string::npos)
            << number;
        EXPECT_NE(options.body.find(std::string("\"refusal\":\"") + options::field(number).refusal + "\""),
                  std::string::npos)
            << number;
        // The expected message is put together as the box's name, a space and the table's text, so
        // the JSON has to hold the finished sentence and not its parts.
        EXPECT_NE(options.body.find(std::string("\"bad_value\":\"") +
                                    web::box_name(options::field(number).flag) + " " +
                                    options::field(number).bad_value + "\""),
                  std::string::npos)
            << number;
    }
}

TEST_F(site_test, a_recipe_without_a_seed_is_sent_on_to_one_with_a_seed)
{
    const web::response r = make_site().answer(get("/sheet.pdf?operation=-&pages=3"));
    EXPECT_EQ(r.status, 303);
    const std::string* location = header(r, "Location");
    ASSERT_NE(location, nullptr);
    // The redirect carries the canonical query: what was asked stays, and what was left out is
    // filled in, here digits=2,2.
    EXPECT_EQ(location->rfind("/sheet.pdf?operation=-&pages=3&digits=2,2&", 0), 0u) << *location;
    EXPECT_NE(location->find("&seed="), std::string::npos) << *location;
    // A stored redirect would lead back to the same seed each time it was used.
    EXPECT_EQ(*header(r, "Cache-Control"), "no-store");
}

TEST_F(site_test, a_bad_value_is_refused_with_the_command_lines_message_never_replaced_by_a_default)
{
    // The last target has no seed and must still give 400: the values are checked before the
    // reader is sent on to a seed.
    for (const char* target : {"/sheet.pdf?pages=0&seed=1", "/sheet.json?pages=0&seed=1",
                               "/sheet/1.png?pages=0&seed=1", "/sheet.pdf?pages=0"}) {
        const web::response r = make_site().answer(get(target));
        EXPECT_EQ(r.status, 400) << target;
        EXPECT_EQ(r.body, "Pages must be 1 to 9\n") << target;
    }
}

TEST_F(site_test, a_recipes_answers_are_cached_by_an_etag_that_names_the_recipe)
{
    const web::site site = make_site();
    for (const char* target : {"/sheet.pdf", "/sheet.json", "/sheet/1.png"}) {
        const std::string query = "?operation=/&pages=2&seed=77";
        const web::response first = site.answer(get(target + query));
        ASSERT_EQ(first.status, 200) << target;
        const std::string* etag = header(first, "ETag");
        ASSERT_NE(etag, nullptr) << target;
        // The query has a seed, so it names one fixed sheet and its answer may be kept; the
        // redirect for a query without a seed may not.
        EXPECT_NE(header(first, "Cache-Control")->find("max-age="), std::string::npos) << target;

        // The same request with the tag of the first answer: the client holds the sheet already,
        // so 304 comes without a body.
        web::request again = get(target + query);
        again.headers.push_back({"If-None-Match", *etag});
        const web::response cached = site.answer(again);
        EXPECT_EQ(cached.status, 304) << target;
        EXPECT_EQ(cached.body, "") << target;

        // Only the seed differs, 78 for 77. If the old tag matched here, a browser would go on
        // showing the old sheet.
        web::request other = get(std::string(target) + "?operation=/&pages=2&seed=78");
        other.headers.push_back({"If-None-Match", *etag});
        EXPECT_EQ(site.answer(other).status, 200) << target << ": another seed is another sheet";
    }
}

TEST_F(site_test, the_sheet_lists_a_picture_for_each_page_and_the_answer_key_of_every_job)
{
    const web::site site = make_site();
    const web::response json = site.answer(get("/sheet.json?pages=3&seed=5&count=2"));
    ASSERT_EQ(json.status, 200);
    // The command leaves out the borrow and remainder options, which have no part in an addition,
    // and gives the count because it is not 1.
    EXPECT_NE(json.body.find("\"command\":\"tallora print --seed 5 --operation + --pages 3 --digits 2,2 "
                             "--carry y --large y --count 2\""),
              std::string::npos)
        << json.body;
    EXPECT_NE(json.body.find("\"subject\":\"Addition, 3 pages, 2-digit by 2-digit, with carries, 2 sheets\""),
              std::string::npos)
        << json.body;
    for (const char* label : {"Sheet 1, page 1 of 3", "Sheet 1, page 3 of 3", "Sheet 1, answer key",
                              "Sheet 2, page 1 of 3", "Sheet 2, answer key"})
        EXPECT_NE(json.body.find(std::string("\"label\":\"") + label + "\""), std::string::npos) << label;
    // Each picture is there, and none past the last.
    std::size_t pictures = 0;
    // Moving on by one after each hit keeps the search from finding the same place again.
    for (std::size_t at = 0; (at = json.body.find("\"url\":", at)) != std::string::npos; ++at)
        ++pictures;
    // Three pages and an answer key make 4 pictures a sheet, and two sheets make 8.
    ASSERT_EQ(pictures, 8u);
    for (std::size_t n = 1; n <= pictures; ++n) {
        const web::response png =
            site.answer(get("/sheet/" + std::to_string(n) + ".png?pages=3&seed=5&count=2"));
        ASSERT_EQ(png.status, 200) << n;
        EXPECT_EQ(png.content_type, "image/png");
        // The eight bytes that open every PNG file; the content type alone would not show that a
        // picture was made.
        EXPECT_EQ(png.body.substr(0, 8), "\x89PNG\r\n\x1a\n") << n;
    }
    // Pictures count from 1, so 9 is one past the last and 0 is before the first. "01" is refused
    // as well, which leaves picture 1 with one address and not several.
    EXPECT_EQ(site.answer(get("/sheet/9.png?pages=3&seed=5&count=2")).status, 404);
    EXPECT_EQ(site.answer(get("/sheet/0.png?pages=3&seed=5&count=2")).status, 404);
    EXPECT_EQ(site.answer(get("/sheet/01.png?pages=3&seed=5&count=2")).status, 404);
}

// The PDF of a query with a title carries it above the problems; the
// sheet's description, its command and the URL it is sent on to keep it, and
// its cache tag is not that of the sheet without it.
TEST_F(site_test, a_title_in_the_query_stands_on_the_pdf)
{
    const web::site site = make_site();
    const web::response plain = site.answer(get("/sheet.pdf?seed=5"));
    const web::response titled =
        site.answer(get("/sheet.pdf?seed=5&title=Week%203%20%E2%80%94%20%D0%A3%D1%80%D0%BE%D0%BA"));
    ASSERT_EQ(plain.status, 200);
    ASSERT_EQ(titled.status, 200);
    // With one tag for both, a client that holds the plain sheet would be told that the titled one
    // has not changed.
    EXPECT_NE(*header(plain, "ETag"), *header(titled, "ETag"));
    test_support::temp_dir dir;
    test_support::write_file(dir / "plain.pdf", plain.body);
    test_support::write_file(dir / "titled.pdf", titled.body);
    // Needs pdftotext on the machine; the "-" sends its text to standard output, where
    // command_output picks it up. The "/" binds tighter than "+", so the path is joined before the
    // quotes go round it.
    const std::string plain_text = test_support::command_output("pdftotext '" + dir / "plain.pdf" + "' -");
    const std::string titled_text = test_support::command_output("pdftotext '" + dir / "titled.pdf" + "' -");
    EXPECT_NE(plain_text.find("Addition, 2-digit by 2-digit, with carries"), std::string::npos) << plain_text;
    EXPECT_NE(titled_text.find("Week 3 — Урок"), std::string::npos) << titled_text;
    // The title takes the place of the line that describes the sheet; it does not stand beside it.
    EXPECT_EQ(titled_text.find("Addition, 2-digit by 2-digit"), std::string::npos) << titled_text;

    const web::response json = site.answer(get("/sheet.json?seed=5&title=Week%203"));
    ASSERT_EQ(json.status, 200);
    // The title is quoted for the shell because of its blank. It ends the command, as a count of 1
    // is not written.
    EXPECT_NE(json.body.find("--large y --title 'Week 3'\""), std::string::npos) << json.body;
    // The JSON writes "&" as \u0026.
    EXPECT_NE(json.body.find("\\u0026count=1\\u0026title=Week%203\",\"pictures\""), std::string::npos)
        << json.body;
    const web::response moved = site.answer(get("/sheet.pdf?title=Week%203"));
    ASSERT_EQ(moved.status, 303);
    // The title is encoded again on the way out, and it comes last in the query, after the seed
    // and the count that were filled in.
    EXPECT_TRUE(header(moved, "Location")->ends_with("&title=Week%203")) << *header(moved, "Location");
}

TEST_F(site_test, only_get_and_head_read_and_only_print_takes_post)
{
    const web::site site = make_site();
    web::request put = get("/sheet.pdf?seed=1");
    put.method = "PUT";
    const web::response refused = site.answer(put);
    EXPECT_EQ(refused.status, 405);
    ASSERT_NE(header(refused, "Allow"), nullptr);
    // The Allow header tells the client which methods the path does take, and it differs from path
    // to path.
    EXPECT_EQ(*header(refused, "Allow"), "GET, HEAD");
    // A GET must not print, or a mere link or picture address on another page could start a job.
    web::request get_print = get("/print?seed=1");
    const web::response get_refused = site.answer(get_print);
    EXPECT_EQ(get_refused.status, 405);
    ASSERT_NE(header(get_refused, "Allow"), nullptr);
    EXPECT_EQ(*header(get_refused, "Allow"), "POST");
}

// `message` is the whole body of the answer. The rows share status 403, so the message alone shows
// which check refused the request.
struct print_case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers; // beside Host
    int status;
    const char* message;
};

void PrintTo(const print_case& c, std::ostream* out) { *out << c.name; }

// Stands between the secret it is made from and the table of cases that copies it: moved below the
// table, it would still be empty when the rows are filled.
const std::string token = web::print_token(secret);

// A print request needs the page's token and must come from the page's own
// origin; then the queue must be one the server prints to (here none).
const print_case print_cases[] = {
    {"no_token", {}, 403, "the print token is missing or wrong: load the page again\n"},
    {"wrong_token",
     {{"X-Tallora-Token", std::string(64, '0')}},
     403,
     "the print token is missing or wrong: load the page again\n"},
    {"short_token",
     {{"X-Tallora-Token", token.substr(0, 63)}},
     403,
     "the print token is missing or wrong: load the page again\n"},
    {"other_origin",
     {{"X-Tallora-Token", token}, {"Origin", "http://evil.example"}},
     403,
     "printing is refused to a request from another site\n"},
    {"origin_of_another_port",
     {{"X-Tallora-Token", token}, {"Origin", "http://localhost:9999"}},
     403,
     "printing is refused to a request from another site\n"},
    {"null_origin",
     {{"X-Tallora-Token", token}, {"Origin", "null"}},
     403,
     "printing is refused to a request from another site\n"},
    {"cross_site_fetch",
     {{"X-Tallora-Token", token}, {"Sec-Fetch-Site", "cross-site"}},
     403,
     "printing is refused to a request from another site\n"},
    {"same_site_fetch",
     {{"X-Tallora-Token", token}, {"Sec-Fetch-Site", "same-site"}},
     403,
     "printing is refused to a request from another site\n"},
    {"from_the_page",
     {{"X-Tallora-Token", token}, {"Origin", "http://localhost:8631"}, {"Sec-Fetch-Site", "same-origin"}},
     403,
     "this server does not print to tallora\n"},
};

TEST_F(site_test, a_queue_not_offered_is_named_without_its_control_bytes)
{
    web::request r = get("/print?seed=1");
    r.method = "POST";
    r.body = "queue=a%1b%5b2J";
    // With a good token the request gets as far as the queue's name. That is decoded from the form
    // body, where %1b is ESC and %5b is "[", and then shown with ESC as "?".
    r.headers.push_back({"X-Tallora-Token", token});
    const web::response answer = make_site().answer(r);
    EXPECT_EQ(answer.status, 403);
    EXPECT_EQ(answer.body, "this server does not print to a?[2J\n");
}

class print_request : public site_test, public ::testing::WithParamInterface<print_case> {};

TEST_P(print_request, is_refused_unless_the_page_sent_it_to_an_allowed_queue)
{
    web::request r = get("/print?seed=1");
    r.method = "POST";
    r.body = "queue=tallora";
    // Added after the Host that get() sets, "localhost:8631", which is the origin a request from
    // the page has to name: the same host on port 9999 is another site.
    for (const auto& h : GetParam().headers)
        r.headers.push_back(h);
    // With no printers even the request from the page ends in a refusal. Its message about the
    // queue shows that the token and the origin were accepted, and no job is sent.
    const web::response answer = make_site({web::printer_choice::kind::none, {}}).answer(r);
    EXPECT_EQ(answer.status, GetParam().status);
    EXPECT_EQ(answer.body, GetParam().message);
}

// Names each test after its row. googletest wants such names unique and made of letters, digits
// and underscores, so a new row has to keep to that.
INSTANTIATE_TEST_SUITE_P(requests, print_request, ::testing::ValuesIn(print_cases),
                         [](const auto& c) { return std::string(c.param.name); });

// What a refusal repeats of the request (its path, its host, the queue it
// names, a parameter it does not know) shows as the form shows a name: the
// answer is one line, and a client that shows it in a terminal gets no
// newline or escape sequence from it.
TEST_F(site_test, a_refusal_repeats_the_request_with_nothing_a_terminal_acts_on)
{
    for (const test_support::hostile_text& text : test_support::hostile_texts) {
        web::request queue = get("/print?seed=1");
        queue.method = "POST";
        // Encoded, so that bytes with a meaning in a form, such as "&" or "%", arrive as part of
        // the name.
        queue.body = "queue=" + web::percent_encode(text.raw);
        queue.headers.push_back({"X-Tallora-Token", token});
        // Built anew for each text: the places where a refusal could repeat it are the path, the
        // parameter's name, the host and the queue. The path takes the bytes raw, while the
        // parameter and the queue are decoded first. The host's refusal is a fixed sentence that
        // repeats nothing.
        const struct {
            web::request request;
            int status;
            std::string body;
        } cases[] = {
            {get("/" + text.raw), 404, "there is nothing at /" + text.shown + "\n"},
            {get("/sheet.pdf?" + web::percent_encode(text.raw) + "=1"), 400,
             "unknown parameter '" + text.shown + "'\n"},
            // A Host with such bytes is no host name: refused as such.
            {get("/", text.raw), 400,
             "the request's Host is not a host name or address with an optional port\n"},
            {queue, 403, "this server does not print to " + text.shown + "\n"},
        };
        for (const auto& c : cases) {
            // Printing is off, so that the queue's name is refused whatever the text is.
            const web::response answer = make_site({web::printer_choice::kind::none, {}}).answer(c.request);
            EXPECT_EQ(answer.status, c.status) << text.name;
            EXPECT_EQ(answer.body, c.body) << text.name;
        }
    }
}

TEST_F(site_test, printing_needs_a_fixed_sheet)
{
    // The token is good and the queue is named, so what is missing is the seed. A sheet asked for
    // without one is sent on to a seed, but a print is refused: paper should show a sheet that was
    // already settled.
    web::request r = get("/print?pages=2");
    r.method = "POST";
    r.body = "queue=tallora";
    r.headers.push_back({"X-Tallora-Token", token});
    const web::response answer = make_site().answer(r);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body, "Seed is needed: printing takes a fixed sheet\n");
}

// `known` holds whether CUPS has been asked yet and then what came of it: whether it answers, its
// address, its queues and its default queue. `which` narrows that down: with queues a and b and
// the default b, default_queue offers b alone, and none offers nothing and does not report on the
// server. A server that has gone silent keeps its last known queues on offer, with a note.
struct known_case {
    const char* name;
    web::queues_known known;
    web::printer_choice::kind which;
    const char* body;
};

const known_case known_cases[] = {
    {"not_asked_yet",
     {},
     web::printer_choice::kind::default_queue,
     "{\"queues\":[],\"preferred\":\"\",\"printing\":true,\"server_answers\":false,"
     "\"note\":\"Asking the CUPS server for its printers\"}\n"},
    {"no_server",
     {true, {false, "printhost:631", {}, {}}},
     web::printer_choice::kind::all,
     "{\"queues\":[],\"preferred\":\"\",\"printing\":true,\"server_answers\":false,"
     "\"note\":\"No CUPS server answers at printhost:631\"}\n"},
    {"silent_with_queues_last_known",
     {true, {false, "printhost:631", {"a", "b"}, "b"}},
     web::printer_choice::kind::all,
     "{\"queues\":[\"a\",\"b\"],\"preferred\":\"b\",\"printing\":true,\"server_answers\":false,"
     "\"note\":\"No CUPS server answers at printhost:631\"}\n"},
    {"answers",
     {true, {true, "printhost:631", {"a", "b"}, "b"}},
     web::printer_choice::kind::default_queue,
     "{\"queues\":[\"b\"],\"preferred\":\"b\",\"printing\":true,\"server_answers\":true,"
     "\"note\":\"\"}\n"},
    {"printing_none",
     {true, {true, "printhost:631", {"a", "b"}, "b"}},
     web::printer_choice::kind::none,
     "{\"queues\":[],\"preferred\":\"\",\"printing\":false,\"server_answers\":false,\"note\":\"\"}\n"},
};

class printers_known : public site_test, public ::testing::WithParamInterface<known_case> {};

// The list answers at once with what was last known of CUPS, and says when
// CUPS does not answer.
TEST_P(printers_known, are_offered_with_a_note_on_the_server)
{
    web::site_settings settings{{"localhost"}, {GetParam().which, {}}, secret, {}};
    // The site asks this function for the state of CUPS, so a row can be put before it with no
    // CUPS server running. The capture holds its own copy of the state.
    settings.queues = [known = GetParam().known] { return known; };
    const web::response printers = web::site(settings).answer(get("/printers.json"));
    EXPECT_EQ(printers.status, 200);
    EXPECT_EQ(printers.body, GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(states, printers_known, ::testing::ValuesIn(known_cases),
                         [](const auto& c) { return std::string(c.param.name); });

// For a row that is not `good`, `which` and `queues` are fillers that the test does not look at.
struct choice_case {
    const char* text;
    web::printer_choice::kind which;
    std::vector<std::string> queues;
    bool good;
};

// Quoted, so that the row with empty text can be seen in a report.
void PrintTo(const choice_case& c, std::ostream* out) { *out << '"' << c.text << '"'; }

// An empty name spoils the whole list wherever it stands: alone in "", in the middle of "a,,b" or
// at the end of "a,". A blank or a slash spoils it too, while "_", "-" and "." may be part of a
// name.
const choice_case choice_cases[] = {
    {"all", web::printer_choice::kind::all, {}, true},
    {"none", web::printer_choice::kind::none, {}, true},
    {"Office_Laser", web::printer_choice::kind::listed, {"Office_Laser"}, true},
    {"a,b-2,c.3", web::printer_choice::kind::listed, {"a", "b-2", "c.3"}, true},
    {"", web::printer_choice::kind::listed, {}, false},
    {"a,,b", web::printer_choice::kind::listed, {}, false},
    {"a,", web::printer_choice::kind::listed, {}, false},
    {"a b", web::printer_choice::kind::listed, {}, false},
    {"a/b", web::printer_choice::kind::listed, {}, false},
};

class printer_choice_parse : public ::testing::TestWithParam<choice_case> {};

TEST_P(printer_choice_parse, takes_all_none_or_queue_names)
{
    web::printer_choice choice;
    std::string error;
    const bool good = web::parse_printer_choice(GetParam().text, choice, error);
    ASSERT_EQ(good, GetParam().good) << error;
    // After a refusal the message is checked and nothing else; what the choice then holds is not
    // promised here.
    if (!good) {
        EXPECT_EQ(error, "--printers must be all, none or queue names joined by commas");
        return;
    }
    EXPECT_EQ(choice.which, GetParam().which);
    EXPECT_EQ(choice.queues, GetParam().queues);
}

INSTANTIATE_TEST_SUITE_P(texts, printer_choice_parse, ::testing::ValuesIn(choice_cases));

TEST(print_token, follows_the_secret_and_compares_only_whole)
{
    EXPECT_EQ(web::print_token(secret), web::print_token(secret));
    // One more character in the secret must change the token, so the secret counts to its end.
    EXPECT_NE(web::print_token(secret), web::print_token(secret + "x"));
    EXPECT_EQ(web::print_token(secret).size(), 64u);
    EXPECT_TRUE(web::same_token(token, token));
    // A token one character short must not match, though the rest is the same.
    EXPECT_FALSE(web::same_token(token, token.substr(1)));
    std::string changed = token;
    // Changes the last character to one it surely was not, "0" to "1" and anything else to "0".
    // The tokens then agree in 63 places of 64, and a comparison that stopped early would take
    // them as equal.
    changed.back() = changed.back() == '0' ? '1' : '0';
    EXPECT_FALSE(web::same_token(changed, token));
}

TEST(print_token, secret_comes_from_the_file_then_the_environment_then_chance)
{
    test_support::temp_dir dir;
    test_support::write_file(dir / "secret", "a shared secret of the school\n");
    std::string from_file;
    std::string error;
    ASSERT_TRUE(web::token_secret(dir / "secret", "", from_file, error)) << error;
    // The line end that an editor leaves in the file is not part of the secret.
    EXPECT_EQ(from_file, "a shared secret of the school");

    // Five letters, under the 16 bytes that a secret from a file must have.
    test_support::write_file(dir / "short", "short\n");
    std::string too_short;
    EXPECT_FALSE(web::token_secret(dir / "short", "", too_short, error));
    EXPECT_EQ(error, dir / "short" + " must hold a secret of at least 16 bytes");
    EXPECT_FALSE(web::token_secret(dir / "missing", "", too_short, error));
    // Only the start of the message is compared, as the rest is the reason, which may be worded
    // differently from system to system.
    EXPECT_EQ(error.rfind("cannot read " + (dir / "missing") + ": ", 0), 0u) << error;

    std::string from_environment;
    ASSERT_TRUE(web::token_secret("", "the secret of the environment", from_environment, error));
    EXPECT_EQ(from_environment, "the secret of the environment");
    std::string file_first;
    // Both are given and the file wins, so a leftover variable does not override it.
    ASSERT_TRUE(web::token_secret(dir / "secret", "the secret of the environment", file_first, error));
    EXPECT_EQ(file_first, "a shared secret of the school");
    std::string one;
    std::string two;
    // With neither a file nor a variable a secret is drawn by chance, so two calls must differ.
    // Tokens made from it therefore do not outlive the run that drew it.
    ASSERT_TRUE(web::token_secret("", "", one, error));
    ASSERT_TRUE(web::token_secret("", "", two, error));
    EXPECT_EQ(one.size(), 32u);
    EXPECT_NE(one, two);
}

} // namespace
