// aesio.AES(key, mode=MODE_ECB, IV=None, counter=None, segment_size=8): encrypt_into,
// decrypt_into, rekey and the read-write mode. Every argument is checked here, before the
// implementation is called.
#include "shared-bindings/aesio/aes.h"

#include <string.h>

#include "py/objtype.h"
#include "py/runtime.h"

// Turns Python calls on an AES object into calls of the cipher implementation. The constructor and
// rekey check the key and IV and pass on raw pointers into the caller's buffers. The encrypt and
// decrypt methods share prepare_into, which checks both buffers and copies the source into the
// destination, so the cipher then works on the destination alone. The mode stored in the object
// decides which lengths are accepted, so a change of mode changes the check in the next call. A
// failed check raises and leaves the function before the implementation is reached.
static aesio_aes_obj_t *as_aes(ks_obj_t self) { return KS_OBJ_TO_PTR<aesio_aes_obj_t>(self); }

// Fills info with a pointer into the key object's own memory; nothing is copied here. The three
// lengths are those of AES-128, AES-192 and AES-256.
static void validate_key(ks_obj_t key, ks_buffer_info_t *info) {
    ks_get_buffer_raise(key, info, KS_BUFFER_READ);
    if (info->len != 16 && info->len != 24 && info->len != 32) {
        ks_raise_ValueError(KS_ERROR_TEXT("Key must be 16, 24, or 32 bytes long"));
    }
}

// The IV's 16 bytes, or null for None or an absent IV. Any other object must be a buffer: an
// integer or the like given by mistake is an error, not a silent zero IV.
static const uint8_t *validate_iv(ks_obj_t iv) {
    // An omitted argument arrives as KS_OBJ_NULL, the default in the argument tables, and an
    // explicit None as ks_const_none, so both forms are tested before the object is treated as a
    // buffer.
    if (iv == KS_OBJ_NULL || iv == ks_const_none) {
        return nullptr;
    }
    ks_buffer_info_t info;
    ks_get_buffer_raise(iv, &info, KS_BUFFER_READ);
    if (info.len != 16) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q length must be %d"), unsigned(KS_QSTR_IV), 16);
    }
    // The result points into the caller's object and carries no length; the check above is what
    // lets the callee count on 16 bytes.
    return static_cast<const uint8_t *>(info.buf);
}

// Compares the plain integer before the cast, so a number outside the three modes raises instead
// of becoming an AES_MODE value. The constructor and the mode setter both go through here.
static AES_MODE validate_mode(ks_int_t mode) {
    if (mode != AES_MODE_ECB && mode != AES_MODE_CBC && mode != AES_MODE_CTR) {
        ks_raise_NotImplementedError(KS_ERROR_TEXT("Requested AES mode is unsupported"));
    }
    return AES_MODE(mode);
}

static ks_obj_t aesio_aes_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_key, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_mode, KS_ARG_INT, {.u_int = AES_MODE_ECB}},
        {KS_QSTR_IV, KS_ARG_OBJ, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_counter, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_segment_size, KS_ARG_INT, {.u_int = 8}},
    };
    ks_arg_val_t vals[5];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, 5, allowed, vals);
    ks_buffer_info_t key;
    validate_key(vals[0].u_obj, &key);
    AES_MODE mode = validate_mode(vals[1].u_int);
    const uint8_t *iv = validate_iv(vals[2].u_obj);
    // The object is allocated after the key, mode and IV have passed, so a bad one raises before
    // an instance exists.
    aesio_aes_obj_t *self = ks_obj_malloc<aesio_aes_obj_t>(type);
    common_hal_aesio_aes_construct(self, static_cast<const uint8_t *>(key.buf), key.len, iv, mode, vals[3].u_obj);
    return KS_OBJ_FROM_PTR(self);
}

static ks_obj_t aesio_aes_rekey(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_key, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_IV, KS_ARG_OBJ, {.u_obj = KS_OBJ_NULL}},
    };
    ks_arg_val_t vals[2];
    // args[0] is the AES object itself, so parsing starts one further on with one argument fewer.
    ks_arg_parse_all(n_args - 1, args + 1, kw_args, 2, allowed, vals);
    ks_buffer_info_t key;
    validate_key(vals[0].u_obj, &key);
    const uint8_t *iv = validate_iv(vals[1].u_obj);
    common_hal_aesio_aes_rekey(as_aes(args[0]), static_cast<const uint8_t *>(key.buf), key.len, iv);
    return ks_const_none;
}
// The 1 is the least number of positional arguments. It guarantees self in args[0] and keeps
// n_args - 1 from wrapping below zero.
static KS_DEFINE_CONST_FUN_OBJ_KW(aesio_aes_rekey_obj, 1, aesio_aes_rekey);

// Checks the two buffers against each other and the mode, then copies the source into the
// destination, where the transformation happens in place.
static void prepare_into(aesio_aes_obj_t *self, ks_obj_t src_in, ks_obj_t dest_in, ks_buffer_info_t *dest) {
    ks_buffer_info_t src;
    ks_get_buffer_raise(src_in, &src, KS_BUFFER_READ);
    ks_get_buffer_raise(dest_in, dest, KS_BUFFER_WRITE);
    // The copy below writes src.len bytes into the destination, so equal lengths are what keep it
    // inside that buffer.
    if (src.len != dest->len) {
        ks_raise_ValueError(KS_ERROR_TEXT("Source and destination buffers must be the same length"));
    }
    // ECB takes exactly one block per call: 16 bytes pass, while 0 or 32 raise.
    if (self->mode == AES_MODE_ECB && src.len != 16) {
        ks_raise_ValueError(KS_ERROR_TEXT("ECB only operates on 16 bytes at a time"));
    }
    // CBC takes whole blocks: 0, 16 or 48 bytes pass, while 20 leaves a remainder of 4 and raises.
    // CTR has no length rule here.
    if (self->mode == AES_MODE_CBC && src.len % 16 != 0) {
        ks_raise_ValueError(KS_ERROR_TEXT("CBC blocks must be multiples of 16 bytes"));
    }
    // memmove, not memcpy, because the source and destination may be the same buffer or
    // overlapping views of one.
    memmove(dest->buf, src.buf, src.len);
}

static ks_obj_t aesio_aes_encrypt_into(ks_obj_t self_in, ks_obj_t src, ks_obj_t dest_in) {
    aesio_aes_obj_t *self = as_aes(self_in);
    ks_buffer_info_t dest;
    prepare_into(self, src, dest_in, &dest);
    // By now dest holds the plaintext, and the cipher replaces it in place; src is not passed on.
    common_hal_aesio_aes_encrypt(self, static_cast<uint8_t *>(dest.buf), dest.len);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_3(aesio_aes_encrypt_into_obj, aesio_aes_encrypt_into);

static ks_obj_t aesio_aes_decrypt_into(ks_obj_t self_in, ks_obj_t src, ks_obj_t dest_in) {
    aesio_aes_obj_t *self = as_aes(self_in);
    ks_buffer_info_t dest;
    prepare_into(self, src, dest_in, &dest);
    common_hal_aesio_aes_decrypt(self, static_cast<uint8_t *>(dest.buf), dest.len);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_3(aesio_aes_decrypt_into_obj, aesio_aes_decrypt_into);

static ks_obj_t aesio_aes_get_mode(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(as_aes(self)->mode); }
static KS_DEFINE_CONST_FUN_OBJ_1(aesio_aes_get_mode_obj, aesio_aes_get_mode);

static ks_obj_t aesio_aes_set_mode(ks_obj_t self, ks_obj_t mode) {
    // The new mode is validated first, so an unsupported number raises and the object's mode is
    // not touched.
    common_hal_aesio_aes_set_mode(as_aes(self), validate_mode(ks_obj_get_int(mode)));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(aesio_aes_set_mode_obj, aesio_aes_set_mode);
static KS_DEFINE_CONST_PROPERTY_GETSET(aesio_aes_mode_obj, &aesio_aes_get_mode_obj, &aesio_aes_set_mode_obj);

static const ks_rom_map_elem_t aesio_aes_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_AES)},
    {KS_ROM_QSTR(KS_QSTR_encrypt_into), KS_ROM_PTR(&aesio_aes_encrypt_into_obj)},
    {KS_ROM_QSTR(KS_QSTR_decrypt_into), KS_ROM_PTR(&aesio_aes_decrypt_into_obj)},
    {KS_ROM_QSTR(KS_QSTR_rekey), KS_ROM_PTR(&aesio_aes_rekey_obj)},
    {KS_ROM_QSTR(KS_QSTR_mode), KS_ROM_PTR(&aesio_aes_mode_obj)},
};
static KS_DEFINE_CONST_DICT(aesio_aes_locals_dict, aesio_aes_locals_dict_table);

KS_DEFINE_CONST_OBJ_TYPE(aesio_aes_type, KS_QSTR_AES, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::make_new(aesio_aes_make_new), ks_slot::locals_dict(&aesio_aes_locals_dict));
