// What the simulated display panels share: their frame memory as a person sees it (0xRRGGBB
// a pixel), the PNG kept up to date in the --display folder, and the log of what arrived on
// the wire (window commands and memory writes), for tests that count bytes.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "rtos/host/bench/bench.h"

namespace bench {

struct Panel {
    Device base;
    int width, height;          // the picture
    uint32_t *pixels;           // width * height, 0xRRGGBB
    bool dirty;                 // changed since the PNG was last written
    FILE *log;                  // DIR/<name>.log, or null
    unsigned long data_bytes;   // pixel bytes received, all told
};

// Sets up the picture and, with --display, the log; starts the PNG writer on first use.
void panel_init(Panel *p, int width, int height);
// Writes DIR/<name>.png now (no --display: nothing); false on a write error.
bool panel_write_png(Panel *p, const char *path);
void panel_flush(Panel *p);
// The shared control-socket verbs: `snapshot NAME [FILE]` writes the PNG (to FILE, or to the
// --display folder) and `pixel NAME X Y` reads one pixel.
bool panel_command(Panel *p, int argc, char **argv, Reply &reply);
// A line of the wire log (printf-like); nothing without --display.
void panel_log(Panel *p, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Writes an 8-bit RGB PNG of `pixels` (0xRRGGBB) to `path`; false on a write error.
bool write_png(const char *path, const uint32_t *pixels, int width, int height);

// The folder of --display, or null.
const char *display_folder(void);

// The panels in wiring-file order: the Ith, or null past the last.
Panel *panel_at(int i);

// --window (window.cpp): opens the window on its own thread, or says on standard error why
// there is none (false); window_stop draws the last frame and closes it.
bool window_start(void);
void window_stop(void);

}  // namespace bench
