// The page, its script and its style, built into the program from the
// files in web/page/ so that nothing is installed beside it.
#pragma once

#include <string_view>

namespace web::assets {

extern const std::string_view page_html;
extern const std::string_view page_js;
extern const std::string_view page_css;

} // namespace web::assets
