// The terminal layer alone, for its tests in a pseudo-terminal: starts the
// terminal and waits for Esc as often as it has arguments, and once more.
// Each Esc sets the Esc hint of the "too small" notice to the next argument
// ("-" for none), then shows the cursor in column N of the first row after
// the Nth.
#include "keys/pc_key.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/wn.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (std::string why; !platform::wn_startup(why)) {
        std::fprintf(stderr, "notice_probe: %s\n", why.c_str());
        return 2;
    }
    for (int next = 1;; ++next) {
        while (platform::read_key() != pc_key::esc) {}
        if (next >= argc)
            break;
        platform::set_too_small_esc_hint(std::strcmp(argv[next], "-") == 0 ? nullptr : argv[next]);
        platform::set_cursor(0, next);
    }
    platform::wn_shutdown();
    return 0;
}
