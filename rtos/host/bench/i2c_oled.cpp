// [[i2c_oled]]: a 128x64 monochrome OLED controller on I2C (SSD1306 style). Each write opens
// with a control byte: 0x80 (one command byte, then another control byte), 0x00 (commands to
// the end), 0x40 (data to the end) or 0xC0 (one data byte). Data bytes are eight vertical
// pixels of one column of a page, least significant bit on top. Page addressing (the reset
// state: 0xB0-0xB7 page, 0x00-0x0F and 0x10-0x1F column), horizontal and vertical addressing
// (0x20 mode, 0x21 column range, 0x22 page range), segment remap (0xA0/0xA1), COM scan
// direction (0xC0/0xC8), inverse (0xA6/0xA7) and display on/off (0xAF/0xAE).
//
//     [[i2c_oled]]
//     name = "oled"
//     bus = "i2c0"        # optional
//     address = 0x3C
//     width = 128
//     height = 64
//
// Control: `snapshot oled [FILE]`, `pixel oled X Y`, `state oled`.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "rtos/host/bench/panel.h"

namespace bench {
namespace {

struct Oled {
    Panel panel;
    uint8_t address;
    uint8_t *gddram;            // pages * width bytes
    int pages;
    bool first;                 // the next byte is a control byte
    bool continuation;          // Co was set: one byte, then a control byte again
    bool data;                  // D/C# of the current byte stream
    uint8_t command;            // the command collecting parameters
    int need, have;
    uint8_t params[6];
    int mode;                   // 0 horizontal, 1 vertical, 2 page
    int col, page, col_lo, col_hi, page_lo, page_hi;
    bool remap, scan_reversed, inverse, on;
    unsigned long burst;
};

// Parameter bytes of the commands that take any.
int params_of(uint8_t c) {
    switch (c) {
        case 0x81: case 0x20: case 0xA8: case 0xD3: case 0xD5: case 0xD9: case 0xDA: case 0xDB: case 0x8D: return 1;
        case 0x21: case 0x22: case 0xA3: return 2;
        case 0x29: case 0x2A: return 5;
        case 0x26: case 0x27: return 6;
        default: return 0;
    }
}

// The picture from display memory, as the glass shows it. The glass is mounted as on the
// common modules, turned half a turn: segment remap (0xA1) and reversed COM scan (0xC8), which
// every driver for them sends, give an upright picture.
void render(Oled *o) {
    int w = o->panel.width, h = o->panel.height;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            int col = o->remap ? x : w - 1 - x;
            int row = o->scan_reversed ? y : h - 1 - y;
            bool lit = (o->gddram[(row / 8) * w + col] >> (row % 8)) & 1;
            if (o->inverse) lit = !lit;
            if (!o->on) lit = false;
            o->panel.pixels[y * w + x] = lit ? 0xFFFFFF : 0x000000;
        }
    }
    o->panel.dirty = true;
}

void end_burst(Oled *o) {
    if (o->burst > 0) panel_log(&o->panel, "data %d %d %lu", o->col_lo, o->page_lo, o->burst);
    o->burst = 0;
}

void run_command(Oled *o) {
    uint8_t c = o->command;
    const uint8_t *p = o->params;
    if (c == 0x20) o->mode = p[0] & 3;
    else if (c == 0x21) {
        o->col_lo = p[0] % o->panel.width;
        o->col_hi = p[1] % o->panel.width;
        o->col = o->col_lo;
        panel_log(&o->panel, "columns %d %d", o->col_lo, o->col_hi);
    } else if (c == 0x22) {
        o->page_lo = p[0] % o->pages;
        o->page_hi = p[1] % o->pages;
        o->page = o->page_lo;
        panel_log(&o->panel, "pages %d %d", o->page_lo, o->page_hi);
    } else if (c >= 0xB0 && c <= 0xB7) o->page = (c - 0xB0) % o->pages;
    else if (c <= 0x0F) o->col = (o->col & 0xF0) | c;
    else if (c >= 0x10 && c <= 0x1F) o->col = (o->col & 0x0F) | (c - 0x10) << 4;
    else if (c == 0xA0 || c == 0xA1) o->remap = c == 0xA1;
    else if (c == 0xC0 || c == 0xC8) o->scan_reversed = c == 0xC8;
    else if (c == 0xA6 || c == 0xA7) o->inverse = c == 0xA7;
    else if (c == 0xAE || c == 0xAF) o->on = c == 0xAF;
    render(o);
}

void command_byte(Oled *o, uint8_t b) {
    if (o->need > o->have) {
        o->params[o->have++] = b;
        if (o->have == o->need) run_command(o);
        return;
    }
    end_burst(o);
    o->command = b;
    o->need = params_of(b);
    o->have = 0;
    if (o->need == 0) run_command(o);
}

void data_byte(Oled *o, uint8_t b) {
    int w = o->panel.width;
    if (o->col < w && o->page < o->pages) o->gddram[o->page * w + o->col] = b;
    o->burst++;
    o->panel.data_bytes++;
    if (o->mode == 1) {   // vertical: down the pages, then the next column
        if (++o->page > o->page_hi) {
            o->page = o->page_lo;
            if (++o->col > o->col_hi) o->col = o->col_lo;
        }
    } else if (o->mode == 0) {
        if (++o->col > o->col_hi) {
            o->col = o->col_lo;
            if (++o->page > o->page_hi) o->page = o->page_lo;
        }
    } else if (++o->col >= w) {
        o->col = 0;
    }
}

bool i2c_start(Device *d, uint8_t address, bool) {
    Oled *o = reinterpret_cast<Oled *>(d);
    if (address != o->address) return false;
    o->first = true;
    return true;
}

bool i2c_write(Device *d, uint8_t b) {
    Oled *o = reinterpret_cast<Oled *>(d);
    if (o->first) {
        o->continuation = (b & 0x80) != 0;
        o->data = (b & 0x40) != 0;
        o->first = false;
        return true;
    }
    if (o->data) data_byte(o, b);
    else command_byte(o, b);
    if (o->continuation) o->first = true;
    return true;
}

uint8_t i2c_read(Device *) { return 0x43; }   // status: display on, no busy flag

void i2c_stop(Device *d) {
    Oled *o = reinterpret_cast<Oled *>(d);
    if (o->burst > 0) {
        render(o);
        end_burst(o);
    }
}

Device *create(const Section &s) {
    Oled *o = static_cast<Oled *>(calloc(1, sizeof(Oled)));
    snprintf(o->panel.base.name, sizeof(o->panel.base.name), "%s", get_string(s, "name", "oled", true));
    const char *bus = get_string(s, "bus", "i2c0", false);
    int64_t address = get_int(s, "address", 0x3C, false);
    int64_t w = get_int(s, "width", 128, false), h = get_int(s, "height", 64, false);
    if (address < 0 || address > 127) fail(s, "address must be 0 to 127");
    if (w < 1 || w > 256 || h < 8 || h > 128 || h % 8 != 0) fail(s, "width must be 1 to 256, height 8 to 128 in pages of 8");
    o->address = uint8_t(address);
    o->pages = int(h / 8);
    o->gddram = static_cast<uint8_t *>(calloc(size_t(o->pages) * size_t(w), 1));
    o->mode = 2;
    o->col_hi = int(w - 1);
    o->page_hi = o->pages - 1;
    panel_init(&o->panel, int(w), int(h));
    i2c_attach(bus, o->address, &o->panel.base, s);
    return &o->panel.base;
}

bool command(Device *d, int argc, char **argv, Reply &reply) {
    return panel_command(reinterpret_cast<Panel *>(d), argc, argv, reply);
}

void describe(Device *d, Reply &reply) {
    Oled *o = reinterpret_cast<Oled *>(d);
    reply.printf("%dx%d %s%s mode %d pixel bytes %lu", o->panel.width, o->panel.height, o->on ? "on" : "off",
                 o->inverse ? " inverse" : "", o->mode, o->panel.data_bytes);
}

void flush(Device *d) { panel_flush(reinterpret_cast<Panel *>(d)); }

}  // namespace

extern const DeviceKind i2c_oled_kind = {
    "i2c_oled", create, i2c_start, i2c_write, i2c_read, i2c_stop, nullptr, nullptr, command, describe, flush,
};

}  // namespace bench
