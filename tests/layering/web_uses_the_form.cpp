// Must not compile: a face stands on the run layer, never on another face,
// so the web page cannot reach the terminal form.
#include "form/key_loop.h"
#include "web/site.h"

int main() { return 0; }
