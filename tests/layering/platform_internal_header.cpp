// Must not compile: the terminal's own header (it includes curses) belongs to
// the platform folder, even for a program that links the platform layer.
#include "terminal.h"

int main() { return 0; }
