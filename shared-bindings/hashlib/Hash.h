// hashlib.Hash: a running digest, updated with buffers and digested any number of times.
#pragma once

#include "shared-module/hashlib/Hash.h"

extern const ks_obj_type_t hashlib_hash_type;

ks_obj_t hashlib_hash_update(ks_obj_t self, ks_obj_t data);
