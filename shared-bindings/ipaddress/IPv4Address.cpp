// ipaddress.IPv4Address: construction from an integer, text or four bytes, comparison,
// hashing and printing.
#include "shared-bindings/ipaddress/IPv4Address.h"
#include "shared-module/ipaddress/parse.h"

#include "py/objstr.h"
#include "py/objtype.h"
#include "py/print.h"
#include "py/runtime.h"

#include <string.h>

// Builds IPv4 address objects, each wrapping one bytes object of four octets, first octet first.
// The constructor and ip_address() share from_int_or_str, which converts ints, bools and dotted
// strings and reports through a flag when the type is none of these; the constructor alone then
// goes on to try the buffer protocol. Every route ends in this function, which fixes the length at
// 4, and printing, comparison and hashing rely on that without checking it.
ks_obj_t common_hal_ipaddress_new_ipv4address(const uint8_t bytes[4]) {
    ipaddress_ipv4address_obj_t *self = ks_obj_malloc<ipaddress_ipv4address_obj_t>(&ipaddress_ipv4address_type);
    self->ip_bytes = ks_obj_new_bytes(bytes, 4);
    return KS_OBJ_FROM_PTR(self);
}

// *ok turns false just for an unsupported type. A string that does not parse raises here instead,
// so the constructor never tries bad text as a buffer.
static ks_obj_t from_int_or_str(ks_obj_t obj, bool *ok) {
    uint8_t bytes[4];
    *ok = true;
    if (ks_obj_is_int(obj) || ks_obj_is_bool(obj)) {
        uint32_t value = uint32_t(ks_obj_get_int_truncated(obj));
        // The lowest byte becomes the first octet: 0x0100A8C0 gives C0, A8, 00, 01, which prints
        // as 192.168.0.1.
        for (int i = 0; i < 4; i++) bytes[i] = uint8_t(value >> (8 * i));
        return common_hal_ipaddress_new_ipv4address(bytes);
    }
    if (ks_obj_is_str(obj)) {
        size_t len;
        const char *text = reinterpret_cast<const char *>(ks_obj_str_get_data(obj, &len));
        if (!ipaddress_parse_ipv4address(text, len, bytes)) ks_raise_ValueError(KS_ERROR_TEXT("Not a valid IP string"));
        return common_hal_ipaddress_new_ipv4address(bytes);
    }
    *ok = false;
    return ks_const_none;
}

ks_obj_t ipaddress_ip_address(ks_obj_t obj) {
    bool ok;
    ks_obj_t address = from_int_or_str(obj, &ok);
    if (!ok) ks_raise_ValueError(KS_ERROR_TEXT("Only int or string supported for ip"));
    return address;
}

static ks_obj_t ipv4address_make_new(const ks_obj_type_t *, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_address, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, KS_ARRAY_SIZE(allowed), allowed, vals);
    ks_obj_t address = vals[0].u_obj;
    bool ok;
    ks_obj_t made = from_int_or_str(address, &ok);
    if (ok) return made;
    ks_buffer_info_t buf;
    if (!ks_get_buffer(address, &buf, KS_BUFFER_READ)) {
        ks_raise_TypeError(KS_ERROR_TEXT("address must be an int, a str or 4 bytes"));
    }
    // Must come before the call below, which reads four bytes from the pointer whatever the
    // buffer's real length.
    if (buf.len != 4) ks_raise_ValueError_varg(KS_ERROR_TEXT("Address must be %d bytes long"), 4);
    return common_hal_ipaddress_new_ipv4address(static_cast<const uint8_t *>(buf.buf));
}

// The pointer leads into the address's own bytes object, so it is good only while that object
// lives. The length is dropped because it is fixed at 4.
static const uint8_t *bytes_of(ks_obj_t self) {
    size_t len;
    return ks_obj_str_get_data(KS_OBJ_TO_PTR<ipaddress_ipv4address_obj_t>(self)->ip_bytes, &len);
}

static void ipv4address_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t) {
    const uint8_t *b = bytes_of(self);
    ks_printf(print, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

static ks_obj_t ipv4address_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    if (op != KS_BINARY_OP_EQUAL) return KS_OBJ_NULL;
    // Has to precede bytes_of(rhs), which casts without a type check. Another type compares
    // unequal instead of raising.
    if (!ks_obj_is_exact_type(rhs, &ipaddress_ipv4address_type)) return ks_const_false;
    return ks_obj_new_bool(memcmp(bytes_of(lhs), bytes_of(rhs), 4) == 0);
}

// Hashing the same bytes that equality compares keeps equal addresses on equal hashes, as dict
// keys and set members need.
static ks_obj_t ipv4address_unary_op(ks_unary_op_t op, ks_obj_t self) {
    if (op != KS_UNARY_OP_HASH) return KS_OBJ_NULL;
    return ks_unary_op(KS_UNARY_OP_HASH, KS_OBJ_TO_PTR<ipaddress_ipv4address_obj_t>(self)->ip_bytes);
}

static ks_obj_t ipv4address_get_packed(ks_obj_t self) { return KS_OBJ_TO_PTR<ipaddress_ipv4address_obj_t>(self)->ip_bytes; }
static KS_DEFINE_CONST_FUN_OBJ_1(ipv4address_get_packed_obj, ipv4address_get_packed);
static KS_DEFINE_CONST_PROPERTY_GETTER(ipv4address_packed_obj, &ipv4address_get_packed_obj);

static const ks_rom_map_elem_t ipv4address_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_packed), KS_ROM_PTR(&ipv4address_packed_obj)},
};
static KS_DEFINE_CONST_DICT(ipv4address_locals_dict, ipv4address_locals_table);

KS_DEFINE_CONST_OBJ_TYPE(ipaddress_ipv4address_type, KS_QSTR_IPv4Address,
                         KS_TYPE_FLAG_EQ_ANY_TYPE | KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::make_new(ipv4address_make_new), ks_slot::print(ipv4address_print),
                         ks_slot::unary_op(ipv4address_unary_op), ks_slot::binary_op(ipv4address_binary_op),
                         ks_slot::locals_dict(&ipv4address_locals_dict));
