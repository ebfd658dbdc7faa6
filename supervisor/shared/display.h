// What the run cycle needs of the displays.
#pragma once

#include <stdint.h>

void common_hal_displayio_auto_primary_display(void);
void reset_displays(void);
// Milliseconds until an e-paper display showing the console may refresh, 0 when none.
uint32_t maybe_refresh_epaperdisplay(void);
void displayio_gc_collect(void);
// The background tick's part: refresh displays that refresh by themselves.
void displayio_background(void);
