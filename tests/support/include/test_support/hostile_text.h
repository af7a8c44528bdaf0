// Text that a user, a file name or a request may hold and that a terminal
// would act on or hide if it were echoed raw, with what every face shows in
// its place (io::screen_text's "?"). Each face's refusal path is tested with
// the whole table. All in lower case, so that a face that folds a host
// name's case shows the same.
#pragma once

#include <string>

namespace test_support {

struct hostile_text {
    const char* name; // for the test's output, which must not carry it raw
    std::string raw;
    std::string shown;
};

inline const hostile_text hostile_texts[] = {
    {"newline", "a\nb", "a?b"},
    {"carriage return and tab", "a\r\tb", "a??b"},
    {"ESC blinking text", "x\x1b[5my", "x?[5my"},
    {"OSC window title ended by BEL", "\x1b]0;owned\x07z", "?]0;owned?z"},
    {"C1 CSI and NEL",
     "q\xc2\x9b"
     "31m\xc2\x85r",
     "q?31m?r"},
    {"DEL",
     "d\x7f"
     "e",
     "d?e"},
    {"bidi override", "invoice\u202efdp.exe", "invoice?fdp.exe"},
    {"byte that is not UTF-8", "b\xff", "b?"},
};

} // namespace test_support
