// The URL is the recipe: queries read by the command line's parser, and the
// canonical query of a recipe read back as the same recipe.
#include "test_support/hostile_text.h"
#include "web/recipe_query.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

struct bad_query {
    const char* query;
    const char* error;
};

void PrintTo(const bad_query& c, std::ostream* out) { *out << c.query; }

// Every option's bad values give the command line's own message; what only
// a query can get wrong has its own.
const bad_query bad_queries[] = {
    {"operation=%3F", "Operation must be +, -, x, * or /"},
    {"operation=", "Operation must be +, -, x, * or /"},
    {"operation=%2B%2B", "Operation must be +, -, x, * or /"},
    {"pages=0", "Pages must be 1 to 9"},
    {"pages=10", "Pages must be 1 to 9"},
    {"pages=a", "Pages must be 1 to 9"},
    {"digits=5,2", "Digits must be TOP,BOTTOM with each 1 to 4, such as 3,2"},
    {"digits=3", "Digits must be TOP,BOTTOM with each 1 to 4, such as 3,2"},
    {"digits=3,2,1", "Digits must be TOP,BOTTOM with each 1 to 4, such as 3,2"},
    {"digits=3%2C0", "Digits must be TOP,BOTTOM with each 1 to 4, such as 3,2"},
    {"carry=maybe", "Allow carry must be y or n"},
    {"borrow=2", "Allow borrow must be y or n"},
    {"remainder=", "Allow remainder must be y or n"},
    {"large=x", "Large print (double width) must be y or n"},
    {"seed=-1", "Seed must be a whole number from 0 to 4294967295"},
    {"seed=4294967296", "Seed must be a whole number from 0 to 4294967295"},
    {"seed=1e3", "Seed must be a whole number from 0 to 4294967295"},
    {"seed=%2012", "Seed must be a whole number from 0 to 4294967295"},
    {"count=0", "Sheets must be 1 to 100"},
    {"count=101", "Sheets must be 1 to 100"},
    {"count=999", "Sheets must be 1 to 100"},
    {"count=1000", "Sheets must be 1 to 100"},
    {"keys=before", "Answer keys must be after, end or apart"},
    {"keys=", "Answer keys must be after, end or apart"},
    {"duplex=yes", "Two-sided printing must be y or n"},
    // The query itself.
    {"printer=lp0", "unknown parameter 'printer'"},
    {"output=-", "unknown parameter 'output'"},
    {"help", "unknown parameter 'help'"},
    {"Pages=3", "unknown parameter 'Pages'"},
    {"pages", "Pages needs a value"},
    {"pages=2&pages=3", "Pages is given twice"},
    {"pages=3%00", "Pages holds a NUL character"},
    {"pages=%G3", "the query has a malformed %-escape"},
    {"title=", "Title must be text on one line, without control characters"},
    {"title=Week%0A3", "Title must be text on one line, without control characters"},
    {"title=%FF", "Title must be text on one line, without control characters"},
    {"title=a%00b", "Title holds a NUL character"},
    {"pages=3%", "the query has a malformed %-escape"},
    {"pa%0ges=3", "the query has a malformed %-escape"},
    // A later good value never stands in for an earlier bad one.
    {"pages=0&operation=-", "Pages must be 1 to 9"},
};

class query_refused : public ::testing::TestWithParam<bad_query> {};

TEST_P(query_refused, with_the_command_lines_message)
{
    EXPECT_EQ(web::parse_recipe_query(GetParam().query).error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(queries, query_refused, ::testing::ValuesIn(bad_queries));

// A name the query does not know is repeated in the error as the form
// shows a name: the error stays one line whatever the query decodes to.
TEST(recipe_query, an_unknown_name_is_repeated_with_nothing_a_terminal_acts_on)
{
    for (const test_support::hostile_text& text : test_support::hostile_texts)
        EXPECT_EQ(web::parse_recipe_query(web::percent_encode(text.raw) + "=1").error,
                  "unknown parameter '" + text.shown + "'")
            << text.name;
}

TEST(recipe_query, takes_the_command_lines_values_and_leaves_the_rest_at_the_forms_defaults)
{
    const web::recipe_query parsed =
        web::parse_recipe_query("operation=x&digits=3%2C1&remainder=N&seed=42&&count=7");
    ASSERT_EQ(parsed.error, "");
    EXPECT_TRUE(parsed.seed_given);
    options::worksheet_options expected;
    expected.operation = '*';
    expected.digits1 = '3';
    expected.digits2 = '1';
    expected.allow_remainder = 'N';
    EXPECT_EQ(parsed.recipe, (worksheet::recipe{expected, 42, 7}));
}

TEST(recipe_query, a_plus_stands_for_itself)
{
    const web::recipe_query parsed = web::parse_recipe_query("operation=+&seed=1");
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.recipe.options.operation, '+');
}

TEST(recipe_query, without_a_seed_names_no_fixed_sheet)
{
    const web::recipe_query parsed = web::parse_recipe_query("pages=2");
    ASSERT_EQ(parsed.error, "");
    EXPECT_FALSE(parsed.seed_given);
}

// Every value of every field, and the ends of seed and count, come back
// from their canonical query as they went in.
TEST(recipe_query, a_recipes_query_reads_back_as_the_recipe)
{
    for (int number = 1; number <= options::field_count; ++number) {
        for (const char* c = options::field(number).accepted; *c != '\0'; ++c) {
            for (const auto& [seed, count] : {std::pair{0u, 1}, std::pair{4294967295u, web::max_count}}) {
                worksheet::recipe recipe;
                recipe.options.*options::field(number).value = *c;
                recipe.seed = seed;
                recipe.count = count;
                const std::string query = web::query_of(recipe);
                const web::recipe_query parsed = web::parse_recipe_query(query);
                EXPECT_EQ(parsed.error, "") << query;
                EXPECT_TRUE(parsed.seed_given) << query;
                EXPECT_EQ(parsed.recipe, recipe) << query;
            }
        }
    }
}

// A title comes back as it went in, whatever it holds; a query without one
// is the same query as before there were titles.
TEST(recipe_query, a_title_reads_back_and_is_written_only_when_given)
{
    worksheet::recipe recipe;
    recipe.seed = 42;
    for (const std::string title : {"Week 3", "a&b=c+d %20 #x?", "Αριθμητική — Сложение"}) {
        run::layout paper;
        paper.title = title;
        const std::string query = web::query_of(recipe, paper);
        const web::recipe_query parsed = web::parse_recipe_query(query);
        EXPECT_EQ(parsed.error, "") << query;
        EXPECT_EQ(parsed.layout.title, title) << query;
        EXPECT_EQ(parsed.recipe, recipe) << query;
    }
    EXPECT_EQ(web::query_of(recipe).find("title"), std::string::npos);
    EXPECT_EQ(web::parse_recipe_query(web::query_of(recipe)).layout.title, "");
}

// Where the keys go and two-sided printing read back too, and are named
// only when not the default, so that every query without them is as it was.
TEST(recipe_query, a_layouts_query_reads_back_as_the_layout)
{
    const struct {
        run::layout layout;
        const char* tail;
    } cases[] = {
        {{true, run::keys_place::after, false, {}}, "&count=1"},
        {{true, run::keys_place::end, false, {}}, "&count=1&keys=end"},
        {{true, run::keys_place::apart, true, {}}, "&count=1&keys=apart&duplex=y"},
        {{true, run::keys_place::after, true, {}}, "&count=1&duplex=y"},
    };
    for (const auto& c : cases) {
        const std::string query = web::query_of({}, c.layout);
        EXPECT_TRUE(query.ends_with(c.tail)) << query;
        const web::recipe_query parsed = web::parse_recipe_query(query);
        EXPECT_EQ(parsed.error, "") << query;
        EXPECT_EQ(parsed.layout, c.layout) << query;
    }
    EXPECT_FALSE(web::parse_recipe_query("duplex=n&seed=1").layout.duplex);
}

TEST(recipe_query, canonical_query_names_every_option_in_the_tables_order)
{
    EXPECT_EQ(web::query_of({}),
              "operation=%2B&pages=1&digits=2,2&carry=y&borrow=y&remainder=y&large=y&seed=1&count=1");
}

TEST(percent_encoding, escapes_what_a_query_would_misread_and_decodes_it_back)
{
    const std::string every_byte = [] {
        std::string bytes;
        for (int b = 0; b < 256; ++b)
            bytes += static_cast<char>(b);
        return bytes;
    }();
    const std::string encoded = web::percent_encode(every_byte);
    EXPECT_EQ(
        encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~,%"),
        std::string::npos);
    for (const char c : std::string("&=+?#/ %"))
        EXPECT_EQ(web::percent_encode(std::string(1, c)).front(), '%') << c;
    std::string decoded;
    ASSERT_TRUE(web::percent_decode(encoded, decoded));
    EXPECT_EQ(decoded, every_byte);
}

} // namespace
