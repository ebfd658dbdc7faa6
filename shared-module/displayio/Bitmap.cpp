// Bitmap storage, pixel access and dirty tracking. A deinitialised bitmap reads as 0 and
// ignores writes, so a layer still showing it draws nothing rather than faulting.
#include "shared-module/displayio/Bitmap.h"

#include <string.h>

#include "py/gc.h"
#include "py/malloc.h"
#include "py/runtime.h"

// Stores pixels in rows of whole 32-bit words and remembers one rectangle of what has changed.
// Construction allocates the storage or adopts a caller's buffer; from then on reads and writes
// find a pixel through the stride and, below 8 bits, a shift and mask. Marking a change is kept
// apart from writing: set_pixel and fill mark first, while direct users of write_pixel must do so
// themselves. A refresh collects the rectangle as a list node and clears it when finished.
void common_hal_displayio_bitmap_construct(displayio_bitmap_t *self, uint32_t width, uint32_t height,
                                           uint32_t bits_per_value) {
    common_hal_displayio_bitmap_construct_from_buffer(self, width, height, bits_per_value, nullptr, false);
}

// Without data the bitmap allocates and owns zeroed storage. With data it uses the caller's buffer
// in place, which must hold stride * height words, outlive the bitmap and is not freed by it.
void common_hal_displayio_bitmap_construct_from_buffer(displayio_bitmap_t *self, uint32_t width, uint32_t height,
                                                       uint32_t bits_per_value, uint32_t *data, bool read_only) {
    if (bits_per_value > 8 && bits_per_value != 16 && bits_per_value != 32) {
        ks_raise_NotImplementedError(KS_ERROR_TEXT("Invalid bits per value"));
    }
    self->width = uint16_t(width);
    self->height = uint16_t(height);
    // Words per row, rounded up: 10 pixels of 4 bits are 40 bits and take 2 words.
    self->stride = uint16_t((width * bits_per_value + 31) / 32);
    self->bits_per_value = uint8_t(bits_per_value);
    self->x_shift = 0;
    self->x_mask = 0;
    // Depths under 8 find the byte with x_shift and the place inside it with x_mask. At 2 bits
    // there are 4 pixels a byte, so the shift is 2 and the mask 3.
    if (bits_per_value < 8) {
        uint32_t per_byte = 8 / bits_per_value;
        while ((1u << self->x_shift) < per_byte) self->x_shift++;
        self->x_mask = per_byte - 1;
    }
    self->bitmask = uint16_t((1u << bits_per_value) - 1);
    self->read_only = read_only;
    self->data_alloc = data == nullptr;
    if (data == nullptr) {
        // Widths and heights are at most 32767 and strides at most 32767 words: no overflow in 64 bits.
        uint64_t bytes = uint64_t(self->stride) * height * 4;
        // An empty bitmap still gets a word, because null data marks a deinitialised one.
        if (bytes == 0) bytes = 4;
        if (bytes > 0x7FFFFFFF) ks_raise_msg(&ks_type_MemoryError, KS_ERROR_TEXT("memory allocation failed"));
        data = static_cast<uint32_t *>(m_malloc_helper(size_t(bytes), M_MALLOC_RAISE_ERROR));
        memset(data, 0, size_t(bytes));
    }
    self->data = data;
    self->dirty_area = {0, 0, int16_t(width), int16_t(height), nullptr};
}

static bool inside(const displayio_bitmap_t *self, int16_t x, int16_t y) {
    return x >= 0 && y >= 0 && x < self->width && y < self->height;
}

uint32_t common_hal_displayio_bitmap_get_pixel(const displayio_bitmap_t *self, int16_t x, int16_t y) {
    if (self->data == nullptr || !inside(self, x, y)) return 0;
    const uint32_t *row = self->data + uint32_t(y) * self->stride;
    uint8_t bpv = self->bits_per_value;
    if (bpv >= 8) {
        if (bpv == 8) return reinterpret_cast<const uint8_t *>(row)[x];
        if (bpv == 16) return reinterpret_cast<const uint16_t *>(row)[x];
        return row[x];
    }
    uint8_t byte = reinterpret_cast<const uint8_t *>(row)[x >> self->x_shift];
    // The leftmost pixel sits in the highest bits. At 2 bits, x = 5 is in byte 1 at place 1, so
    // the shift is 2 * (3 - 1) = 4.
    uint32_t shift = bpv * (self->x_mask - (uint32_t(x) & self->x_mask));
    return (byte >> shift) & self->bitmask;
}

// Does not look at read_only and leaves the dirty area alone; both are up to the caller.
void displayio_bitmap_write_pixel(displayio_bitmap_t *self, int16_t x, int16_t y, uint32_t value) {
    if (self->data == nullptr || !inside(self, x, y)) return;
    uint32_t *row = self->data + uint32_t(y) * self->stride;
    uint8_t bpv = self->bits_per_value;
    if (bpv >= 8) {
        if (bpv == 8) reinterpret_cast<uint8_t *>(row)[x] = uint8_t(value);
        else if (bpv == 16) reinterpret_cast<uint16_t *>(row)[x] = uint16_t(value);
        else row[x] = value;
        return;
    }
    uint8_t *byte = reinterpret_cast<uint8_t *>(row) + (x >> self->x_shift);
    uint32_t shift = bpv * (self->x_mask - (uint32_t(x) & self->x_mask));
    *byte = uint8_t((*byte & ~(self->bitmask << shift)) | ((value & self->bitmask) << shift));
}

static void check_writable(const displayio_bitmap_t *self) {
    if (self->read_only) ks_raise_RuntimeError(KS_ERROR_TEXT("Read-only"));
}

// Grows the one dirty rectangle to cover the new area too, so two far corners make everything
// between them dirty. Raises on a read-only bitmap.
void displayio_bitmap_set_dirty_area(displayio_bitmap_t *self, const displayio_area_t *area) {
    check_writable(self);
    // Work on a copy: putting the corners in order changes the area, and the caller's is const.
    displayio_area_t a = *area;
    displayio_area_canon(&a);
    displayio_area_t u;
    displayio_area_union(&self->dirty_area, &a, &u);
    displayio_area_t whole = {0, 0, int16_t(self->width), int16_t(self->height), nullptr};
    // Cut to the bitmap; if nothing is left inside, the dirty area becomes empty.
    if (!displayio_area_compute_overlap(&whole, &u, &self->dirty_area)) {
        self->dirty_area = {0, 0, 0, 0, nullptr};
    }
}

void common_hal_displayio_bitmap_set_pixel(displayio_bitmap_t *self, int16_t x, int16_t y, uint32_t value) {
    displayio_area_t a = {x, y, int16_t(x + 1), int16_t(y + 1), nullptr};
    // Comes before the write, so a read-only bitmap raises with its data untouched.
    displayio_bitmap_set_dirty_area(self, &a);
    displayio_bitmap_write_pixel(self, x, y, value);
}

void common_hal_displayio_bitmap_fill(displayio_bitmap_t *self, uint32_t value) {
    displayio_area_t a = {0, 0, int16_t(self->width), int16_t(self->height), nullptr};
    displayio_bitmap_set_dirty_area(self, &a);
    if (self->data == nullptr) return;
    uint32_t word = 0;
    // Repeat the value across a word so the fill can go word by word: at 8 bits, 0x12 becomes
    // 0x12121212. The padding at row ends is filled too, which reads never see.
    for (uint32_t i = 0; i < 32 / self->bits_per_value; i++) {
        word = (word << self->bits_per_value) | (value & self->bitmask);
    }
    if (self->bits_per_value == 32) word = value;
    for (uint32_t i = 0; i < uint32_t(self->stride) * self->height; i++) {
        self->data[i] = word;
    }
}

void common_hal_displayio_bitmap_deinit(displayio_bitmap_t *self) {
    // An adopted buffer is left to its owner. Clearing the pointer afterwards makes a second call
    // harmless.
    if (self->data_alloc && self->data != nullptr) m_free(self->data);
    self->data = nullptr;
}

// Puts the bitmap's own dirty_area at the head of the list, without a copy, so the node is valid
// only as long as the bitmap. With nothing to redraw the list comes back unchanged.
displayio_area_t *displayio_bitmap_get_refresh_areas(displayio_bitmap_t *self, displayio_area_t *tail) {
    if (self->read_only || displayio_area_empty(&self->dirty_area)) return tail;
    self->dirty_area.next = tail;
    return &self->dirty_area;
}

void displayio_bitmap_finish_refresh(displayio_bitmap_t *self) {
    if (self->read_only) return;
    self->dirty_area = {0, 0, 0, 0, nullptr};
}
