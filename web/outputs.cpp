/*
 * Turns a worksheet recipe into the answers behind the page's URLs: a JSON description, a PDF and
 * PNG pictures. The JSON and the pictures replay the recipe from its seed through the same helper,
 * so a picture number listed in the JSON leads to the same sheet when its URL is fetched later. No
 * sheets are kept between calls: the query text made from the recipe and layout is what ties the
 * answers together, in their URLs and in the ETag.
 */
#include "outputs.h"

#include "http.h"
#include "printing/documents.h"
#include "run/job_description.h"
#include "run/version.h"
#include "run/words.h"
#include "web/recipe_query.h"
#include "worksheet/sheet_layout.h"
#include "worksheet/worksheet_pages.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

namespace web {
namespace {

// PNG pictures of the preview, at this many pixels to the inch.
constexpr double preview_dpi = 100;

// The sheets of a run, job by job, and how many sheets of paper each prints.
struct run_sheets {
    // The two vectors grow together: paper[i] belongs to jobs[i].
    std::vector<worksheet::sheet> jobs;
    std::vector<std::size_t> paper; // sheets of paper of each job
};

// The jobs draw in turn from one generator, so a later job depends on those before it and cannot
// be made alone. Generation stops once `stop_after_paper` sheets of paper are reached, but the
// last job is kept whole: with jobs of 2 sheets and a stop at 3, two jobs and 4 sheets come back.
run_sheets sheets_of(const worksheet::recipe& recipe, std::size_t stop_after_paper = SIZE_MAX)
{
    run_sheets run;
    worksheet::random_generator generator{recipe.seed};
    std::size_t total = 0;
    for (int job = 0; job < recipe.count && total < stop_after_paper; ++job) {
        run.jobs.push_back(worksheet::generate_sheet(recipe.options, generator));
        // Counted from the job's printed bytes, so the paper of an answer key is included;
        // sheet_json relies on that.
        run.paper.push_back(printing::sheet_count(worksheet::sheet_bytes(run.jobs.back())));
        total += run.paper.back();
    }
    return run;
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

} // namespace

std::string etag_of(std::string_view kind, const worksheet::recipe& recipe, const run::layout& paper)
{
    // "W/" marks a weak validator. The default paper's name is not in the query, so it is added to
    // the fingerprint to make a change of paper change the ETag.
    return "W/\"" + std::string(kind) + "-" + run::tallora_version() + "-" +
           fingerprint(query_of(recipe, paper) + "|" + printing::default_paper_name()) + "\"";
}

response to_fixed_sheet(const request& r, worksheet::recipe recipe, const run::layout& paper)
{
    // `recipe` is a copy, so the new seed reaches the caller through the Location query alone.
    recipe.seed = run::fresh_seed();
    response out = text(303, "See the sheet with seed " + std::to_string(recipe.seed));
    out.headers.push_back({"Location", r.path + "?" + query_of(recipe, paper)});
    return out;
}

std::string sheet_json(const worksheet::recipe& recipe, const run::layout& paper)
{
    const std::string query = query_of(recipe, paper);
    const run_sheets run = sheets_of(recipe);
    const int pages = worksheet::page_count(recipe.options);
    std::string pictures;
    // Runs on across the jobs instead of restarting, because sheet_png counts paper over the whole
    // run.
    std::size_t number = 0;
    for (std::size_t job = 0; job < run.jobs.size(); ++job) {
        const std::string set = recipe.count > 1 ? "Sheet " + std::to_string(job + 1) + ", " : "";
        // Paper beyond the worksheet pages is answer key. The min stops the unsigned subtraction
        // from wrapping when a job has less paper than pages. With 3 sheets of paper and 1 page,
        // keys is 2, and i = 1 is labelled "part 1 of 2".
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

response sheet_pdf(const worksheet::recipe& recipe, const run::layout& paper, run::pdf_file which)
{
    if (which == run::pdf_file::keys && paper.keys != run::keys_place::apart)
        return text(404, "the answer keys are in /sheet.pdf unless keys=apart");
    std::string pdf;
    std::string error;
    // The whole PDF is gathered in memory first, so a failure midway gives a clean 500 instead of
    // a cut-off document.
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
        // `before` is the paper of the earlier jobs. With two jobs of 2 sheets, number 3 passes
        // the first job and becomes index 3 - 2 - 1 = 0 in the second.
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
    // Getting here means the limit given to sheets_of was not reached, so all jobs were generated
    // and `before` is the full total.
    return text(404, "the run has " + std::to_string(before) + " sheets of paper");
}

std::size_t picture_number(std::string_view path)
{
    constexpr std::string_view prefix = "/sheet/";
    constexpr std::string_view suffix = ".png";
    // The "<=" demands at least one character between prefix and suffix, which makes reading
    // digits[0] below valid.
    if (path.size() <= prefix.size() + suffix.size() || path.substr(0, prefix.size()) != prefix ||
        path.substr(path.size() - suffix.size()) != suffix)
        return 0;
    const std::string_view digits = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Refuses trailing characters ("12a"), numbers too large for size_t, and a leading zero, so
    // that "/sheet/012.png" is not a second name for picture 12.
    if (error != std::errc() || end != digits.data() + digits.size() || digits[0] == '0')
        return 0;
    return number;
}

} // namespace web
