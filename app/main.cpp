/*
 * Seeds the random problems from the clock, then runs the options form between wn_startup and
 * wn_shutdown; a failed startup exits with 2.
 */
#include "key_loop.h"
#include "options/screen.h"
#include "platform/wn.h"
#include "worksheet/random.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

int main()
{
    seed_random(static_cast<std::uint16_t>(std::time(nullptr) & 0xFFFF));
    if (!wn_startup()) {
        std::fprintf(stderr, "tallora: %s\n", wn_startup_error());
        return 2;
    }
    open_options_form();
    run_key_loop();
    wn_close(main_window);
    return wn_shutdown();
}
