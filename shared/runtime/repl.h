// What the friendly prompt knows of Python text: whether a typed statement needs another
// line, and the completion of the name before the cursor.
#pragma once

#include <stddef.h>

#include "py/print.h"

// Whether the statement typed so far (NUL-terminated) needs another line: an open triple
// quote or bracket, a trailing backslash, or a compound statement whose last line is not
// empty.
bool ks_repl_continue_with_input(const char *input);

// Completes the dotted name that ends str[0..len) (the text before the cursor). Returns the
// number of characters to insert, with *compl_str pointing at them; 0 for nothing to do;
// -1 when the candidates were printed to `print` in columns, one line break first.
int ks_repl_autocomplete(const char *str, size_t len, const ks_print_t *print, const char **compl_str);
