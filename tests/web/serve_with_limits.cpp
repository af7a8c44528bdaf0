// `tallora serve` with the limits a test chooses, so that no test waits
// long for one: the same server, its settings given as the program takes
// them.
//
//   serve_with_limits NAME=VALUE,... [--listen A] [--printers P]
//                     [--allow-host H]... [--token-secret-file F]
//
// Times in milliseconds; TALLORA_TOKEN_SECRET is read as the program does.
#include "web/server.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Ties a name of the command line to the member it sets, so that one loop serves the durations;
// limits of other types are matched by name after it.
struct time_limit {
    const char* name;
    std::chrono::milliseconds web::serve_limits::*member;
};

const time_limit time_limits[] = {
    {"cups_every", &web::serve_limits::cups_every},
    {"cups_exchange", &web::serve_limits::cups_exchange},
    {"print_stall", &web::serve_limits::print_stall},
    {"print_grace", &web::serve_limits::print_grace},
    {"idle", &web::serve_limits::idle},
    {"request", &web::serve_limits::request},
    {"drain", &web::serve_limits::drain},
};

// False when the name is no limit, and then `limits` is unchanged.
bool set_limit(web::serve_limits& limits, std::string_view name, long value)
{
    for (const time_limit& t : time_limits) {
        if (name == t.name) {
            limits.*t.member = std::chrono::milliseconds(value);
            return true;
        }
    }
    if (name == "prints_at_once")
        limits.prints_at_once = static_cast<int>(value);
    else if (name == "connections")
        limits.connections = static_cast<unsigned>(value);
    else if (name == "connections_per_address")
        limits.connections_per_address = static_cast<unsigned>(value);
    else
        return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    web::serve_limits limits;
    std::string_view list = argv[1];
    while (!list.empty()) {
        // With "idle=200,drain=50" the pair is "idle=200" and nine characters go, the comma with
        // them. The last pair has no comma after it, so std::min keeps the removal within the
        // list.
        const std::string_view pair = list.substr(0, list.find(','));
        list.remove_prefix(std::min(list.size(), pair.size() + 1));
        const std::size_t equals = pair.find('=');
        // The test for "=" comes first, since without one `equals` is no place to split at.
        // std::atol needs a terminated string, which a view into the list is not, hence the copy.
        if (equals == std::string_view::npos ||
            !set_limit(limits, pair.substr(0, equals),
                       std::atol(std::string(pair.substr(equals + 1)).c_str()))) {
            std::fprintf(stderr, "serve_with_limits: no limit %.*s\n", static_cast<int>(pair.size()),
                         pair.data());
            return 2;
        }
    }
    web::server_settings settings;
    // Words are taken in twos, an option and its value. A repeated --allow-host adds a name; for
    // the other options the last value stands.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--listen")
            settings.listen = value;
        else if (option == "--printers")
            settings.printers = value;
        else if (option == "--allow-host")
            settings.allow_hosts.push_back(value);
        else if (option == "--token-secret-file")
            settings.token_secret_file = value;
        else
            return 2;
    }
    // An unset variable leaves the setting as it was built; one set to nothing assigns the empty
    // string.
    if (const char* secret = std::getenv("TALLORA_TOKEN_SECRET"))
        settings.environment_secret = secret;
    return web::serve(settings, limits);
}
