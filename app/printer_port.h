// The program's printer as the printer port a sheet is printed to.
#pragma once

#include "printing/printer.h"
#include "worksheet/ports.h"

namespace app {

struct printing_port final : worksheet::printer_port {
    explicit printing_port(printing::printer& to) : device(to) {}
    void write(const char* bytes, std::size_t count) override { device.write(bytes, count); }
    void flush() override { device.flush(); }
    printing::printer& device;
};

} // namespace app
