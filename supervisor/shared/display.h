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

// The console terminal on the primary display (supervisor/shared/display.cpp).
struct displayio_group_t;
extern displayio_group_t quillon_splash;
displayio_group_t *supervisor_splash_group(void);
void supervisor_start_terminal(uint16_t width_px, uint16_t height_px);
void supervisor_stop_terminal(void);
