#pragma once

// F10 on the form: generates the problems and prints the worksheet pages
// and the answer key, showing a wait window meanwhile.
void run_print_job();
