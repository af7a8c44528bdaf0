// The web page's query of a recipe (web::parse_recipe_query) on any query
// string, the part of a URL after "?".
//
// Properties: the parser answers the same for the same query; an error is
// one line with nothing in it that a terminal would act on or hide; a good
// query gives a recipe the form could hold (each field one of its
// characters, 1 to 100 sheets), and the query written back for it
// (web::query_of) reads back as the same recipe; percent escapes decode and
// encode back to the same text.
#include "fuzz_check.h"
#include "io/screen_text.h"
#include "options/settings.h"
#include "web/recipe_query.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view query(reinterpret_cast<const char*>(data), size);
    const web::recipe_query parsed = web::parse_recipe_query(query);
    const web::recipe_query again = web::parse_recipe_query(query);
    fuzz_check(parsed.error == again.error && parsed.recipe == again.recipe,
               "the same query parses the same");

    std::string decoded;
    if (web::percent_decode(query, decoded)) {
        std::string round_trip;
        fuzz_check(web::percent_decode(web::percent_encode(decoded), round_trip) && round_trip == decoded,
                   "escapes encode back to the same text");
    }

    if (!parsed.error.empty()) {
        fuzz_check(parsed.error.find('\n') == std::string::npos, "an error is one line");
        fuzz_check(io::screen_text(parsed.error) == parsed.error,
                   "an error holds nothing a terminal acts on");
        return 0;
    }
    for (int number = 1; number <= options::field_count; ++number) {
        const char c = options::field_value(parsed.recipe.options, number);
        fuzz_check(c != 0 && std::strchr(options::field(number).accepted, c) != nullptr,
                   "each field holds one of its characters");
    }
    fuzz_check(parsed.recipe.count >= 1 && parsed.recipe.count <= 100, "1 to 100 sheets a request");
    const web::recipe_query written = web::parse_recipe_query(web::query_of(parsed.recipe, parsed.layout));
    fuzz_check(written.error.empty() && written.recipe == parsed.recipe && written.layout == parsed.layout,
               "the query written back is the recipe and its layout");
    return 0;
}
