// [[memory_lcd]]: a memory-in-pixel LCD on SPI, of the common 400x240 and 144x168 kind. It is
// selected while its chip select is high. A transfer starts with a mode byte (most
// significant bit first on the wire: 0x80 write lines, 0x20 clear all, 0x40 the VCOM level),
// then for each line its address (line number from 1, least significant bit first, so the
// byte holds it bit-reversed), width / 8 bytes of pixels (first pixel in the top bit, a set
// bit is white) and a zero byte; a zero address ends the transfer. The panel needs VCOM to
// alternate: a transfer that leaves it as it was counts as stale in the state line.
//
//     [[memory_lcd]]
//     name = "sharp"
//     bus = "spi0"     # optional
//     cs = "GP22"
//     width = 400
//     height = 240
//
// Control: `snapshot sharp [FILE]`, `pixel sharp X Y`, `state sharp`.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "rtos/host/bench/panel.h"

namespace bench {
namespace {

enum Stage : uint8_t { MODE, ADDRESS, PIXELS, DUMMY, DONE };

struct MemoryLcd {
    Panel panel;
    int cs;
    int row_bytes;
    Stage stage;
    int line, column;
    int vcom;                      // last level seen, -1 before the first transfer
    unsigned long transfers, toggles, stale, lines;
};

constexpr uint8_t WRITE = 0x80, VCOM = 0x40, CLEAR = 0x20;

uint8_t reversed_bits(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; i++) r = uint8_t(r | (((b >> i) & 1) << (7 - i)));
    return r;
}

void fill(MemoryLcd *p, uint32_t rgb) {
    for (size_t i = 0; i < size_t(p->panel.width) * size_t(p->panel.height); i++) p->panel.pixels[i] = rgb;
    p->panel.dirty = true;
}

void mode_byte(MemoryLcd *p, uint8_t b) {
    p->transfers++;
    int level = (b & VCOM) ? 1 : 0;
    if (p->vcom >= 0) {
        if (level != p->vcom) p->toggles++;
        else p->stale++;
    }
    p->vcom = level;
    if (b & CLEAR) {
        fill(p, 0xFFFFFF);
        panel_log(&p->panel, "clear");
    }
    p->stage = (b & WRITE) ? ADDRESS : DONE;
}

void pixel_byte(MemoryLcd *p, uint8_t b) {
    for (int i = 0; i < 8; i++) {
        int x = p->column * 8 + i;
        if (x >= p->panel.width) break;
        bool white = (b >> (7 - i)) & 1;
        p->panel.pixels[size_t(p->line) * size_t(p->panel.width) + size_t(x)] = white ? 0xFFFFFF : 0x000000;
    }
    p->panel.data_bytes++;
    p->panel.dirty = true;
    if (++p->column == p->row_bytes) p->stage = DUMMY;
}

uint8_t spi_byte(Device *d, uint8_t mosi) {
    MemoryLcd *p = reinterpret_cast<MemoryLcd *>(d);
    switch (p->stage) {
        case MODE: mode_byte(p, mosi); break;
        case ADDRESS: {
            int line = reversed_bits(mosi);
            if (line == 0) {
                p->stage = DONE;
                break;
            }
            if (line > p->panel.height) {
                panel_log(&p->panel, "bad line %d", line);
                p->stage = DONE;
                break;
            }
            p->line = line - 1;
            p->column = 0;
            p->lines++;
            panel_log(&p->panel, "line %d", p->line);
            p->stage = PIXELS;
            break;
        }
        case PIXELS: pixel_byte(p, mosi); break;
        case DUMMY: p->stage = ADDRESS; break;
        case DONE: break;
    }
    return 0xFF;
}

// Chip select rising starts a transfer; falling ends it.
void pin_changed(Device *d, int, bool level) {
    MemoryLcd *p = reinterpret_cast<MemoryLcd *>(d);
    if (level) p->stage = MODE;
    else if (p->transfers > 0) panel_log(&p->panel, "end vcom %d", p->vcom);
}

Device *create(const Section &s) {
    MemoryLcd *p = static_cast<MemoryLcd *>(calloc(1, sizeof(MemoryLcd)));
    snprintf(p->panel.base.name, sizeof(p->panel.base.name), "%s", get_string(s, "name", "sharp", true));
    const char *bus = get_string(s, "bus", "spi0", false);
    p->cs = get_pin(s, "cs", true);
    int64_t w = get_int(s, "width", 400, false), h = get_int(s, "height", 240, false);
    if (w < 8 || w > 2048 || h < 1 || h > 255) fail(s, "width must be 8 to 2048 and height 1 to 255");
    panel_init(&p->panel, int(w), int(h));
    p->row_bytes = int((w + 7) / 8);
    p->vcom = -1;
    p->stage = DONE;
    fill(p, 0xFFFFFF);
    spi_attach(bus, p->cs, &p->panel.base, s, true);
    return &p->panel.base;
}

bool command(Device *d, int argc, char **argv, Reply &reply) {
    return panel_command(reinterpret_cast<Panel *>(d), argc, argv, reply);
}

void describe(Device *d, Reply &reply) {
    MemoryLcd *p = reinterpret_cast<MemoryLcd *>(d);
    reply.printf("%dx%d transfers %lu lines %lu vcom toggles %lu stale %lu", p->panel.width, p->panel.height,
                 p->transfers, p->lines, p->toggles, p->stale);
}

void flush(Device *d) { panel_flush(reinterpret_cast<Panel *>(d)); }

}  // namespace

extern const DeviceKind memory_lcd_kind = {
    "memory_lcd", create, nullptr, nullptr, nullptr, nullptr, spi_byte, pin_changed, command, describe, flush,
};

}  // namespace bench
