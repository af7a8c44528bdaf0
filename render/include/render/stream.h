// Reading a printer stream of any length from a descriptor, a piece at a
// time, so that memory holds one sheet and not the whole stream.
#pragma once

#include "render/page_model.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace render {

// How much of a stream is rendered. Past any of these the stream is
// refused rather than rendered in part; the defaults are far beyond any
// print job and keep the memory of one sheet, and the time, bounded.
struct stream_limits {
    std::uint64_t bytes = std::uint64_t{1} << 30; // 1 GiB of printer data
    std::size_t sheets = 100'000;                 // sheets ejected
    std::size_t glyphs_per_sheet = 100'000;       // characters struck on one sheet
};

// Hands a sheet over as it is ejected; answers false and fills `error` to
// stop the reading.
using sheet_taker = std::function<bool(page&& sheet, std::string& error)>;

// Reads `fd` to its end and hands every sheet to `take` as the printer
// ejects it. `name` names the stream in messages. Answers false with the
// error when reading fails ("cannot read NAME: reason"), when the stream
// goes past a limit, or when `take` fails (its error as it is).
bool read_sheets(int fd, const std::string& name, const stream_limits& limits, const sheet_taker& take,
                 std::string& error);

} // namespace render
