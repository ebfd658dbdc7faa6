// Displays: none is attached until the display drivers land.
#include "supervisor/shared/display.h"

void common_hal_displayio_auto_primary_display(void) {}
void reset_displays(void) {}
uint32_t maybe_refresh_epaperdisplay(void) { return 0; }
void displayio_gc_collect(void) {}
void displayio_background(void) {}
