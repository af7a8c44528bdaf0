// Must not compile: the keys layer is below the terminal, so nothing that
// links only the keys layer sees the terminal's key reading.
#include "keys/key_parse.h"
#include "platform/keyboard.h"

int main() { return read_key(); }
