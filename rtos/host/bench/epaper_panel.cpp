// [[epaper_panel]]: an e-paper panel on SPI with a data/command pin and a busy line, as the
// common SSD1680-class controllers take it: 0x44 and 0x45 set the RAM window (x in bytes, y
// in one byte, or two little-endian bytes for taller panels), 0x4E and 0x4F the address
// counter, 0x24 fills the black/white RAM (a set bit is white) and 0x26 the colour RAM (a set
// bit shows the third colour), x first then y. 0x20 runs the refresh: the busy line is high
// for `refresh_ms`, then the picture shows the RAM. Commands that arrive while busy are
// ignored, as the chip does, and counted. 0x12 is the software reset; 0x10 deep sleep.
//
//     [[epaper_panel]]
//     name = "epd"
//     bus = "spi0"          # optional
//     cs = "GP17"
//     dc = "GP20"
//     busy = "GP21"
//     width = 128
//     height = 64
//     refresh_ms = 200      # optional
//     color = 0xFF0000      # optional: the third colour; 0 for a black and white panel
//
// Control: `snapshot epd [FILE]`, `pixel epd X Y`, `state epd`.
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "rtos/host/bench/panel.h"

namespace bench {
namespace {

struct EpaperPanel {
    Panel panel;
    int dc, busy;
    int row_bytes;                 // RAM bytes a row: width / 8, rounded up
    uint8_t *black, *color;        // the two RAM planes, row_bytes * height each
    uint8_t command;
    uint8_t params[4];
    int param_count;
    int x1, x2, y1, y2;            // the window: x in bytes, inclusive
    int x, y;                      // the address counter
    uint8_t *writing;              // the plane of the current RAM write, or null
    unsigned long burst;
    uint32_t third_color;
    long refresh_ms;
    bool busy_now, asleep;
    unsigned long refreshes, ignored;
};

constexpr uint8_t DEEP_SLEEP = 0x10, SW_RESET = 0x12, ACTIVATE = 0x20, WRITE_BLACK = 0x24, WRITE_COLOR = 0x26,
                  RAM_X = 0x44, RAM_Y = 0x45, COUNTER_X = 0x4E, COUNTER_Y = 0x4F;

// The picture from the RAM: the colour plane wins, then black or white.
void show_ram(EpaperPanel *p) {
    for (int y = 0; y < p->panel.height; y++) {
        for (int x = 0; x < p->panel.width; x++) {
            size_t at = size_t(y) * size_t(p->row_bytes) + size_t(x / 8);
            uint8_t bit = uint8_t(0x80 >> (x % 8));
            uint32_t rgb = (p->black[at] & bit) ? 0xFFFFFF : 0x000000;
            if (p->third_color != 0 && (p->color[at] & bit)) rgb = p->third_color;
            p->panel.pixels[size_t(y) * size_t(p->panel.width) + size_t(x)] = rgb;
        }
    }
    p->panel.dirty = true;
}

// The refresh in progress: busy for its time, then the new picture.
void *refresh_thread(void *arg) {
    EpaperPanel *p = static_cast<EpaperPanel *>(arg);
    struct timespec t = {p->refresh_ms / 1000, (p->refresh_ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
    BenchLock lock;
    show_ram(p);
    p->busy_now = false;
    pin_drive(p->busy, DRIVE_LOW, p);
    panel_log(&p->panel, "refreshed %lu", p->refreshes);
    return nullptr;
}

void end_burst(EpaperPanel *p) {
    if (p->writing != nullptr && p->burst > 0) {
        panel_log(&p->panel, "%s %d %d %lu", p->writing == p->black ? "black" : "color", p->x1 * 8, p->y1, p->burst);
    }
    p->burst = 0;
}

void reset_window(EpaperPanel *p) {
    p->x1 = p->x = 0;
    p->y1 = p->y = 0;
    p->x2 = p->row_bytes - 1;
    p->y2 = p->panel.height - 1;
}

void command_byte(EpaperPanel *p, uint8_t c) {
    end_burst(p);
    p->writing = nullptr;
    p->command = c;
    p->param_count = 0;
    switch (c) {
        case SW_RESET: reset_window(p); p->asleep = false; break;
        case DEEP_SLEEP: p->asleep = true; break;
        case WRITE_BLACK: p->writing = p->black; break;
        case WRITE_COLOR: p->writing = p->color; break;
        case ACTIVATE: {
            p->refreshes++;
            p->busy_now = true;
            pin_drive(p->busy, DRIVE_HIGH, p);
            panel_log(&p->panel, "refresh %lu", p->refreshes);
            pthread_t thread;
            pthread_create(&thread, nullptr, refresh_thread, p);
            pthread_detach(thread);
            break;
        }
        default: break;
    }
    if (c != WRITE_BLACK && c != WRITE_COLOR) panel_log(&p->panel, "cmd %02x", c);
}

void ram_byte(EpaperPanel *p, uint8_t b) {
    if (p->x >= 0 && p->x < p->row_bytes && p->y >= 0 && p->y < p->panel.height) {
        p->writing[size_t(p->y) * size_t(p->row_bytes) + size_t(p->x)] = b;
    }
    p->burst++;
    p->panel.data_bytes++;
    if (++p->x > p->x2) {
        p->x = p->x1;
        if (++p->y > p->y2) p->y = p->y1;
    }
}

// Window and counter parameters: one byte each, or two little-endian bytes for y.
void param_byte(EpaperPanel *p, uint8_t b) {
    if (p->param_count < 4) p->params[p->param_count] = b;
    int n = ++p->param_count;
    const uint8_t *v = p->params;
    switch (p->command) {
        case RAM_X:
            if (n == 2) {
                p->x1 = p->x = v[0];
                p->x2 = v[1];
            }
            break;
        case RAM_Y:
            if (n == 2) {
                p->y1 = p->y = v[0];
                p->y2 = v[1];
            } else if (n == 4) {
                p->y1 = p->y = v[0] | v[1] << 8;
                p->y2 = v[2] | v[3] << 8;
            }
            break;
        case COUNTER_X:
            if (n == 1) p->x = v[0];
            break;
        case COUNTER_Y:
            if (n == 1) p->y = v[0];
            else if (n == 2) p->y = v[0] | v[1] << 8;
            break;
        default: break;
    }
}

uint8_t spi_byte(Device *d, uint8_t mosi) {
    EpaperPanel *p = reinterpret_cast<EpaperPanel *>(d);
    if (p->busy_now) {
        p->ignored++;
        panel_log(&p->panel, "ignored %02x while busy", mosi);
        return 0xFF;
    }
    if (!pin_level(p->dc)) command_byte(p, mosi);
    else if (p->writing != nullptr && !p->asleep) ram_byte(p, mosi);
    else param_byte(p, mosi);
    return 0xFF;
}

void pin_changed(Device *d, int, bool level) {
    if (level) end_burst(reinterpret_cast<EpaperPanel *>(d));
}

Device *create(const Section &s) {
    EpaperPanel *p = static_cast<EpaperPanel *>(calloc(1, sizeof(EpaperPanel)));
    snprintf(p->panel.base.name, sizeof(p->panel.base.name), "%s", get_string(s, "name", "epd", true));
    const char *bus = get_string(s, "bus", "spi0", false);
    int cs = get_pin(s, "cs", true);
    p->dc = get_pin(s, "dc", true);
    p->busy = get_pin(s, "busy", true);
    int64_t w = get_int(s, "width", 128, false), h = get_int(s, "height", 64, false);
    if (w < 1 || w > 2048 || h < 1 || h > 2048) fail(s, "width and height must be 1 to 2048");
    p->refresh_ms = long(get_int(s, "refresh_ms", 200, false));
    if (p->refresh_ms < 0 || p->refresh_ms > 60000) fail(s, "refresh_ms must be 0 to 60000");
    int64_t color = get_int(s, "color", 0xFF0000, false);
    if (color < 0 || color > 0xFFFFFF) fail(s, "color must be 0 to 0xFFFFFF");
    p->third_color = uint32_t(color);
    panel_init(&p->panel, int(w), int(h));
    p->row_bytes = int((w + 7) / 8);
    p->black = static_cast<uint8_t *>(malloc(size_t(p->row_bytes) * size_t(h)));
    p->color = static_cast<uint8_t *>(calloc(size_t(p->row_bytes) * size_t(h), 1));
    memset(p->black, 0xFF, size_t(p->row_bytes) * size_t(h));
    show_ram(p);
    reset_window(p);
    if (p->busy != NO_PIN) pin_drive(p->busy, DRIVE_LOW, p);
    spi_attach(bus, cs, &p->panel.base, s);
    return &p->panel.base;
}

bool command(Device *d, int argc, char **argv, Reply &reply) {
    return panel_command(reinterpret_cast<Panel *>(d), argc, argv, reply);
}

void describe(Device *d, Reply &reply) {
    EpaperPanel *p = reinterpret_cast<EpaperPanel *>(d);
    reply.printf("%dx%d %s refreshes %lu ignored %lu pixel bytes %lu", p->panel.width, p->panel.height,
                 p->busy_now ? "busy" : p->asleep ? "asleep" : "idle", p->refreshes, p->ignored, p->panel.data_bytes);
}

void flush(Device *d) {
    EpaperPanel *p = reinterpret_cast<EpaperPanel *>(d);
    end_burst(p);
    panel_flush(&p->panel);
}

}  // namespace

extern const DeviceKind epaper_panel_kind = {
    "epaper_panel", create, nullptr, nullptr, nullptr, nullptr, spi_byte, pin_changed, command, describe, flush,
};

}  // namespace bench
