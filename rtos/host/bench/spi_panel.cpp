// [[spi_panel]]: a 16-bit colour panel on SPI with a data/command pin, as the common 240x240
// and 320x240 controllers (ST7789, ILI9341) take it: CASET (0x2A) and RASET (0x2B) set the
// window with 16-bit big-endian bounds, RAMWR (0x2C) fills it row by row with RGB565 pixels,
// high byte first; MADCTL (0x36) swaps and mirrors the address axes. INVON/INVOFF (0x21/0x20)
// and DISPON/DISPOFF (0x29/0x28) are kept in the state line; the picture is the frame memory.
//
//     [[spi_panel]]
//     name = "tft"
//     bus = "spi0"        # optional
//     cs = "GP17"
//     dc = "GP20"
//     width = 240
//     height = 240
//
// Control: `snapshot tft [FILE]`, `pixel tft X Y`, `state tft`.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "rtos/host/bench/panel.h"

namespace bench {
namespace {

struct SpiPanel {
    Panel panel;
    int dc;
    uint8_t command;           // the command whose parameters arrive now
    uint8_t params[8];
    int param_count;
    uint16_t x1, x2, y1, y2;   // the window, inclusive
    uint16_t col, row;         // the next pixel of a memory write
    uint8_t high;              // first byte of a pixel
    bool have_high;
    bool writing;              // inside RAMWR
    unsigned long burst;       // bytes of the current memory write
    uint8_t madctl;
    bool inverted, on;
};

constexpr uint8_t CASET = 0x2A, RASET = 0x2B, RAMWR = 0x2C, MADCTL = 0x36;
constexpr uint8_t MV = 0x20, MX = 0x40, MY = 0x80;

void end_burst(SpiPanel *p) {
    if (p->writing && p->burst > 0) {
        panel_log(&p->panel, "ramwr %u %u %u %u %lu", p->x1, p->y1, p->x2 + 1u, p->y2 + 1u, p->burst);
    }
    p->burst = 0;
}

void put_pixel(SpiPanel *p, uint16_t v) {
    int x = p->col, y = p->row;
    if (p->madctl & MV) {
        int t = x;
        x = y;
        y = t;
    }
    if (p->madctl & MX) x = p->panel.width - 1 - x;
    if (p->madctl & MY) y = p->panel.height - 1 - y;
    if (x >= 0 && y >= 0 && x < p->panel.width && y < p->panel.height) {
        uint32_t r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
        // Widened as a panel does: the top bits repeat into the low ones.
        uint32_t rgb = ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
        p->panel.pixels[size_t(y) * size_t(p->panel.width) + size_t(x)] = rgb;
        p->panel.dirty = true;
    }
    if (++p->col > p->x2) {
        p->col = p->x1;
        if (++p->row > p->y2) p->row = p->y1;
    }
}

void command_byte(SpiPanel *p, uint8_t c) {
    end_burst(p);
    p->command = c;
    p->param_count = 0;
    p->writing = c == RAMWR;
    p->have_high = false;
    if (c == RAMWR) {
        p->col = p->x1;
        p->row = p->y1;
    } else if (c == 0x21 || c == 0x20) {
        p->inverted = c == 0x21;
        p->panel.dirty = true;
    } else if (c == 0x29 || c == 0x28) {
        p->on = c == 0x29;
    } else if (c != CASET && c != RASET) {
        panel_log(&p->panel, "cmd %02x", c);
    }
}

void data_byte(SpiPanel *p, uint8_t b) {
    if (p->writing) {
        p->burst++;
        p->panel.data_bytes++;
        if (!p->have_high) {
            p->high = b;
            p->have_high = true;
        } else {
            put_pixel(p, uint16_t(p->high << 8 | b));
            p->have_high = false;
        }
        return;
    }
    if (p->param_count < int(sizeof(p->params))) p->params[p->param_count] = b;
    p->param_count++;
    if ((p->command == CASET || p->command == RASET) && p->param_count == 4) {
        uint16_t lo = uint16_t(p->params[0] << 8 | p->params[1]), hi = uint16_t(p->params[2] << 8 | p->params[3]);
        if (p->command == CASET) {
            p->x1 = lo;
            p->x2 = hi;
        } else {
            p->y1 = lo;
            p->y2 = hi;
        }
    } else if (p->command == MADCTL && p->param_count == 1) {
        p->madctl = b;
    }
}

uint8_t spi_byte(Device *d, uint8_t mosi) {
    SpiPanel *p = reinterpret_cast<SpiPanel *>(d);
    if (pin_level(p->dc)) data_byte(p, mosi);
    else command_byte(p, mosi);
    return 0xFF;
}

// Chip select rising ends a transaction: the memory write so far goes into the log.
void pin_changed(Device *d, int, bool level) {
    SpiPanel *p = reinterpret_cast<SpiPanel *>(d);
    if (level) end_burst(p);
}

Device *create(const Section &s) {
    SpiPanel *p = static_cast<SpiPanel *>(calloc(1, sizeof(SpiPanel)));
    snprintf(p->panel.base.name, sizeof(p->panel.base.name), "%s", get_string(s, "name", "panel", true));
    const char *bus = get_string(s, "bus", "spi0", false);
    int cs = get_pin(s, "cs", true);
    p->dc = get_pin(s, "dc", true);
    int64_t w = get_int(s, "width", 240, false), h = get_int(s, "height", 240, false);
    if (w < 1 || w > 4096 || h < 1 || h > 4096) fail(s, "width and height must be 1 to 4096");
    panel_init(&p->panel, int(w), int(h));
    p->x2 = uint16_t(w - 1);
    p->y2 = uint16_t(h - 1);
    spi_attach(bus, cs, &p->panel.base, s);
    return &p->panel.base;
}

bool command(Device *d, int argc, char **argv, Reply &reply) {
    return panel_command(reinterpret_cast<Panel *>(d), argc, argv, reply);
}

void describe(Device *d, Reply &reply) {
    SpiPanel *p = reinterpret_cast<SpiPanel *>(d);
    reply.printf("%dx%d %s%s window %u %u %u %u pixel bytes %lu", p->panel.width, p->panel.height,
                 p->on ? "on" : "off", p->inverted ? " inverted" : "", p->x1, p->y1, p->x2 + 1u, p->y2 + 1u,
                 p->panel.data_bytes);
}

void flush(Device *d) {
    SpiPanel *p = reinterpret_cast<SpiPanel *>(d);
    end_burst(p);
    panel_flush(&p->panel);
}

}  // namespace

extern const DeviceKind spi_panel_kind = {
    "spi_panel", create, nullptr, nullptr, nullptr, nullptr, spi_byte, pin_changed, command, describe, flush,
};

}  // namespace bench
