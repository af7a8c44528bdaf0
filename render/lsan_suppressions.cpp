// Compiled into every program that links the renderer when it is built with
// sanitizers. fontconfig loses a few bytes while it parses its
// configuration files; that loss is the library's and happens once, so the
// leak checker ignores allocations made inside fontconfig, and keeps quiet
// about having done so: tallora-pdf's standard error carries only its own
// messages.

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
