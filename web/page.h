// The page: its form built from the option table, and the options as JSON
// for its script. Private to the web layer.
#pragma once

#include <string>

namespace web {

// The page's HTML with its form, its boxes' names, the version and the
// print token `token` filled in.
std::string page_html(const std::string& token);

// The option table as the page's script reads it.
std::string options_json();

} // namespace web
