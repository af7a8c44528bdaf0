#include "web/server.h"

#include "cups_watch.h"
#include "http.h"
#include "io/screen_text.h"
#include "web/site.h"
#include "web/token.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <variant>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/filter.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace web {
namespace {

using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t connection_memory = 16 * 1024; // request line and headers
// What a client told to come back later is told to wait, in seconds.
constexpr const char* retry_after = "5";

constexpr const char* security_policy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; form-action 'self'; base-uri 'none'; "
    "frame-ancestors 'none'";

// One line of the log on standard error. What it repeats of a request or
// the command line (a path, a method, a listen address) may hold anything:
// it shows as io::screen_text shows it, so a line is one line and sends
// nothing the terminal would act on.
void say(const std::string& line)
{
    const std::string text = "tallora: " + io::screen_text(line) + "\n";
    // One write, so that lines from several threads never mix.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}

std::string address_text(const sockaddr* address)
{
    char text[INET6_ADDRSTRLEN] = "?";
    if (address == nullptr)
        return text;
    if (address->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    else if (address->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    return text;
}

// An address as a Host header names it: IPv6 in brackets.
std::string host_text(const sockaddr* address)
{
    const std::string text = address_text(address);
    return address->sa_family == AF_INET6 ? "[" + text + "]" : text;
}

// One connection, for the limit on the time to receive a request.
struct connection_state {
    int fd = -1;
    clock_type::time_point since; // when the request now awaited began to be awaited
    bool awaiting_request = true; // no request is being answered
    bool dropped = false;
};

// One request, from its first line to its end.
struct request_state {
    std::string uri;
    std::string method = "-";
    std::string peer;
    clock_type::time_point began = clock_type::now();
    bool headers_seen = false;
    bool refused = false; // answered before its body came
    std::string body;
    std::optional<response> answer; // a slow answer made on another thread
    int status = 0;
    std::size_t bytes = 0;
};

struct server {
    server(site_settings settings, const run::time_limits& l, int prints)
        : limits(l), prints_at_once(prints), pages(std::move(settings), l.printing)
    {
    }

    run::time_limits limits;
    int prints_at_once; // more are refused with 503
    site pages;
    MHD_Daemon* daemon = nullptr;
    std::atomic<bool> draining{false};

    std::mutex lock;
    std::set<connection_state*> connections;
    int requests = 0; // requests under way
    int print_jobs = 0;
    std::condition_variable quiet;
};

void log_mhd(void*, const char* format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string line = text;
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    // The library's words may quote what a client sent.
    say(line);
}

void on_connection(void* cls, MHD_Connection* connection, void** socket_context,
                   MHD_ConnectionNotificationCode code)
{
    auto& s = *static_cast<server*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        auto* state = new connection_state;
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        state->fd = info != nullptr ? info->connect_fd : -1;
        state->since = clock_type::now();
        *socket_context = state;
        const std::lock_guard guard(s.lock);
        s.connections.insert(state);
        return;
    }
    auto* state = static_cast<connection_state*>(*socket_context);
    if (state == nullptr)
        return;
    {
        // Before the socket is closed, so the watch never touches a
        // descriptor that was given to another connection.
        const std::lock_guard guard(s.lock);
        s.connections.erase(state);
    }
    delete state;
    *socket_context = nullptr;
}

connection_state* state_of(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info != nullptr ? static_cast<connection_state*>(info->socket_context) : nullptr;
}

void* on_request_line(void* cls, const char* uri, MHD_Connection* connection)
{
    auto& s = *static_cast<server*>(cls);
    auto* state = new request_state;
    state->uri = uri != nullptr ? uri : "";
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    state->peer = address_text(info != nullptr ? info->client_addr : nullptr);
    const std::lock_guard guard(s.lock);
    ++s.requests;
    return state;
}

void on_completed(void* cls, MHD_Connection* connection, void** con_cls, MHD_RequestTerminationCode code)
{
    auto& s = *static_cast<server*>(cls);
    auto* state = static_cast<request_state*>(*con_cls);
    if (state == nullptr)
        return;
    *con_cls = nullptr;
    const double ms = std::chrono::duration<double, std::milli>(clock_type::now() - state->began).count();
    if (const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_HTTP_STATUS);
        info != nullptr && state->status == 0 && info->http_status != 0)
        state->status = static_cast<int>(info->http_status);
    char figures[96];
    std::snprintf(figures, sizeof figures, " %d %zu %.1f ms", state->status, state->bytes, ms);
    std::string line = state->peer + " \"" + state->method + " " + state->uri + "\"" + figures;
    if (code != MHD_REQUEST_TERMINATED_COMPLETED_OK)
        line += code == MHD_REQUEST_TERMINATED_TIMEOUT_REACHED ? " (timed out)" : " (broken off)";
    say(line);
    delete state;
    if (connection_state* c = state_of(connection)) {
        const std::lock_guard guard(s.lock);
        c->awaiting_request = true;
        c->since = clock_type::now();
    }
    const std::lock_guard guard(s.lock);
    --s.requests;
    s.quiet.notify_all();
}

MHD_Result collect_header(void* cls, MHD_ValueKind, const char* key, const char* value)
{
    auto& headers = *static_cast<std::vector<std::pair<std::string, std::string>>*>(cls);
    headers.emplace_back(key != nullptr ? key : "", value != nullptr ? value : "");
    return MHD_YES;
}

MHD_Result send(server& s, MHD_Connection* connection, request_state& state, response answer)
{
    answer.headers.push_back({"Content-Security-Policy", security_policy});
    answer.headers.push_back({"X-Content-Type-Options", "nosniff"});
    answer.headers.push_back({"X-Frame-Options", "DENY"});
    answer.headers.push_back({"Referrer-Policy", "no-referrer"});
    answer.headers.push_back({"Cross-Origin-Resource-Policy", "same-origin"});
    if (!answer.content_type.empty())
        answer.headers.push_back({"Content-Type", answer.content_type});
    if (s.draining)
        answer.headers.push_back({"Connection", "close"});
    MHD_Response* made =
        MHD_create_response_from_buffer(answer.body.size(), answer.body.data(), MHD_RESPMEM_MUST_COPY);
    if (made == nullptr)
        return MHD_NO;
    for (const auto& [name, value] : answer.headers)
        MHD_add_response_header(made, name.c_str(), value.c_str());
    state.status = answer.status;
    state.bytes = answer.body.size();
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(answer.status), made);
    MHD_destroy_response(made);
    return queued;
}

response refusal(int status, const std::string& message)
{
    response r;
    r.status = status;
    r.content_type = "text/plain; charset=utf-8";
    r.body = message + "\n";
    r.headers.push_back({"Connection", "close"});
    return r;
}

// A print's wait on CUPS: given up once CUPS has taken nothing for as long
// as one exchange with it may take (a print of several exchanges waits no
// longer in all), or for print_grace once the server stops, with a line in
// the log.
class print_watch final : public printing::stall_watch {
public:
    print_watch(const server& s, std::string queue) : s_(s), queue_(std::move(queue)) {}

    bool wait(int fd, short events, std::chrono::milliseconds pause, std::chrono::milliseconds stalled,
              bool told) override
    {
        if (stalled >= s_.limits.printing.cups_exchange)
            return false;
        if (s_.draining && stalled >= s_.limits.serve.print_grace) {
            say("gave up waiting on CUPS for a print to " + queue_ + ": the server is stopping");
            return false;
        }
        return printing::stall_watch::wait(fd, events, std::min(pause, 100ms), stalled, told);
    }

private:
    const server& s_;
    std::string queue_;
};

response busy(const char* message)
{
    response r = refusal(503, message);
    r.headers.push_back({"Retry-After", retry_after});
    return r;
}

// Prints on a thread of its own, away from the threads that serve
// connections; the connection waits, suspended, for the answer.
MHD_Result start_print(server& s, MHD_Connection* connection, request_state& state, print_order order)
{
    {
        const std::lock_guard guard(s.lock);
        if (s.draining)
            return send(s, connection, state, busy("the server is stopping; try again in a moment"));
        if (s.print_jobs >= s.prints_at_once)
            return send(s, connection, state, busy("the server is busy printing; try again in a moment"));
        ++s.print_jobs;
    }
    MHD_suspend_connection(connection);
    std::thread([&s, connection, &state, order = std::move(order)] {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        print_watch watch(s, order.queue);
        state.answer = s.pages.print(order, &watch);
        // Counted until here, so that the daemon outlives the resumption.
        MHD_resume_connection(connection);
        const std::lock_guard guard(s.lock);
        --s.print_jobs;
        s.quiet.notify_all();
    }).detach();
    return MHD_YES;
}

MHD_Result on_request(void* cls, MHD_Connection* connection, const char*, const char* method, const char*,
                      const char* upload_data, std::size_t* upload_data_size, void** con_cls)
{
    auto& s = *static_cast<server*>(cls);
    auto* state = static_cast<request_state*>(*con_cls);
    if (state == nullptr)
        return MHD_NO;
    if (state->answer) {
        // Back from a slow answer.
        response answer = std::move(*state->answer);
        state->answer.reset();
        return send(s, connection, *state, std::move(answer));
    }
    if (!state->headers_seen) {
        state->headers_seen = true;
        state->method = method;
        const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Length");
        if (length != nullptr && std::strtoull(length, nullptr, 10) > max_body_bytes) {
            state->refused = true;
            return send(s, connection, *state, refusal(413, "the request's body is too large"));
        }
        if (MHD_get_connection_values(connection, MHD_HEADER_KIND, nullptr, nullptr) >
            static_cast<int>(max_headers)) {
            state->refused = true;
            return send(s, connection, *state, refusal(431, "the request has too many headers"));
        }
        // Answered on the next call: a response queued on this first one
        // would close the connection.
        return MHD_YES;
    }
    if (*upload_data_size != 0) {
        if (!state->refused) {
            if (state->body.size() + *upload_data_size > max_body_bytes) {
                state->refused = true;
                state->body.clear();
            } else {
                state->body.append(upload_data, *upload_data_size);
            }
        }
        *upload_data_size = 0;
        return MHD_YES;
    }
    if (state->refused)
        return send(s, connection, *state, refusal(413, "the request's body is too large"));
    if (connection_state* c = state_of(connection)) {
        const std::lock_guard guard(s.lock);
        c->awaiting_request = false;
    }

    request r;
    r.method = method;
    const std::size_t question = state->uri.find('?');
    r.path = state->uri.substr(0, question);
    r.query = question == std::string::npos ? std::string() : state->uri.substr(question + 1);
    MHD_get_connection_values(connection, MHD_HEADER_KIND, collect_header, &r.headers);
    r.body = std::move(state->body);
    std::variant<response, print_order> checked = s.pages.check(r);
    if (auto* order = std::get_if<print_order>(&checked))
        return start_print(s, connection, *state, std::move(*order));
    return send(s, connection, *state, std::get<response>(std::move(checked)));
}

// Drops every connection that has taken longer than the request limit to
// send a request: a client that sends slowly or stops holds no thread,
// and soon no connection either.
void watch_connections(server& s, const std::atomic<bool>& stop)
{
    const auto check = std::clamp<std::chrono::milliseconds>(s.limits.serve.request / 8, 10ms, 250ms);
    while (!stop) {
        std::this_thread::sleep_for(check);
        const auto now = clock_type::now();
        const std::lock_guard guard(s.lock);
        for (connection_state* c : s.connections) {
            if (c->awaiting_request && !c->dropped && c->fd >= 0 && now - c->since > s.limits.serve.request) {
                c->dropped = true;
                ::shutdown(c->fd, SHUT_RDWR);
            }
        }
    }
}

struct listen_address {
    sockaddr_storage address{};
    socklen_t length = 0;
    std::string host; // as given
};

bool parse_listen(const std::string& text, listen_address& out, std::string& error)
{
    error = "--listen must be ADDRESS:PORT, such as 127.0.0.1:8631 or [::]:8631";
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
        return false;
    std::string host = text.substr(0, colon);
    const std::string port = text.substr(colon + 1);
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(port) > 65535)
        return false;
    if (host.front() == '[') {
        if (host.back() != ']')
            return false;
        host = host.substr(1, host.size() - 2);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (const int failed = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); failed != 0) {
        error = "cannot listen on " + text + ": " + ::gai_strerror(failed);
        return false;
    }
    std::memcpy(&out.address, found->ai_addr, found->ai_addrlen);
    out.length = found->ai_addrlen;
    out.host = host;
    ::freeaddrinfo(found);
    error.clear();
    return true;
}

bool is_wildcard(const sockaddr* address)
{
    if (address->sa_family == AF_INET)
        return reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr == htonl(INADDR_ANY);
    return IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
}

bool is_loopback(const sockaddr* address)
{
    if (address->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr) >> 24) == 127;
    return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
}

// The names the server answers to: the address it listens on (every
// address of this machine for a wildcard), "localhost" where the loopback
// is reached, and the names given with --allow-host.
std::vector<std::string> served_hosts(const listen_address& listen, const std::vector<std::string>& allowed)
{
    const auto* address = reinterpret_cast<const sockaddr*>(&listen.address);
    std::vector<std::string> hosts = allowed;
    if (!is_wildcard(address)) {
        hosts.push_back(listen.host.find(':') != std::string::npos ? "[" + listen.host + "]" : listen.host);
        hosts.push_back(host_text(address));
    } else {
        ifaddrs* interfaces = nullptr;
        if (::getifaddrs(&interfaces) == 0) {
            for (const ifaddrs* i = interfaces; i != nullptr; i = i->ifa_next)
                if (i->ifa_addr != nullptr &&
                    (i->ifa_addr->sa_family == AF_INET ||
                     (i->ifa_addr->sa_family == AF_INET6 && address->sa_family == AF_INET6)))
                    hosts.push_back(host_text(i->ifa_addr));
            ::freeifaddrs(interfaces);
        }
    }
    if (is_wildcard(address) || is_loopback(address))
        hosts.insert(hosts.end(), {"localhost", "127.0.0.1", "[::1]"});
    return hosts;
}

int open_listener(const listen_address& listen, std::string& error)
{
    const auto* address = reinterpret_cast<const sockaddr*>(&listen.address);
    const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int on = 1;
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd, address, listen.length) != 0 || ::listen(fd, 511) != 0) {
        error = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

int bound_port(int fd)
{
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    return ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                             : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

// Stops the listening socket taking new connections: every SYN that comes
// is dropped, so that closing it later resets nobody whose request the
// kernel had already taken in.
void refuse_new_connections(int listener)
{
    sock_filter drop_all{BPF_RET | BPF_K, 0, 0, 0};
    const sock_fprog program{1, &drop_all};
    ::setsockopt(listener, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
}

// The connections the kernel has taken in that the server has yet to accept.
unsigned not_yet_accepted(int listener)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return 0;
    return info.tcpi_unacked; // for a listening socket, its queue of connections
}

// A thousand connections need more descriptors than the usual soft limit.
void raise_descriptor_limit()
{
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

const char* signal_name(int signal) { return signal == SIGINT ? "SIGINT" : "SIGTERM"; }

} // namespace

int serve(const server_settings& settings, const run::time_limits& limits)
{
    site_settings site;
    std::string error;
    if (!settings.printers.empty() && !parse_printer_choice(settings.printers, site.printers, error)) {
        say(error);
        return 2;
    }
    listen_address listen;
    if (!parse_listen(settings.listen, listen, error)) {
        say(error);
        return 2;
    }
    for (const std::string& host : settings.allow_hosts) {
        if (host.empty() || host.find_first_of(" /?#@") != std::string::npos) {
            say("--allow-host must name a host, such as worksheets.example.org");
            return 2;
        }
    }
    if (!token_secret(settings.token_secret_file, settings.environment_secret, site.token_secret, error)) {
        say(error);
        return settings.token_secret_file.empty() && settings.environment_secret.empty() ? 1 : 2;
    }
    site.hosts = served_hosts(listen, settings.allow_hosts);

    // The signals that end the server are taken by this thread alone, and
    // a client that goes away while we write to it is no reason to stop.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    raise_descriptor_limit();

    const int listener = open_listener(listen, error);
    if (listener < 0) {
        say("cannot listen on " + settings.listen + ": " + error);
        return 1;
    }
    const int port = bound_port(listener);

    // The queues are asked for apart from any request, which answers with
    // what was last known.
    std::optional<cups_watch> cups;
    if (site.printers.which != printer_choice::kind::none) {
        cups.emplace(limits.serve.queues_every, limits.serve.queues);
        site.queues = [&cups] {
            const cups_watch::snapshot last = cups->last();
            return queues_known{last.asked, last.list};
        };
    }

    server s(std::move(site), limits, settings.prints_at_once);
    // Each thread serves many connections and draws a PDF in a few ms; a
    // few per core keep a short answer from waiting behind a long one.
    const unsigned threads = std::clamp(4 * std::thread::hardware_concurrency(), 4u, 32u);
    const auto idle_seconds = static_cast<unsigned>(
        std::max<long long>(1, std::chrono::duration_cast<std::chrono::seconds>(limits.serve.idle).count()));
    s.daemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ITC |
            MHD_USE_ERROR_LOG,
        0, nullptr, nullptr, on_request, &s, MHD_OPTION_EXTERNAL_LOGGER, log_mhd, nullptr,
        MHD_OPTION_LISTEN_SOCKET, listener, MHD_OPTION_THREAD_POOL_SIZE, threads, MHD_OPTION_CONNECTION_LIMIT,
        settings.connections, MHD_OPTION_PER_IP_CONNECTION_LIMIT, settings.connections_per_address,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, connection_memory, MHD_OPTION_CONNECTION_TIMEOUT, idle_seconds,
        MHD_OPTION_URI_LOG_CALLBACK, on_request_line, &s, MHD_OPTION_NOTIFY_COMPLETED, on_completed, &s,
        MHD_OPTION_NOTIFY_CONNECTION, on_connection, &s, MHD_OPTION_END);
    if (s.daemon == nullptr) {
        ::close(listener);
        say("cannot start the HTTP server on " + settings.listen);
        return 1;
    }
    std::atomic<bool> stop_watch{false};
    std::thread watch(watch_connections, std::ref(s), std::cref(stop_watch));

    const auto* address = reinterpret_cast<const sockaddr*>(&listen.address);
    const std::string shown = is_wildcard(address) ? "localhost" : host_text(address);
    std::printf("Tallora serves worksheets at http://%s:%d/ (Ctrl+C stops it)\n", shown.c_str(), port);
    std::fflush(stdout);

    int signal = 0;
    sigwait(&ending, &signal);
    say(std::string("stopping on ") + signal_name(signal) + ": requests under way finish");
    s.draining = true;
    // A second signal ends the program at once, whatever it waits on.
    std::thread([ending] {
        int again = 0;
        sigwait(&ending, &again);
        say(std::string("stopping at once on ") + signal_name(again));
        ::_exit(128 + again);
    }).detach();

    // No new connection; those the kernel took in are accepted and
    // answered, with "Connection: close", as are the requests under way,
    // and print jobs reach CUPS or are given up.
    const auto drain_end = clock_type::now() + limits.serve.drain;
    refuse_new_connections(listener);
    for (int empty_checks = 0; empty_checks < 3 && clock_type::now() < drain_end;) {
        empty_checks = not_yet_accepted(listener) == 0 ? empty_checks + 1 : 0;
        std::this_thread::sleep_for(10ms);
    }
    const MHD_socket closed = MHD_quiesce_daemon(s.daemon);
    if (closed != MHD_INVALID_SOCKET)
        ::close(closed);
    {
        // Done when no request is under way and every connection left has
        // sent nothing for a while: a request the kernel holds for one is
        // read within milliseconds.
        constexpr auto settle = 100ms;
        std::unique_lock guard(s.lock);
        const auto settled = [&s, settle] {
            const auto now = clock_type::now();
            return s.requests == 0 && s.print_jobs == 0 &&
                   std::all_of(s.connections.begin(), s.connections.end(),
                               [&](const connection_state* c) { return now - c->since >= settle; });
        };
        while (!settled() && clock_type::now() < drain_end)
            s.quiet.wait_for(guard, 10ms);
        // A print job keeps its connection suspended, which the library
        // cannot stop; it is given up within print_grace of the stop.
        s.quiet.wait(guard, [&s] { return s.print_jobs == 0; });
    }
    MHD_stop_daemon(s.daemon);
    stop_watch = true;
    watch.join();
    cups.reset();
    say("stopped");
    return 0;
}

} // namespace web
