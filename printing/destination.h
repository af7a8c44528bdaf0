// The kinds of target a printer sends jobs to, each in a file of its own:
// raw devices and files, a PDF for each job (a directory or CUPS), and the
// one output of a run (-o). Only printer.cpp makes them.
#pragma once

#include "printing/printer.h"
#include "printing/target.h"
#include "printing/time_limits.h"
#include "waiter.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace printing {

inline job_report failed(std::string where, std::string reason)
{
    return {job_report::outcome::failed, std::move(where), 0, std::move(reason)};
}

inline job_report cancelled(std::string where, std::string reason)
{
    return {job_report::outcome::cancelled, std::move(where), 0, std::move(reason)};
}

inline constexpr const char* not_ready = "not ready";

// How one kind of target takes jobs. A destination lives as long as the
// target stays the same, so a device stays open from job to job.
class destination {
public:
    virtual ~destination() = default;
    virtual void start_job(const document_info& info, const std::optional<sheet_label>& label,
                           const job_options& options) = 0;
    virtual void write(std::string_view bytes) = 0;
    virtual void flush() {}
    virtual job_report finish_job() = 0;
    virtual job_report finish_run() { return {job_report::outcome::delivered, {}, 0, {}}; }
    virtual std::optional<std::size_t> sheets_sent() const { return std::nullopt; }
};

std::unique_ptr<destination> make_raw_destination(std::string path, waiter& wait);
std::unique_ptr<destination> make_pdf_job_destination(const print_target& target, waiter& wait,
                                                      std::chrono::milliseconds cups_exchange);
std::unique_ptr<destination> make_output_destination(const print_target& target, waiter& wait);

} // namespace printing
