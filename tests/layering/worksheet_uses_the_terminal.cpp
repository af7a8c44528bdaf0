// Must not compile: the worksheet layer runs without a terminal, so nothing
// that links only the worksheet layer sees the window kit.
#include "platform/wn.h"
#include "worksheet/sheet.h"

int main() { return platform::wn_shutdown() ? 0 : 1; }
