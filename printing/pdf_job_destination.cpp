#include "cups_connection.h"
#include "destination.h"
#include "device.h"
#include "io/output_file.h"
#include "io/path.h"
#include "io/staged_file.h"
#include "io/write_all.h"
#include "pdf_document.h"
#include "printing/cups.h"
#include "printing/numbered_pdf.h"
#include "sigpipe.h"
#include "waiter.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace printing {
namespace {

// A file that nobody sees, for a PDF on its way to CUPS: it goes with its
// descriptor, however the program ends.
int open_anonymous_file(int& fd)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string directory = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return 0;
    std::string name = io::join_path(directory, ".tallora-XXXXXX");
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::unlink(name.c_str());
    return 0;
}

// Each job a PDF of its own: a numbered file in a directory, or a document
// for CUPS (automatic: CUPS's default printer, else a numbered file here).
class pdf_job_destination final : public destination {
public:
    pdf_job_destination(print_target target, waiter& wait, std::chrono::milliseconds exchange_limit)
        : target_(std::move(target)), wait_(wait), exchange_limit_(exchange_limit)
    {
    }

    ~pdf_job_destination() override
    {
        close_spool();
        end_given_up_exchange();
    }

    void start_job(const document_info& info, const std::optional<sheet_label>& label,
                   const job_options& options) override
    {
        options_ = options;
        error_ = 0;
        sink_error_ = 0;
        reason_.clear();
        staged_.discard();
        close_spool();
        if (target_.kind == target_kind::directory) {
            error_ = stage_numbered_pdf(target_.where, staged_);
            // A folder named with a trailing "/" is made when it is missing;
            // when it cannot be, the reason is why not.
            if (error_ == ENOENT && !target_.where.empty() && target_.where.back() == '/')
                error_ = ::mkdir(target_.where.c_str(), 0777) == 0 || errno == EEXIST
                             ? stage_numbered_pdf(target_.where, staged_)
                             : errno;
        } else {
            error_ = open_anonymous_file(spool_);
        }
        document_.emplace(info, [this](std::string_view bytes) {
            sink_error_ =
                spool_ >= 0 ? io::write_all(spool_, bytes.data(), bytes.size()) : staged_.write(bytes);
            return sink_error_;
        });
        document_->start_job(label);
    }

    void write(std::string_view bytes) override
    {
        if (error_ == 0 && reason_.empty())
            document_->feed(bytes, reason_);
    }

    job_report finish_job() override
    {
        if (error_ == 0 && reason_.empty())
            document_->finish(reason_);
        document_.reset();
        job_report report;
        if (error_ != 0 || sink_error_ != 0)
            report = failed(place(), std::strerror(error_ != 0 ? error_ : sink_error_));
        else if (!reason_.empty())
            report = failed({}, reason_);
        else if (target_.kind == target_kind::directory)
            report = publish(target_.where);
        else
            report = send_to_cups();
        staged_.discard();
        close_spool();
        return report;
    }

private:
    std::string place() const
    {
        if (target_.kind == target_kind::directory)
            return target_.where.empty() ? "the current directory" : target_.where;
        return target_.kind == target_kind::cups && !target_.where.empty() ? target_.where : "cups";
    }

    void close_spool()
    {
        if (spool_ >= 0)
            ::close(spool_);
        spool_ = -1;
    }

    // `directory` empty for the current directory. An answer key alone is
    // named after its sheet's file.
    job_report publish(const std::string& directory)
    {
        int error = 0;
        std::string name;
        if (options_.part == job_part::answer_key) {
            const std::string& sheet = options_.sheet_place;
            name = publish_keys_pdf(directory, staged_, sheet.substr(sheet.find_last_of('/') + 1), error);
        } else {
            name = publish_numbered_pdf(directory, staged_, error);
        }
        if (name.empty())
            return failed(directory.empty() ? "the current directory" : directory, std::strerror(error));
        return {job_report::outcome::saved, io::join_path(directory, name), 0, {}};
    }

    // CUPS had no printer for the automatic target: the document becomes a
    // numbered file in the current directory.
    job_report save_here()
    {
        const std::string here = "the current directory";
        if (const int error = stage_numbered_pdf({}, staged_); error != 0)
            return failed(here, std::strerror(error));
        std::vector<char> piece(64 * 1024);
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(spool_, piece.data(), piece.size(), at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return failed(here, std::strerror(errno));
            if (n == 0)
                break;
            at += n;
            if (const int error = staged_.write(std::string_view(piece.data(), static_cast<std::size_t>(n)));
                error != 0)
                return failed(here, std::strerror(error));
        }
        return publish({});
    }

    cups_job_settings cups_settings() const
    {
        return {options_.part == job_part::answer_key ? cups_keys_job_title : cups_job_title,
                options_.two_sided};
    }

    // What a submission's thread shares with the program: kept by whichever
    // of the two lets go last, since a submission the user gave up is not
    // waited for.
    struct cups_exchange {
        cups_cancel cancel;
        cups_submission sent;
        int done = -1; // an eventfd, written once the submission has ended
        int pdf = -1;  // the thread's own descriptor of the document

        cups_exchange() = default;
        cups_exchange(const cups_exchange&) = delete;
        cups_exchange& operator=(const cups_exchange&) = delete;
        ~cups_exchange()
        {
            for (const int fd : {done, pdf})
                if (fd >= 0)
                    ::close(fd);
        }
    };

    // A submission given up still talks to the server until its next check
    // of it (check_interval_s); the next one, and the end of the printer,
    // wait for it.
    void end_given_up_exchange()
    {
        if (given_up_.joinable())
            given_up_.join();
    }

    // The exchange with CUPS runs on a thread of its own, so that the user
    // can give it up in any phase (connecting too) while the program waits
    // here as for any printer that takes nothing; once given up, the
    // program goes on at once.
    cups_submission submit_watched(const std::string& queue)
    {
        end_given_up_exchange();
        const auto exchange = std::make_shared<cups_exchange>();
        exchange->done = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        exchange->pdf = ::fcntl(spool_, F_DUPFD_CLOEXEC, 0);
        if (exchange->done < 0 || exchange->pdf < 0) {
            const sigpipe_guard guard;
            return submit_to_cups(queue, spool_, exchange_limit_, nullptr, cups_settings());
        }
        std::thread thread([exchange, queue, limit = exchange_limit_, settings = cups_settings()] {
            // Signals are the main thread's business: it owns the terminal
            // and the files to remove on the way out.
            sigset_t all;
            sigfillset(&all);
            pthread_sigmask(SIG_BLOCK, &all, nullptr);
            const sigpipe_guard guard;
            exchange->sent = submit_to_cups(queue, exchange->pdf, limit, &exchange->cancel, settings);
            exchange->cancel.settle();
            const std::uint64_t one = 1;
            while (::write(exchange->done, &one, sizeof one) < 0 && errno == EINTR) {}
        });
        constexpr std::chrono::milliseconds check{100};
        for (;;) {
            std::uint64_t count = 0;
            if (::read(exchange->done, &count, sizeof count) == static_cast<ssize_t>(sizeof count))
                break;
            if (!wait_.wait(exchange->done, POLLIN, check)) {
                if (exchange->cancel.request()) {
                    given_up_ = std::move(thread);
                    return given_up(queue);
                }
                // The submission ended as the user gave it up: it stands.
                break;
            }
        }
        thread.join();
        return exchange->sent;
    }

    // What a submission the user gave up says: where it was going.
    static cups_submission given_up(const std::string& queue)
    {
        cups_submission sent;
        sent.outcome = cups_submission::result::cancelled;
        sent.server = server_name();
        sent.queue = queue.empty() ? user_default_destination() : queue;
        return sent;
    }

    job_report send_to_cups()
    {
        using result = cups_submission::result;
        const bool automatic = target_.kind == target_kind::automatic;
        const cups_submission sent = submit_watched(automatic ? std::string() : target_.where);
        if (automatic && (sent.outcome == result::no_server || sent.outcome == result::no_default))
            return save_here();
        const std::string name = sent.queue.empty() ? "cups" : sent.queue;
        const std::string silent = "CUPS server " + sent.server + " not responding";
        switch (sent.outcome) {
        case result::queued: return {job_report::outcome::queued, name, sent.job_id, {}};
        case result::no_server: return failed(name, "no CUPS server answers at " + sent.server);
        case result::no_default: return failed(name, "CUPS has no default printer");
        case result::no_printer: return failed(name, "no such printer on CUPS server " + sent.server);
        case result::not_responding: return failed(name, silent);
        case result::cancelled: return cancelled(name, silent);
        case result::refused: break;
        }
        return failed(name, sent.reason.empty() ? "CUPS did not take the job" : sent.reason);
    }

    print_target target_;
    waiter& wait_;
    std::chrono::milliseconds exchange_limit_;
    std::thread given_up_; // a submission given up that has yet to end
    job_options options_;
    std::optional<pdf_document> document_;
    io::staged_file staged_; // a directory's next numbered file
    int spool_ = -1;         // the document on its way to CUPS
    int error_ = 0;          // the place could not be had
    int sink_error_ = 0;     // writing the document failed
    std::string reason_;     // drawing the document failed
};

} // namespace

std::unique_ptr<destination> make_pdf_job_destination(const print_target& target, waiter& wait,
                                                      std::chrono::milliseconds cups_exchange)
{
    return std::make_unique<pdf_job_destination>(target, wait, cups_exchange);
}

} // namespace printing
