/*
 * Reads a descriptor in pieces of at most 64 KiB, feeds them to an interpreter and passes each
 * ejected sheet to the caller's `take`, so the input is not collected whole here. The limits on
 * bytes, sheets and glyphs are checked as the input arrives, and the first one exceeded stops the
 * work. Sheets taken before a failure stay with the caller, so a false answer can follow a partial
 * result.
 */
#include "render/stream.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace render {
namespace {

constexpr std::size_t piece_size = 64 * 1024;

} // namespace

bool read_sheets(int fd, const std::string& name, const stream_limits& limits, const sheet_taker& take,
                 std::string& error)
{
    interpreter reader;
    std::vector<char> piece(piece_size);
    std::uint64_t total = 0;
    std::size_t sheets = 0;

    // False, with the error, when the sheet after the `sheets` handed over
    // carries too much.
    const auto sheet_fits = [&](std::size_t glyphs) {
        if (glyphs <= limits.glyphs_per_sheet)
            return true;
        error = name + ": sheet " + std::to_string(sheets + 1) + " has more than " +
                std::to_string(limits.glyphs_per_sheet) + " characters, the most a sheet may carry";
        return false;
    };
    // Hands over what the printer ejected; false once anything failed.
    const auto hand_over = [&] {
        for (page& sheet : reader.take_sheets()) {
            if (!sheet_fits(sheet.glyphs.size()))
                return false;
            // With a limit of 2, the third sheet raises the count to 3 and fails before take()
            // sees it.
            if (++sheets > limits.sheets) {
                error = name + " has more than " + std::to_string(limits.sheets) +
                        " sheets, the most that are rendered";
                return false;
            }
            if (!take(std::move(sheet), error))
                return false;
            reader.reuse(std::move(sheet));
        }
        // The sheet still in the printer is checked too; otherwise input that ejects nothing could
        // grow it until the byte limit.
        return sheet_fits(reader.glyphs_in_printer());
    };

    for (;;) {
        const ssize_t n = ::read(fd, piece.data(), piece.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = "cannot read " + name + ": " + std::strerror(errno);
            return false;
        }
        if (n == 0)
            break;
        total += static_cast<std::uint64_t>(n);
        if (total > limits.bytes) {
            error = name + " is longer than " + std::to_string(limits.bytes) +
                    " bytes, the most that is rendered";
            return false;
        }
        reader.feed(std::string_view(piece.data(), static_cast<std::size_t>(n)));
        if (!hand_over())
            return false;
    }
    // Sheets that finish() ejects still have to be handed over, hence the second call.
    reader.finish();
    return hand_over();
}

} // namespace render
