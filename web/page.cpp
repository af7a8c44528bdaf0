#include "page.h"

#include "assets.h"
#include "http.h"
#include "options/settings.h"
#include "run/version.h"
#include "web/recipe_query.h"

#include <string_view>
#include <utility>

namespace web {
namespace {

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

} // namespace

std::string page_html(const std::string& token)
{
    std::string names;
    for (const std::string& name : recipe_query_names())
        names += (names.empty() ? "" : " ") + html_escape(name);
    std::string page = std::string(assets::page_html);
    for (const auto& [placeholder, value] :
         {std::pair<std::string_view, std::string>{"{{FIELDS}}", form_fields()},
          {"{{TOKEN}}", token},
          {"{{VERSION}}", run::tallora_version()},
          {"{{QUERY_NAMES}}", names}})
        page = replaced(std::move(page), placeholder, value);
    return with_box_names(std::move(page));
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

} // namespace web
