// Element codes and value codecs shared by the packed arrays and the struct module.
//
// One table gives every code's size: arrays always use the native layout ('@': each
// element aligned to its own size, little-endian), struct may also ask for '<' and '>'
// (alignment 1, the given byte order). Multi-byte values are always moved with memcpy,
// since array storage may sit at any address (a view of an interned bytes literal) and
// the board faults on unaligned loads. Doubles are converted bit by bit, never through
// double arithmetic, which the board would emulate.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

// The element code of a bytearray: unsigned bytes, native layout only.
constexpr char KS_BYTEARRAY_TYPECODE = 1;

// Element size (and alignment) of `code` in `layout` ('@', '<' or '>'); ValueError
// "bad typecode" for anything else.
size_t ks_binary_get_size(char layout, char code, size_t *align);

// Element `index` of native-layout storage.
ks_obj_t ks_binary_get_val_array(char code, const void *items, size_t index);
void ks_binary_set_val_array(char code, void *items, size_t index, ks_obj_t value);

// One value at a moving cursor (which the call advances past it, after aligning it to the
// element for '@').
ks_obj_t ks_binary_get_val(char layout, char code, const uint8_t *base, const uint8_t **cursor);
void ks_binary_set_val(char layout, char code, ks_obj_t value, const uint8_t *base, uint8_t **cursor);

// Raw integers of 1 to 8 bytes.
long long ks_binary_get_int(size_t size, bool is_signed, bool big_endian, const uint8_t *src);
// Writes the low `size` bytes (at most 4 carry the value, the rest its sign) of `value`.
void ks_binary_set_int(size_t size, bool big_endian, uint8_t *dest, ks_uint_t value);

// IEEE 754 conversions without floating-point arithmetic beyond single precision.
ks_float_t ks_binary_half_to_float(uint16_t half);
uint16_t ks_binary_float_to_half(ks_float_t f);
uint64_t ks_binary_float_to_double_bits(ks_float_t f);
ks_float_t ks_binary_double_bits_to_float(uint64_t bits);
