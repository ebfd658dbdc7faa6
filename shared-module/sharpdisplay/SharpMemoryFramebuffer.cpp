// SharpMemoryFramebuffer: the frame buffer in the port's allocator (it outlives program
// runs), and the swap that sends the changed rows. The panel needs its VCOM bit (0x40 of the
// command byte) to alternate, so every transfer toggles it.
#include "shared-module/sharpdisplay/SharpMemoryFramebuffer.h"

#include <string.h>

#include "py/gc.h"
#include "py/runtime.h"
#include "py/seam.h"
#include "shared-module/displayio/__init__.h"

// Keeps a whole panel image in wire format and sends it over SPI row by row. Construction builds
// the buffer, with the row addresses already in place, and a mask of rows still owed to the panel.
// Each swap merges the caller's dirty rows into that mask, then sends and clears them if the bus
// can be locked. When a program's heap is about to go, reset copies the bus object into the
// display, and deinit releases everything and zeroes the object. The protocol table at the end
// gives the display layer access to these steps.
constexpr uint8_t WRITE_COMMAND = 0x80, JDI_WRITE_COMMAND = 0x90, VCOM = 0x40;

// Colour rows take 4 bits per pixel and monochrome rows 1 bit, rounded up to whole bytes; the 2
// extra bytes are the line address and the trailing zero. A 400-pixel monochrome row takes 50 + 2
// = 52 bytes, a 176-pixel JDI row 88 + 2 = 90.
uint32_t sharpdisplay_row_stride(uint16_t width, bool jdi_display) {
    return (jdi_display ? (width + 1u) / 2u : (width + 7u) / 8u) + 2u;
}

// Swaps nibbles, then bit pairs, then single bits: 0x01 becomes 0x10, 0x40 and finally 0x80.
static uint8_t reversed_bits(uint8_t b) {
    b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

static uint32_t mask_bytes(const sharpdisplay_framebuffer_obj_t *self) { return (self->height + 7u) / 8u; }

void common_hal_sharpdisplay_framebuffer_construct(sharpdisplay_framebuffer_obj_t *self, busio_spi_obj_t *spi,
                                                   const mcu_pin_obj_t *chip_select, uint32_t baudrate,
                                                   uint16_t width, uint16_t height, bool jdi_display) {
    self->width = width;
    self->height = height;
    self->baudrate = baudrate;
    self->jdi_display = jdi_display;
    uint32_t stride = sharpdisplay_row_stride(width, jdi_display);
    uint32_t len = stride * height + 2;
    // One allocation holds the image and, right behind it, the pending mask, so freeing the buffer
    // frees both. The mask is left out of bufinfo.len, which keeps it out of the image that users
    // of the buffer see. For 240 rows it adds 30 bytes.
    uint8_t *buf = static_cast<uint8_t *>(port_malloc(len + mask_bytes(self), false));
    if (buf == nullptr) ks_raise_msg(&ks_type_MemoryError, nullptr);
    memset(buf, 0, len + mask_bytes(self));
    buf[0] = jdi_display ? JDI_WRITE_COMMAND : WRITE_COMMAND;
    for (uint32_t y = 0; y < height; y++) {
        uint8_t address = uint8_t(y + 1);
        // Addresses count from 1 and are written only here. Whoever draws into the buffer must
        // leave each row's first and last byte alone, or the row goes out with a wrong address or
        // ending.
        buf[1 + y * stride] = jdi_display ? address : reversed_bits(address);
    }
    self->bufinfo.buf = buf;
    self->bufinfo.len = len;
    self->bufinfo.typecode = 'B';
    self->pending_rows = buf + len;
    self->bus = spi;
    common_hal_busio_spi_never_reset(spi);
    // The panel is selected while its chip select is high: idle low keeps it deaf to other
    // devices on the bus.
    self->chip_select.base.type = &digitalio_digitalinout_type;
    common_hal_digitalio_digitalinout_construct(&self->chip_select, chip_select);
    common_hal_digitalio_digitalinout_switch_to_output(&self->chip_select, false, DRIVE_MODE_PUSH_PULL);
    common_hal_never_reset_pin(chip_select);
    // The panel's content is unknown at this point, so the first successful swap sends every row
    // whatever the mask says.
    self->full_refresh = true;
}

// Rows map to bits from the lowest upwards: row 10 is bit 2 of byte 1.
static bool row_marked(const uint8_t *mask, uint32_t y) { return (mask[y / 8] >> (y % 8)) & 1; }

void common_hal_sharpdisplay_framebuffer_swapbuffers(sharpdisplay_framebuffer_obj_t *self, const uint8_t *dirty) {
    // A busy bus keeps the work: the rows wait in the pending mask for the next swap.
    bool any = self->full_refresh;
    // Merging comes before the lock attempt, so a failed lock loses no rows. The caller's mask
    // must have as many bytes as the pending one.
    for (uint32_t i = 0; i < mask_bytes(self); i++) {
        self->pending_rows[i] |= dirty[i];
        any = any || self->pending_rows[i] != 0;
    }
    if (!any || !common_hal_busio_spi_try_lock(self->bus)) return;
    common_hal_busio_spi_configure(self->bus, self->baudrate, 0, 0, 8);
    // Chip select stays high from the command byte to the trailer, which makes all the writes
    // below one transfer for the panel.
    common_hal_digitalio_digitalinout_set_value(&self->chip_select, true);
    uint8_t *buf = static_cast<uint8_t *>(self->bufinfo.buf);
    // The toggled bit stays in the buffer, so the command byte itself remembers the last polarity:
    // 0x80, 0xC0, 0x80 and so on.
    buf[0] ^= VCOM;
    common_hal_busio_spi_write(self->bus, buf, 1);
    uint32_t stride = sharpdisplay_row_stride(self->width, self->jdi_display);
    for (uint32_t y = 0; y < self->height; y++) {
        if (self->full_refresh || row_marked(self->pending_rows, y)) {
            common_hal_busio_spi_write(self->bus, buf + 1 + y * stride, stride);
        }
    }
    static const uint8_t trailer[2] = {0, 0};
    common_hal_busio_spi_write(self->bus, trailer, self->jdi_display ? 2 : 1);
    common_hal_digitalio_digitalinout_set_value(&self->chip_select, false);
    common_hal_busio_spi_unlock(self->bus);
    // Rows are forgotten only after they have been sent; the early return above leaves both the
    // mask and full_refresh as they were.
    memset(self->pending_rows, 0, mask_bytes(self));
    self->full_refresh = false;
}

// Must run while the program's heap is still intact, since it copies the bus object out of it. A
// bus outside that heap keeps its pointer, and a second call does nothing because the bus is then
// already the inline one.
void common_hal_sharpdisplay_framebuffer_reset(sharpdisplay_framebuffer_obj_t *self) {
    if (self->bus != &self->inline_bus && gc_ptr_on_heap(self->bus)) {
        memcpy(&self->inline_bus, self->bus, sizeof(self->inline_bus));
        self->bus = &self->inline_bus;
    }
}

void common_hal_sharpdisplay_framebuffer_deinit(sharpdisplay_framebuffer_obj_t *self) {
    if (self->base.type != &sharpdisplay_framebuffer_type) return;
    // Only a bus that was moved into this object is shut down here; any other bus is merely let
    // go.
    if (self->bus == &self->inline_bus) common_hal_busio_spi_deinit(self->bus);
    if (self->chip_select.base.type != nullptr && self->chip_select.pin != nullptr) {
        common_hal_reset_pin(self->chip_select.pin);
        common_hal_digitalio_digitalinout_deinit(&self->chip_select);
    }
    if (self->bufinfo.buf != nullptr) port_free(self->bufinfo.buf);
    // Zeroing also clears the type, so a repeated deinit returns at its first check and the
    // protocol functions guarded by live() see no display.
    memset(self, 0, sizeof(*self));
}

// Until reset has copied it, the bus may live on the collected heap, and this mark keeps it from
// being collected.
void sharpdisplay_framebuffer_collect_ptrs(sharpdisplay_framebuffer_obj_t *self) { gc_collect_ptr(self->bus); }

// ---- the frame-buffer protocol ----------------------------------------------------------

static sharpdisplay_framebuffer_obj_t *sharp(ks_obj_t o) { return KS_OBJ_TO_PTR<sharpdisplay_framebuffer_obj_t>(o); }

// After deinit the slot may hold another bus: the display then finds no buffer.
static bool live(ks_obj_t o) { return sharp(o)->base.type == &sharpdisplay_framebuffer_type; }

static void get_bufinfo(ks_obj_t o, ks_buffer_info_t *bufinfo) {
    if (live(o)) *bufinfo = sharp(o)->bufinfo;
    else *bufinfo = {nullptr, 0, 0};
}

static void swapbuffers(ks_obj_t o, const uint8_t *dirty) {
    if (live(o)) common_hal_sharpdisplay_framebuffer_swapbuffers(sharp(o), dirty);
}
static void deinit(ks_obj_t o) { common_hal_sharpdisplay_framebuffer_deinit(sharp(o)); }
static int get_width(ks_obj_t o) { return sharp(o)->width; }
static int get_height(ks_obj_t o) { return sharp(o)->height; }
static int get_color_depth(ks_obj_t o) { return sharp(o)->jdi_display ? 4 : 1; }
static bool get_grayscale(ks_obj_t o) { return !sharp(o)->jdi_display; }
// Skips the command byte and the first row's address, so the pixels of row y start at 2 + y *
// stride.
static int get_first_pixel_offset(ks_obj_t) { return 2; }
static bool yes(ks_obj_t) { return true; }
static int get_row_stride(ks_obj_t o) { return int(sharpdisplay_row_stride(sharp(o)->width, sharp(o)->jdi_display)); }
static int one_byte_per_cell(ks_obj_t) { return 1; }

// The entries are positional and must keep the order of the fields in framebuffer_p_t.
const framebuffer_p_t sharpdisplay_framebuffer_proto = {
    KS_QSTR_protocol_framebuffer, get_bufinfo, swapbuffers, deinit, get_width, get_height, one_byte_per_cell,
    get_color_depth, get_first_pixel_offset, get_grayscale, nullptr, yes, yes, nullptr, get_row_stride, nullptr,
    nullptr,
};
