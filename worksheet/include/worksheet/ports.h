// What printing a sheet needs of the outside world: a byte stream to the
// printer and a keyboard to look for Esc between rows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace worksheet {

struct printer_port {
    virtual ~printer_port() = default;
    // Bytes go out in the order written, untranslated.
    virtual void write(const char* bytes, std::size_t count) = 0;
    virtual void flush() = 0;
};

struct keyboard_port {
    virtual ~keyboard_port() = default;
    // Never blocks and never takes the key.
    virtual bool key_waiting() = 0;
    // The next key as a 16-bit PC code (scan code high, character low).
    virtual std::uint16_t read_key() = 0;
};

// Nobody at a keyboard: nothing stops printing half way.
struct no_keyboard final : keyboard_port {
    bool key_waiting() override { return false; }
    std::uint16_t read_key() override { return 0; }
};

} // namespace worksheet
