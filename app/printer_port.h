// The program's printer as the print job's printer port.
#pragma once

#include "printing/printer.h"
#include "worksheet/ports.h"

#include <chrono>

// How long the printer may take nothing before the user is told.
inline constexpr std::chrono::milliseconds printer_patience{2000};

struct printing_port final : printer_port {
    explicit printing_port(printing::printer& to) : device(to) {}
    void write(const char* bytes, std::size_t count) override { device.write(bytes, count); }
    void flush() override { device.flush(); }
    printing::printer& device;
};
