/*
 * Routes a print job to the destination its target calls for. start_job chooses or keeps that
 * destination and must come before write and flush, which do nothing without one; finish_job then
 * reports the outcome. The destinations share one waiter with the printer, so a job given up
 * during a wait also stops the writes and flushes that follow.
 */
#include "printing/printer.h"

#include "destination.h"

#include <memory>

namespace printing {

// A destination can hold a reference to the waiter, so current is declared last and is therefore
// destroyed first.
struct printer::state {
    explicit state(const time_limits& given) : limits(given), wait(given.printer_patience) {}

    time_limits limits;
    waiter wait;
    print_target target;
    std::unique_ptr<destination> current;
};

printer::printer(const time_limits& limits) : state_(std::make_unique<state>(limits)) {}

printer::~printer() = default;

void printer::set_stall_watch(stall_watch* watch) { state_->wait.set_watch(watch); }

stall_watch* printer::current_stall_watch() const { return state_->wait.watch(); }

void printer::start_job(const print_target& target, const document_info& info,
                        const std::optional<sheet_label>& label, const job_options& options)
{
    state& s = *state_;
    // An equal target keeps its destination, so a raw device can stay open from one job to the
    // next.
    if (!s.current || !(target == s.target)) {
        s.target = target;
        switch (target.kind) {
        case target_kind::raw: s.current = make_raw_destination(target.where, s.wait); break;
        case target_kind::directory:
        case target_kind::cups:
        case target_kind::automatic:
            s.current = make_pdf_job_destination(target, s.wait, s.limits.cups_exchange);
            break;
        case target_kind::output:
        case target_kind::output_pdf: s.current = make_output_destination(target, s.wait); break;
        }
    }
    // Clears the previous job's cancellation, which would otherwise make write and flush drop this
    // job's bytes.
    s.wait.start_job();
    s.current->start_job(info, label, options);
}

void printer::write(const char* bytes, std::size_t count)
{
    if (state_->current && !state_->wait.cancelled())
        state_->current->write(std::string_view(bytes, count));
}

void printer::flush()
{
    if (state_->current && !state_->wait.cancelled())
        state_->current->flush();
}

bool printer::cancelled() const { return state_->wait.cancelled(); }

const time_limits& printer::limits() const { return state_->limits; }

std::optional<std::size_t> printer::sheets_sent() const
{
    return state_->current ? state_->current->sheets_sent() : std::nullopt;
}

job_report printer::finish_job()
{
    return state_->current ? state_->current->finish_job() : failed({}, "no print job was started");
}

job_report printer::finish_run() { return state_->current ? state_->current->finish_run() : job_report{}; }

} // namespace printing
