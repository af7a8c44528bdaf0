// Starts a cupsd of its own with a default queue "tallora" and a queue
// "office", prints the path of its socket, and stops it when standard input
// ends: the browser test, in Python, prints to it.
#include "private_cupsd.h"

#include <cstdio>
#include <string>

#include <unistd.h>

int main()
{
    printing_test::private_cupsd cupsd;
    if (printing_test::private_cupsd::binary().empty()) {
        std::fprintf(stderr, "cupsd is not installed (Debian package cups)\n");
        return 77;
    }
    std::string error;
    if (!cupsd.start({{"tallora", true, true}, {"office", true, false}}, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", cupsd.socket().c_str());
    std::fflush(stdout);
    char buffer[256];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {}
    cupsd.stop();
    return 0;
}
