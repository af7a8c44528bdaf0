// The queues of the CUPS server, for a face that offers a choice of them.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace printing {

struct cups_queue_list {
    bool server_answers = false;
    std::string server;              // "host:port", or the path of a local socket
    std::vector<std::string> queues; // the server's printers and classes, in its order
    // The destination a job with no queue named goes to, by the same rules
    // as submit_to_cups: the user's default when the server has it, else
    // the server's; empty when there is none.
    std::string default_queue;
};

// Asks the server that CUPS_SERVER (or the client's configuration) names,
// giving up on connecting, and then on the answer, after `limit` each: a
// server that accepts and never answers holds the caller no longer.
cups_queue_list cups_queues(std::chrono::milliseconds limit);

} // namespace printing
