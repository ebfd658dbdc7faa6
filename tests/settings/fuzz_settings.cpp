// Fuzz target of the settings file's scan: arbitrary bytes are the file, looked up for a set
// of keys (prefixes of each other, a table name, a comment's text) into growable buffers and
// fixed buffers of several sizes.
//
// Oracle: every lookup ends with a known result and reads nothing outside the file; the
// scan reads forward only and stops at the end; a fixed buffer is always NUL-terminated and
// never written past its size; and where a value fits, the fixed and the growable buffers
// agree byte for byte, with the same result and quoting. The growable vstr here is a small
// stand-in over malloc, the collected heap's version being the interpreter's business.
#include <assert.h>
#include <stdlib.h>
#include <string.h>

#include "supervisor/shared/settings_scan.h"

// ---- the growable buffer, as the scan uses it ----------------------------------------------------------
void vstr_init_fixed_buf(vstr_t *vstr, size_t alloc, char *buf) {
    vstr->alloc = alloc;
    vstr->len = 0;
    vstr->buf = buf;
    vstr->fixed_buf = true;
}

void vstr_add_byte(vstr_t *vstr, uint8_t b) {
    assert(!vstr->fixed_buf || vstr->len < vstr->alloc);  // the scan never overfills a fixed one
    if (vstr->len == vstr->alloc) {
        vstr->alloc = vstr->alloc * 2 + 8;
        vstr->buf = static_cast<char *>(realloc(vstr->buf, vstr->alloc));
    }
    vstr->buf[vstr->len++] = char(b);
}

namespace {

struct memory_file {
    const uint8_t *data;
    size_t size, pos;
};

uint8_t next_byte(void *ctx) {
    memory_file *f = static_cast<memory_file *>(ctx);
    return f->pos < f->size ? f->data[f->pos++] : 0;
}
bool at_end(void *ctx) {
    memory_file *f = static_cast<memory_file *>(ctx);
    return f->pos >= f->size;
}
void skip_to_end(void *ctx) {
    memory_file *f = static_cast<memory_file *>(ctx);
    f->pos = f->size;
}

const char *const keys[] = {"A", "AB", "QUILLON_WIFI_SSID", "table", "#", "x y", ""};
const size_t sizes[] = {0, 1, 2, 5, 16, 48};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    for (const char *key : keys) {
        memory_file file = {data, size, 0};
        settings_source_t src = {&file, next_byte, at_end, skip_to_end};
        vstr_t grown = {0, 0, nullptr, false};
        bool grown_quoted;
        settings_err_t grown_res = settings_scan(&src, key, &grown, &grown_quoted);
        assert(grown_res <= SETTINGS_ERR_BAD_VALUE && grown_res != SETTINGS_ERR_OPEN && grown_res != SETTINGS_ERR_LENGTH);
        assert(file.pos <= size);
        assert(grown_res != SETTINGS_ERR_NOT_FOUND || file.pos == size);
        for (size_t cap : sizes) {
            char *buf = static_cast<char *>(malloc(cap ? cap : 1));  // exactly the size: ASan sees overruns
            memory_file again = {data, size, 0};
            settings_source_t src2 = {&again, next_byte, at_end, skip_to_end};
            bool quoted;
            settings_err_t res = settings_scan_terminated(&src2, key, buf, cap, &quoted);
            if (cap > 0) {
                assert(memchr(buf, 0, cap) != nullptr);
            }
            if (grown_res != SETTINGS_OK) {
                assert(res == grown_res);
            } else if (grown.len < cap) {
                assert(res == SETTINGS_OK && quoted == grown_quoted);
                assert((grown.len == 0 || memcmp(buf, grown.buf, grown.len) == 0) && buf[grown.len] == 0);
            } else {
                assert(res == SETTINGS_ERR_LENGTH && (cap == 0 || buf[0] == '\0'));
            }
            if (res == SETTINGS_OK && !quoted) {
                int32_t i;
                bool b;
                (void)settings_text_to_int(buf, strlen(buf), &i);
                (void)settings_text_to_bool(buf, strlen(buf), &b);
            }
            free(buf);
        }
        free(grown.buf);
    }
    return 0;
}
