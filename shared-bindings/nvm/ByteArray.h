// nvm.ByteArray: the bytes of flash area 2, kept across resets; one object, microcontroller.nvm.
#pragma once

#include "py/obj.h"

extern const ks_obj_type_t nvm_bytearray_type;
extern const ks_obj_base_t nvm_bytearray_obj;

uint32_t common_hal_nvm_bytearray_get_length(const ks_obj_base_t *self);
void common_hal_nvm_bytearray_get_bytes(const ks_obj_base_t *self, uint32_t start, uint32_t len, uint8_t *dest);
bool common_hal_nvm_bytearray_set_bytes(const ks_obj_base_t *self, uint32_t start, const uint8_t *src, uint32_t len);
