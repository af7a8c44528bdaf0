// The keyboard as a PC BIOS delivers it: 16-bit codes (keys/pc_key.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// True when a key is waiting. Never blocks and never takes the key.
bool key_waiting();

// Takes the next key, waiting for one.
std::uint16_t read_key();

// Waits until a key is waiting or the clock's next second begins, whichever
// comes first, without taking the key.
void wait_for_key_or_next_second();

// Waits, at most the escape delay, until the bytes read so far are whole
// keys: an Esc typed ahead of something quick is then known as a lone Esc.
void settle_keys();

// How many keys are waiting to be taken.
std::size_t keys_waiting();

// Takes the first Esc that waits behind the first `skip` keys, leaving the
// others in their order; true when there was one.
bool take_esc_after(std::size_t skip);

} // namespace platform
