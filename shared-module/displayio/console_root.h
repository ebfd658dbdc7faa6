// The console group as a display's root: what every kind of display does after construction,
// at the end of each run and when its size changes.
#pragma once

#include "shared-module/displayio/display_core.h"

// Starts the console at the display's size and shows it, taking the console group back from
// any group of the program that held it.
void displayio_display_core_show_console(displayio_display_core_t *core);
// Restarts the console at the display's new size (after a rotation).
void displayio_display_core_resize_console(displayio_display_core_t *core);
// Whether the display shows the console.
bool displayio_display_core_shows_console(const displayio_display_core_t *core);
