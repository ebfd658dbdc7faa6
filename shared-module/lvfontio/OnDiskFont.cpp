// LVGL binary fonts. Every number read from the file is checked before use: sections lie
// within the file, the range count fits its section, the bit depth is 1, 2 or 4, the line
// height and advance fit their fields, and every size is computed without overflow. Glyph
// drawing writes only inside the glyph's slot.
#include "shared-module/lvfontio/OnDiskFont.h"

#include <string.h>

#include "py/malloc.h"
#include "py/runtime.h"
#include "py/seam.h"
#include "py/stream.h"
#include "rtos.h"
#include "supervisor/shared/filesystem.h"
#include "extmod/vfs_fat.h"
#include "py/objstr.h"

namespace {

// Loads a font's tables once, then draws glyphs on demand into a cache bitmap divided into slots
// of half_width_px columns. Both constructors reset the fields, open the file and run load(),
// which reads the sections, derives slot width and count from the glyph advances and allocates the
// cache. A glyph request first searches the slots; on a miss it goes from the ranges to the loca
// table, the glyph header and the pixels. use_gc_allocator selects the file interface as well as
// the allocator, so it must keep its value until deinit. The file stays open until then because
// misses read from it.
[[noreturn]] void invalid(void) { ks_raise_ValueError_varg(KS_ERROR_TEXT("Invalid %q"), unsigned(KS_QSTR_file)); }

// Little-endian, at most 4 bytes: 34 12 (hex) with n = 2 gives 0x1234.
uint32_t le(const uint8_t *b, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; i--) v = v << 8 | b[i];
    return v;
}

// Reads exactly `len` bytes at `offset`, or false.
bool read_at(lvfontio_ondiskfont_t *self, uint32_t offset, void *buf, size_t len) {
    if (!self->use_gc_allocator) {
        UINT got = 0;
        // f_read reports success even when the file ends early, so the count has to be compared
        // too.
        return f_lseek(&self->fil, offset) == FR_OK && f_read(&self->fil, buf, UINT(len), &got) == FR_OK && got == len;
    }
    int err = 0;
    ks_stream_seek(self->file, intptr_t(offset), 0, &err);
    if (err != 0) return false;
    return ks_stream_read_exactly(self->file, buf, len, &err) == len && err == 0;
}

bool file_size(lvfontio_ondiskfont_t *self, uint32_t *size) {
    if (!self->use_gc_allocator) {
        *size = uint32_t(f_size(&self->fil));
        return true;
    }
    int err = 0;
    // Moves the file position to the end; read_at() seeks before each read and does not depend on
    // it.
    intptr_t end = ks_stream_seek(self->file, 0, 2, &err);
    *size = uint32_t(end);
    return err == 0 && end >= 0;
}

// Data arrays: the collector need not look inside them.
void *alloc(bool gc, size_t bytes) {
    void *p = gc ? m_malloc_maybe_unscanned(bytes) : k_malloc(bytes);
    // Zeroing makes the reference counts start at 0 and the bitmap start blank. A null result is
    // passed on for the caller to handle.
    if (p != nullptr) memset(p, 0, bytes);
    return p;
}

// The bitmap record holds the pointer to its data, which the collector must see.
void *alloc_record(bool gc, size_t bytes) {
    void *p = gc ? m_malloc_maybe(bytes) : k_malloc(bytes);
    if (p != nullptr) memset(p, 0, bytes);
    return p;
}

// `gc` must be the value the memory was allocated with.
void release(bool gc, void *p) {
    if (p == nullptr) return;
    if (gc) m_free(p);
    else k_free(p);
}

// Bits read most significant first from a file, a byte at a time.
struct BitReader {
    lvfontio_ondiskfont_t *font;
    uint32_t offset;   // the next byte
    uint8_t byte;
    int left;          // bits left in `byte`
    bool ok;
    // Bits run on across byte borders: from the byte 0xA5, read(3) gives 5 (101) and read(5) then
    // gives 5 (00101). Once a read fails `ok` stays false and the file is no longer touched, but
    // bits are still returned, so callers must check `ok` before using them.
    uint32_t read(int bits) {
        uint32_t v = 0;
        while (bits-- > 0) {
            if (left == 0) {
                ok = ok && read_at(font, offset++, &byte, 1);
                left = 8;
            }
            v = v << 1 | ((byte >> --left) & 1);
        }
        return v;
    }
    // Two's complement of the given width: the 4 bits 1101 are 13, and 13 - 16 = -3. A width of 0
    // yields 0 and must not reach the shift by bits - 1.
    int32_t read_signed(int bits) {
        uint32_t v = read(bits);
        return bits > 0 && (v >> (bits - 1)) ? int32_t(v) - int32_t(1u << bits) : int32_t(v);
    }
};

// `x` and `y` place the box's lower left corner relative to the pen position and the baseline,
// with `y` counted upwards.
struct GlyphHeader {
    uint32_t advance;
    int32_t x, y;
    uint32_t w, h;
};

// The order of the reads is the file's layout, and the field widths come from the head section,
// which must be loaded first. The reader is left on the first pixel bit, with no padding in
// between.
GlyphHeader read_glyph_header(const lvfontio_ondiskfont_t *self, BitReader *r) {
    const lvfontio_header_t &h = self->header;
    GlyphHeader g;
    g.advance = r->read(h.glyph_advance_bits);
    g.x = r->read_signed(h.glyph_bbox_xy_bits);
    g.y = r->read_signed(h.glyph_bbox_xy_bits);
    g.w = r->read(h.glyph_bbox_wh_bits);
    g.h = r->read(h.glyph_bbox_wh_bits);
    return g;
}

}  // namespace

// Also cleans up a font that failed halfway through loading, and may be called again: the null
// pointers and file_is_open turn finished steps into no-ops.
void common_hal_lvfontio_ondiskfont_deinit(lvfontio_ondiskfont_t *self) {
    if (self->file_is_open) {
        if (self->use_gc_allocator) ks_stream_close(self->file);
        else (void)f_close(&self->fil);
    }
    self->file_is_open = false;
    release(self->use_gc_allocator, self->cmap_ranges);
    release(self->use_gc_allocator, self->codepoints);
    release(self->use_gc_allocator, self->reference_counts);
    if (self->bitmap != nullptr) {
        // The data goes first, since its address is stored in the record freed next.
        release(self->use_gc_allocator, self->bitmap->data);
        release(self->use_gc_allocator, self->bitmap);
    }
    self->cmap_ranges = nullptr;
    self->codepoints = nullptr;
    self->reference_counts = nullptr;
    self->bitmap = nullptr;
}

static void load(lvfontio_ondiskfont_t *self, uint16_t max_glyphs) {
    lvfontio_ondiskfont_t *file = self;
    uint32_t file_size;
    // The :: is needed because the local variable hides the function of the same name.
    if (!::file_size(self, &file_size)) invalid();
    bool head = false, cmap = false, loca = false, glyf = false;
    uint32_t glyf_end = 0;
    // Sections may come in any order and unknown tags are stepped over; the walk ends once all
    // four are found.
    for (uint32_t start = 0; !(head && cmap && loca && glyf);) {
        uint8_t sh[8];
        // `start` never passes file_size, because each section was checked to end within the file,
        // so the subtraction cannot wrap.
        if (file_size - start < 8 || !read_at(file, start, sh, 8)) break;
        uint32_t size = le(sh, 4);
        // A zero size ends the walk instead of looping on the spot; the check after the loop
        // decides whether enough was found.
        if (size == 0) break;
        // The section must hold its own size and tag and end within the file.
        if (size < 8 || size > file_size - start) invalid();
        uint32_t body = start + 8, body_len = size - 8;
        if (memcmp(sh + 4, "head", 4) == 0) {
            uint8_t b[35];
            if (body_len < 35 || !read_at(file, body, b, 35)) invalid();
            lvfontio_header_t &h = self->header;
            h.font_size = uint16_t(le(b + 6, 2));
            h.ascent = uint16_t(le(b + 8, 2));
            h.default_advance_width = uint16_t(le(b + 22, 2));
            h.index_to_loc_format = b[26];
            h.bits_per_pixel = b[29];
            h.glyph_bbox_xy_bits = b[30];
            h.glyph_bbox_wh_bits = b[31];
            h.glyph_advance_bits = b[32];
            bool bpp_ok = h.bits_per_pixel == 1 || h.bits_per_pixel == 2 || h.bits_per_pixel == 4;
            // The height limit keeps rows within the int16_t pixel coordinates, the advance must
            // fit the uint8_t half_width_px, and 16-bit fields keep the shifts in BitReader valid.
            // An advance of 0 passes here: the census below then works out a width.
            if (!bpp_ok || h.font_size < 1 || h.font_size > 32767 || h.default_advance_width > 255 ||
                h.glyph_bbox_xy_bits > 16 || h.glyph_bbox_wh_bits > 16 || h.glyph_advance_bits > 16) {
                invalid();
            }
            head = true;
        } else if (memcmp(sh + 4, "cmap", 4) == 0) {
            uint8_t b[16];
            if (body_len < 4 || !read_at(file, body, b, 4)) invalid();
            uint32_t count = le(b, 4);
            // Each range record takes 16 bytes after the 4-byte count. Dividing the space left,
            // instead of multiplying the count, avoids overflow.
            if (count > 65535 || count > (body_len - 4) / 16) invalid();
            self->cmap_ranges = static_cast<lvfontio_cmap_range_t *>(
                alloc(self->use_gc_allocator, size_t(count ? count : 1) * sizeof(lvfontio_cmap_range_t)));
            if (self->cmap_ranges == nullptr) ks_raise_msg(&ks_type_MemoryError, KS_ERROR_TEXT("memory allocation failed"));
            for (uint32_t i = 0; i < count; i++) {
                if (!read_at(file, body + 4 + 16 * i, b, 16)) invalid();
                lvfontio_cmap_range_t &r = self->cmap_ranges[i];
                r.data_offset = start + le(b, 4);
                r.range_start = le(b + 4, 4);
                // The file stores a length: start 0x20 with length 95 gives the exclusive end
                // 0x7F.
                r.range_end = r.range_start + le(b + 8, 2);
                r.glyph_offset = uint16_t(le(b + 10, 2));
                r.entries_count = uint16_t(le(b + 12, 2));
                r.format_type = b[14];
            }
            self->cmap_range_count = uint16_t(count);
            cmap = true;
        } else if (memcmp(sh + 4, "loca", 4) == 0) {
            uint8_t b[4];
            if (body_len < 4 || !read_at(file, body, b, 4)) invalid();
            self->max_cid = le(b, 4);
            // Skips the 8-byte section header and the 4-byte count, so the offset points at the
            // first table entry.
            self->loca_table_offset = start + 12;
            loca = true;
        } else if (memcmp(sh + 4, "glyf", 4) == 0) {
            self->glyf_table_offset = start;
            glyf_end = start + size;
            glyf = true;
        }
        start += size;
    }
    if (!(head && cmap && loca && glyf)) invalid();

    // The width census: one or two advances make the slot width and the slot count.
    uint32_t first = self->header.default_advance_width, second = 0, first_count = 0, second_count = 0;
    BitReader r = {self, self->glyf_table_offset + 8, 0, 0, true};
    for (uint32_t i = 1; i < self->max_cid && r.offset < glyf_end; i++) {
        // Every glyph starts on a whole byte, so bits left over from the one before are discarded.
        r.left = 0;
        GlyphHeader g = read_glyph_header(self, &r);
        if (!r.ok) break;
        // 64 bits wide because two 16-bit sides times 4 bits per pixel overflow 32.
        uint64_t skip = uint64_t(g.w) * g.h * self->header.bits_per_pixel;
        // Pixel bits already loaded with the header's last byte are subtracted before rounding up.
        // An 8 x 16 glyph at 1 bit has 128 bits; with 3 of them in the current byte, 125 remain
        // and 16 bytes are skipped.
        r.offset = uint32_t(uint64_t(r.offset) + (skip > uint64_t(r.left) ? (skip - uint64_t(r.left) + 7) / 8 : 0));
        if (g.advance == 0) continue;
        // `first` begins as the file's default advance with a count of 0, so the first glyph of
        // another width replaces it if none has matched yet. A third distinct width ends the
        // census with the counts reached so far.
        if (g.advance == first) first_count++;
        else if (g.advance == second) second_count++;
        else if (first_count == 0) first = g.advance, first_count = 1;
        else if (second_count == 0) second = g.advance, second_count = 1;
        else break;
    }
    uint32_t slots;
    if (self->header.default_advance_width != 0) {
        slots = first_count + second_count;
    } else if (second_count == 0) {
        self->header.default_advance_width = uint16_t(first ? first : 1);
        slots = first_count;
    } else {
        // With two widths a slot is half the larger one, and each wide glyph needs two slots. For
        // 95 glyphs of advance 8 and 200 of advance 16, the slot is 8 wide and 2 * 200 + 95 = 495
        // slots are wanted.
        uint32_t larger = first > second ? first : second;
        uint32_t larger_count = first > second ? first_count : second_count;
        uint32_t smaller_count = first > second ? second_count : first_count;
        self->header.default_advance_width = uint16_t(larger / 2 ? larger / 2 : 1);
        slots = 2 * larger_count + smaller_count;
    }
    if (slots < 1) slots = 1;
    if (self->header.default_advance_width < 1 || self->header.default_advance_width > 255) invalid();
    uint32_t n = slots < max_glyphs ? slots : max_glyphs;
    self->half_width_px = uint8_t(self->header.default_advance_width);
    // The cache bitmap's width must fit its 16-bit fields.
    if (uint64_t(n) * self->half_width_px > 32767) invalid();
    self->max_glyphs = uint16_t(n);

    bool gc = self->use_gc_allocator;
    self->codepoints = static_cast<uint32_t *>(alloc(gc, n * sizeof(uint32_t)));
    self->reference_counts = static_cast<uint16_t *>(alloc(gc, n * sizeof(uint16_t)));
    uint32_t bits_per_value = 1u << self->header.bits_per_pixel;
    uint32_t width = n * self->half_width_px;
    // Rows are padded to whole 32-bit words, and the product is formed in 64 bits so that the
    // limit below tests the true size.
    uint64_t words = uint64_t(self->header.font_size) * ((uint64_t(width) * bits_per_value + 31) / 32);
    if (words * 4 > 0x7FFFFFFF) ks_raise_msg(&ks_type_MemoryError, KS_ERROR_TEXT("memory allocation failed"));
    uint32_t *data = static_cast<uint32_t *>(alloc(gc, size_t(words * 4)));
    self->bitmap = static_cast<displayio_bitmap_t *>(alloc_record(gc, sizeof(displayio_bitmap_t)));
    if (!self->codepoints || !self->reference_counts || !data || !self->bitmap) {
        // `data` is not yet attached to the bitmap record, so deinit could not find it; the other
        // blocks are freed there when the raise reaches load_or_deinit().
        release(gc, data);
        ks_raise_msg(&ks_type_MemoryError, KS_ERROR_TEXT("memory allocation failed"));
    }
    // 0xFFFFFFFF marks a slot that has never been used; it lies above the last Unicode codepoint,
    // 0x10FFFF.
    memset(self->codepoints, 0xFF, n * sizeof(uint32_t));
    self->bitmap->base.type = &displayio_bitmap_type;
    common_hal_displayio_bitmap_construct_from_buffer(self->bitmap, width, self->header.font_size, bits_per_value, data,
                                                      false);
}

// Must run before anything that can raise, so that deinit meets null pointers and not leftover
// values.
static void reset_fields(lvfontio_ondiskfont_t *self, ks_obj_t file_path, bool use_gc_allocator) {
    self->file_path = file_path;
    self->use_gc_allocator = use_gc_allocator;
    self->bitmap = nullptr;
    self->codepoints = nullptr;
    self->reference_counts = nullptr;
    self->cmap_ranges = nullptr;
    self->cmap_range_count = 0;
    self->file_is_open = false;
}

// Loads the open file; any failure closes it and frees what was allocated.
static void load_or_deinit(lvfontio_ondiskfont_t *self, uint16_t max_glyphs) {
    // Set before load(), because deinit closes the file only while this flag is true.
    self->file_is_open = true;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        load(self, max_glyphs);
        nlr_pop();
    } else {
        common_hal_lvfontio_ondiskfont_deinit(self);
        nlr_jump(nlr.ret_val);
    }
}

void common_hal_lvfontio_ondiskfont_construct(lvfontio_ondiskfont_t *self, ks_obj_t file_path, uint16_t max_glyphs,
                                              bool use_gc_allocator) {
    reset_fields(self, file_path, use_gc_allocator);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ks_obj_t args[2] = {file_path, KS_OBJ_NEW_QSTR(KS_QSTR_rb)};
        self->file = ks_call_function_n_kw(KS_OBJ_FROM_PTR(&ks_vfs_open_obj), 2, 0, args);
        nlr_pop();
    } else {
        // Whatever the open raised is replaced by this one error.
        ks_raise_ValueError(KS_ERROR_TEXT("File not found"));
    }
    load_or_deinit(self, max_glyphs);
}

void lvfontio_ondiskfont_construct_from_drive(lvfontio_ondiskfont_t *self, const char *path, uint16_t max_glyphs) {
    reset_fields(self, ks_const_none, false);
    // This route reads through `fil`; the object field only gets a defined value.
    self->file = ks_const_none;
    fs_user_mount_t *vfs = filesystem_quillon();
    if (vfs == nullptr || f_open(&vfs->fatfs, &self->fil, path, FA_READ) != FR_OK) {
        ks_raise_ValueError(KS_ERROR_TEXT("File not found"));
    }
    load_or_deinit(self, max_glyphs);
}

// Returns 0 for a missing glyph. The first range that contains the codepoint decides, even when it
// has no entry for it; later ranges are not tried.
static uint32_t glyph_id(lvfontio_ondiskfont_t *self, uint32_t u) {
    for (uint16_t i = 0; i < self->cmap_range_count; i++) {
        const lvfontio_cmap_range_t &r = self->cmap_ranges[i];
        if (u < r.range_start || u >= r.range_end) continue;
        uint32_t d = u - r.range_start;
        // Consecutive ids need no table: with range_start 0x20 and glyph_offset 1, codepoint 0x41
        // gives 1 + 0x21 = 34.
        if (r.format_type == 2) return r.glyph_offset + d;
        if (r.format_type == 0) {
            uint8_t b;
            // Format 0 stores one byte per codepoint, which is added to the range's first id.
            if (d >= r.entries_count || !read_at(self, r.data_offset + d, &b, 1)) return 0;
            return r.glyph_offset + b;
        }
        if (r.format_type == 3) {
            // Value by value: the list is never read into a buffer sized by the file.
            for (uint32_t k = 0; k < r.entries_count; k++) {
                uint8_t b[2];
                if (!read_at(self, r.data_offset + 2 * k, b, 2)) return 0;
                // Format 3 lists the codepoints present, as distances from range_start; the
                // position in the list gives the id.
                if (le(b, 2) == d) return r.glyph_offset + k;
            }
        }
        return 0;
    }
    return 0;
}

int16_t common_hal_lvfontio_ondiskfont_cache_glyph(lvfontio_ondiskfont_t *self, uint32_t u, bool *is_full_width) {
    uint32_t n = self->max_glyphs;
    *is_full_width = false;
    if (self->codepoints == nullptr) return -1;
    // Starts at the slot where a narrow glyph is placed first, so a hit is usually quick:
    // codepoint 65 with 100 slots starts at slot 65. The search goes all the way round because
    // wide glyphs are placed from slot 0 up.
    for (uint32_t k = 0; k < n; k++) {
        uint32_t s = (u % n + k) % n;
        if (self->codepoints[s] != u) continue;
        // The probe may meet the right half of a wide glyph first; the caller is given the left
        // one.
        if (s > 0 && self->codepoints[s - 1] == u) s--;
        self->reference_counts[s]++;
        uint32_t next = (s + 1) % n;
        if (next != s && self->codepoints[next] == u) {
            // Each half has its own count, so the user of a full-width glyph has to release both
            // slot and slot + 1.
            self->reference_counts[next]++;
            *is_full_width = true;
        }
        return int16_t(s);
    }
    if (!self->file_is_open) return -1;
    uint32_t id = glyph_id(self, u);
    // Id 0 is glyph_id()'s answer for a missing glyph, and the upper bound keeps the lookup within
    // the count the loca table declares.
    if (id == 0 || id >= self->max_cid) return -1;
    uint8_t b[4];
    int entry = self->header.index_to_loc_format == 1 ? 4 : 2;
    if (!read_at(self, self->loca_table_offset + id * uint32_t(entry), b, size_t(entry))) return -1;
    // Offsets in the loca table count from the start of the glyf section, header included.
    BitReader r = {self, self->glyf_table_offset + le(b, entry), 0, 0, true};
    GlyphHeader g = read_glyph_header(self, &r);
    if (!r.ok) return -1;
    // With slots 8 wide, an advance of 8 takes one slot and 16 takes two.
    bool full = g.advance > self->half_width_px;
    int32_t slot = -1;
    if (full) {
        // A wide glyph needs two neighbouring slots that were never used; released ones are not
        // considered for it.
        for (uint32_t s = 0; s + 1 < n && slot < 0; s++) {
            if (self->codepoints[s] == 0xFFFFFFFF && self->codepoints[s + 1] == 0xFFFFFFFF &&
                self->reference_counts[s] == 0 && self->reference_counts[s + 1] == 0) {
                slot = int32_t(s);
            }
        }
    } else {
        // Unused slots come first, so released glyphs stay available for as long as there is room.
        // Only the second pass overwrites one.
        for (uint32_t k = 0; k < n && slot < 0; k++) {
            uint32_t s = (u % n + k) % n;
            if (self->codepoints[s] == 0xFFFFFFFF && self->reference_counts[s] == 0) slot = int32_t(s);
        }
        for (uint32_t k = 0; k < n && slot < 0; k++) {
            uint32_t s = (u % n + k) % n;
            uint32_t before = (s + n - 1) % n, after = (s + 1) % n;
            // Halves are released one at a time, so a slot with count 0 may still belong to a wide
            // glyph in use. The neighbour with the same codepoint and a live count gives that
            // away.
            bool half_of_pair = (self->codepoints[before] == self->codepoints[s] && self->reference_counts[before]) ||
                                (self->codepoints[after] == self->codepoints[s] && self->reference_counts[after]);
            if (self->reference_counts[s] == 0 && !half_of_pair) slot = int32_t(s);
        }
    }
    if (slot < 0) return -1;
    self->codepoints[slot] = u;
    // This first reference belongs to the caller, who gives it back through release_glyph.
    self->reference_counts[slot] = 1;
    if (full && uint32_t(slot) + 1 < n) {
        self->codepoints[slot + 1] = u;
        self->reference_counts[slot + 1] = 1;
    }
    // Drawn inside the slot's columns (two for a full-width glyph) and the line's rows only.
    int32_t left = slot * self->half_width_px, right = left + self->half_width_px * (full ? 2 : 1);
    // Turns the baseline-relative box into a row counted from the top: ascent 12, y = -2 and
    // height 10 give 12 - 8 = 4, so the glyph covers rows 4 to 13.
    int32_t top = int32_t(self->header.ascent) - (g.y + int32_t(g.h));
    for (int32_t y = 0; y < self->header.font_size; y++) {   // a reused slot starts blank
        for (int32_t x = left; x < right; x++) displayio_bitmap_write_pixel(self->bitmap, int16_t(x), int16_t(y), 0);
    }
    for (uint32_t row = 0; row < g.h && r.ok; row++) {
        for (uint32_t col = 0; col < g.w && r.ok; col++) {
            // Read before the bounds test: clipped pixels must consume their bits too, or the rest
            // of the glyph would shift.
            uint32_t v = r.read(self->header.bits_per_pixel);
            int32_t x = left + g.x + int32_t(col), y = top + int32_t(row);
            if (x >= left && x < right && y >= 0 && y < self->header.font_size) {
                displayio_bitmap_write_pixel(self->bitmap, int16_t(x), int16_t(y), v);
            }
        }
    }
    *is_full_width = full;
    // Fits int16_t, since load() keeps slots times slot width within 32767.
    return int16_t(slot);
}

// Only the count drops. Codepoint and pixels stay, so a later request can find the glyph without
// reading the file until the slot is reused. A slot out of range or already at 0 is ignored.
void common_hal_lvfontio_ondiskfont_release_glyph(lvfontio_ondiskfont_t *self, uint32_t slot) {
    if (slot < self->max_glyphs && self->reference_counts[slot] > 0) self->reference_counts[slot]--;
}
