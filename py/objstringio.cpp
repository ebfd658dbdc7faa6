// io.StringIO and io.BytesIO: streams over a growable byte buffer in the heap, with the
// three stream functions and the generic stream methods.
//
// A stream made from a str or bytes borrows that object's bytes (a fixed vstr over them,
// `ref_obj` set) until its first write copies them, so the borrowed object is never
// changed. The position may lie beyond the end; a write there fills the gap with zeros.
// Sizes are checked before anything grows: a write whose end passes 2^32 - 1 fails with
// EFBIG, and growth that the heap refuses is a MemoryError with nothing changed.
#include <string.h>

#include "py/malloc.h"
#include "py/objstr.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/vstr.h"

struct ks_obj_stringio_t {
    ks_obj_base_t base;
    vstr_t *vstr;      // the contents; null once closed
    size_t pos;        // may lie beyond the end
    ks_obj_t ref_obj;  // the str or bytes whose bytes vstr borrows, or null
};

extern const ks_obj_type_t ks_type_stringio;
extern const ks_obj_type_t ks_type_bytesio;

static ks_obj_stringio_t *as_stringio(ks_obj_t o) { return KS_OBJ_TO_PTR<ks_obj_stringio_t>(o); }

static void check_open(const ks_obj_stringio_t *self) {
    if (self->vstr == nullptr) {
        ks_raise_ValueError(KS_ERROR_TEXT("I/O operation on closed file"));
    }
}

// ---- the stream functions -----------------------------------------------------------------------

static uintptr_t stringio_read(ks_obj_t self_in, void *buf, uintptr_t size, int *) {
    ks_obj_stringio_t *self = as_stringio(self_in);
    check_open(self);
    vstr_t *v = self->vstr;
    if (self->pos >= v->len) {
        return 0;
    }
    size_t n = v->len - self->pos;
    if (n > size) {
        n = size;
    }
    memcpy(buf, v->buf + self->pos, n);
    self->pos += n;
    return n;
}

// The first write makes the borrowed bytes the stream's own.
static void own_contents(ks_obj_stringio_t *self) {
    if (self->ref_obj == KS_OBJ_NULL) {
        return;
    }
    vstr_t *v = self->vstr;
    char *copy = static_cast<char *>(m_malloc_unscanned(v->len > 0 ? v->len : 1));
    memcpy(copy, v->buf, v->len);
    v->buf = copy;
    v->alloc = v->len > 0 ? v->len : 1;
    v->fixed_buf = false;
    self->ref_obj = KS_OBJ_NULL;
}

static uintptr_t stringio_write(ks_obj_t self_in, const void *buf, uintptr_t size, int *errcode) {
    ks_obj_stringio_t *self = as_stringio(self_in);
    check_open(self);
    size_t new_pos;
    if (__builtin_add_overflow(self->pos, size, &new_pos)) {
        *errcode = RTOS_EFBIG;
        return KS_STREAM_ERROR;
    }
    own_contents(self);
    vstr_t *v = self->vstr;
    if (new_pos > v->alloc) {
        vstr_extend(v, new_pos - v->alloc);
    }
    if (self->pos > v->len) {
        memset(v->buf + v->len, 0, self->pos - v->len);
    }
    memcpy(v->buf + self->pos, buf, size);
    self->pos = new_pos;
    if (v->len < new_pos) {
        v->len = new_pos;
    }
    return size;
}

// A seek relative to the current position or the end that goes below 0 stops at 0; one
// from the start that wraps is refused.
static uintptr_t stringio_seek(ks_obj_stringio_t *self, ks_stream_seek_t *seek, int *errcode) {
    size_t ref = 0;
    if (seek->whence == 1) {
        ref = self->pos;
    } else if (seek->whence == 2) {
        ref = self->vstr != nullptr ? self->vstr->len : 0;  // a closed stream has no end
    }
    size_t new_pos = ref + size_t(seek->offset);
    if (seek->whence != 0 && seek->offset < 0) {
        if (new_pos > ref) {
            new_pos = 0;
        }
    } else if (new_pos < ref) {
        *errcode = KS_STREAM_EINVAL;
        return KS_STREAM_ERROR;
    }
    self->pos = new_pos;
    seek->offset = int32_t(new_pos);
    return 0;
}

static uintptr_t stringio_ioctl(ks_obj_t self_in, uintptr_t request, uintptr_t arg, int *errcode) {
    ks_obj_stringio_t *self = as_stringio(self_in);
    switch (request) {
        case KS_STREAM_SEEK: return stringio_seek(self, reinterpret_cast<ks_stream_seek_t *>(arg), errcode);
        case KS_STREAM_FLUSH: return 0;
        case KS_STREAM_CLOSE:
            // An owned buffer is freed, a borrowed one only dropped.
            vstr_free(self->vstr);
            self->vstr = nullptr;
            self->ref_obj = KS_OBJ_NULL;
            return 0;
        default: *errcode = KS_STREAM_EINVAL; return KS_STREAM_ERROR;
    }
}

static const ks_stream_p_t stringio_stream_p = {0, stringio_read, stringio_write, stringio_ioctl, 1, 0, 0, 0};
static const ks_stream_p_t bytesio_stream_p = {0, stringio_read, stringio_write, stringio_ioctl, 0, 0, 0, 0};

// ---- construction ------------------------------------------------------------------------------------

static ks_obj_stringio_t *stringio_new(const ks_obj_type_t *type, size_t reserve) {
    vstr_t *v = vstr_new(reserve);
    ks_obj_stringio_t *self = ks_obj_malloc<ks_obj_stringio_t>(type);
    self->vstr = v;
    return self;
}

// StringIO([initial]) / BytesIO([initial]); further arguments are not examined.
static ks_obj_t stringio_make_new(const ks_obj_type_t *type, size_t n_args, size_t, const ks_obj_t *args) {
    if (n_args == 0) {
        return KS_OBJ_FROM_PTR(stringio_new(type, 16));
    }
    ks_obj_t init = args[0];
    if (ks_obj_is_int(init)) {
        ks_int_t reserve = ks_obj_get_int(init);
        return KS_OBJ_FROM_PTR(stringio_new(type, reserve > 0 ? size_t(reserve) : 0));
    }
    if (ks_obj_is_str_or_bytes(init)) {
        size_t len;
        const uint8_t *data = ks_obj_str_get_data(init, &len);
        vstr_t *v = m_new<vstr_t>(1);
        vstr_init_fixed_buf(v, len, const_cast<char *>(reinterpret_cast<const char *>(data)));
        v->len = len;
        ks_obj_stringio_t *self = ks_obj_malloc<ks_obj_stringio_t>(type);
        self->vstr = v;
        self->ref_obj = init;
        return KS_OBJ_FROM_PTR(self);
    }
    ks_buffer_info_t info;
    ks_get_buffer_raise(init, &info, KS_BUFFER_READ);
    ks_obj_stringio_t *self = stringio_new(type, info.len);
    int errcode;
    stringio_write(KS_OBJ_FROM_PTR(self), info.buf, info.len, &errcode);
    self->pos = 0;
    return KS_OBJ_FROM_PTR(self);
}

// ---- methods and printing ----------------------------------------------------------------------------

static ks_obj_t stringio_getvalue(ks_obj_t self_in) {
    ks_obj_stringio_t *self = as_stringio(self_in);
    check_open(self);
    const ks_obj_type_t *type = ks_obj_get_type(self_in) == &ks_type_stringio ? &ks_type_str : &ks_type_bytes;
    return ks_obj_new_str_of_type(type, reinterpret_cast<const uint8_t *>(self->vstr->buf), self->vstr->len);
}
static KS_DEFINE_CONST_FUN_OBJ_1(stringio_getvalue_obj, stringio_getvalue);

static void stringio_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t) {
    ks_printf(print, "<io.%q 0x%x>", unsigned(ks_obj_get_type_qstr(self_in)), unsigned(self_in));
}

static const ks_rom_map_elem_t stringio_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_read), KS_ROM_PTR(&ks_stream_read_obj)},
    {KS_ROM_QSTR(KS_QSTR_readinto), KS_ROM_PTR(&ks_stream_readinto_obj)},
    {KS_ROM_QSTR(KS_QSTR_readline), KS_ROM_PTR(&ks_stream_unbuffered_readline_obj)},
    {KS_ROM_QSTR(KS_QSTR_write), KS_ROM_PTR(&ks_stream_write_obj)},
    {KS_ROM_QSTR(KS_QSTR_seek), KS_ROM_PTR(&ks_stream_seek_obj)},
    {KS_ROM_QSTR(KS_QSTR_tell), KS_ROM_PTR(&ks_stream_tell_obj)},
    {KS_ROM_QSTR(KS_QSTR_flush), KS_ROM_PTR(&ks_stream_flush_obj)},
    {KS_ROM_QSTR(KS_QSTR_close), KS_ROM_PTR(&ks_stream_close_obj)},
    {KS_ROM_QSTR(KS_QSTR_getvalue), KS_ROM_PTR(&stringio_getvalue_obj)},
    {KS_ROM_QSTR(KS_QSTR___enter__), KS_ROM_PTR(&ks_identity_obj)},
    {KS_ROM_QSTR(KS_QSTR___exit__), KS_ROM_PTR(&ks_stream___exit___obj)},
};
static KS_DEFINE_CONST_DICT(stringio_locals_dict, stringio_locals_dict_table);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_stringio, KS_QSTR_StringIO, KS_TYPE_FLAG_ITER_IS_STREAM,
                         ks_slot::make_new(stringio_make_new), ks_slot::print(stringio_print),
                         ks_slot::iternext(ks_stream_unbuffered_iter), ks_slot::protocol(&stringio_stream_p),
                         ks_slot::locals_dict(&stringio_locals_dict));

KS_DEFINE_CONST_OBJ_TYPE(ks_type_bytesio, KS_QSTR_BytesIO, KS_TYPE_FLAG_ITER_IS_STREAM,
                         ks_slot::make_new(stringio_make_new), ks_slot::print(stringio_print),
                         ks_slot::iternext(ks_stream_unbuffered_iter), ks_slot::protocol(&bytesio_stream_p),
                         ks_slot::locals_dict(&stringio_locals_dict));
