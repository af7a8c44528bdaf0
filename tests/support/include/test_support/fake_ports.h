// A printer and a keyboard for print jobs run inside a test.
#pragma once

#include "worksheet/ports.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// Keeps every byte in memory.
struct memory_printer : worksheet::printer_port {
    std::string bytes;
    int flushes = 0;
    std::size_t bytes_at_last_flush = 0;

    void write(const char* data, std::size_t count) override { bytes.append(data, count); }
    void flush() override
    {
        ++flushes;
        bytes_at_last_flush = bytes.size();
    }
};

// Keys that arrive at given checks: a key scripted for check p is waiting
// from the p-th call of key_waiting on (the print job checks once after
// every row). Without keys, nothing is ever waiting.
struct scripted_keyboard : worksheet::keyboard_port {
    scripted_keyboard() = default;
    explicit scripted_keyboard(std::vector<std::pair<int, std::uint16_t>> arrivals)
        : keys(std::move(arrivals))
    {
    }

    std::vector<std::pair<int, std::uint16_t>> keys; // (arrival check, code), by arrival
    int checks = 0;
    std::size_t reads = 0;

    bool key_waiting() override
    {
        ++checks;
        return reads < keys.size() && keys[reads].first <= checks;
    }
    std::uint16_t read_key() override { return keys.at(reads++).second; }
};

} // namespace test_support
