// Must be refused: a relative path around the layer rules into the
// platform folder's own header.
#include "../../../platform/terminal.h"

int main() { return 0; }
