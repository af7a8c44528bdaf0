#include "cli/print_command.h"
#include "form/form_screen.h"
#include "form/key_loop.h"
#include "io/screen_text.h"
#include "platform/wn.h"
#include "printing/target.h"
#include "run/command_line.h"
#include "run/environment.h"
#include "run/version.h"
#include "web/server.h"
#include "worksheet/random.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Help and version go to standard output; a full disk or a closed pipe
// there is an error, not a silent success.
int print_text(const char* text)
{
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "tallora: cannot write to standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

// A descriptor 0, 1 or 2 that the caller left closed would be handed to the
// next file opened, and messages or printer bytes would land in it.
void keep_standard_descriptors_taken()
{
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace run;
    const bool stdout_open = ::fcntl(STDOUT_FILENO, F_GETFD) != -1;
    keep_standard_descriptors_taken();
    const parsed_command_line parsed = parse_command_line(argc, argv);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "tallora: %s\n%s\n", parsed.error.c_str(), usage_hint);
        return 2;
    }
    const command_line& line = parsed.line;
    // Read once; nothing below looks at the environment for its settings.
    const run::environment_settings environment = run::read_environment();
    if (!environment.error.empty() && line.mode != run_mode::help && line.mode != run_mode::version) {
        std::fprintf(stderr, "tallora: %s\n", environment.error.c_str());
        return 2;
    }
    switch (line.mode) {
    case run_mode::help: return print_text(usage_text().c_str());
    case run_mode::version: return print_text((std::string("tallora ") + tallora_version() + "\n").c_str());
    case run_mode::print: return cli::run_print_command(line, environment, stdout_open);
    case run_mode::serve:
        return web::serve({line.serve.listen, line.serve.printers, line.serve.allow_hosts,
                           line.serve.token_secret_file, environment.token_secret},
                          environment.limits);
    case run_mode::form: break;
    }

    // The program's random sequence, from --seed, or from the low 16 bits
    // of the clock as the form has always seeded it.
    worksheet::random_generator generator{line.recipe.seed};
    if (!line.seed_given)
        worksheet::seed_random(generator, static_cast<std::uint16_t>(std::time(nullptr) & 0xFFFF));
    if (std::string why; !platform::wn_startup(why)) {
        // It may name TERM as set, which may hold anything.
        std::fprintf(stderr, "tallora: %s\n", io::screen_text(why).c_str());
        return 2;
    }
    form::open_options_form();
    form::run_key_loop(
        line.recipe.options, generator,
        printing::choose_print_target(environment.printer ? environment.printer->c_str() : nullptr),
        {line.labels && environment.labels, line.keys, line.duplex, {}}, environment.limits);
    form::close_options_form();
    // Leaving the form with Esc is success; the screen of before is back.
    return platform::wn_shutdown() ? 0 : 1;
}
