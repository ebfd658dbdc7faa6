// aesio.AES: the Python face of shared-module/aesio.
#pragma once

#include "shared-module/aesio/aes.h"

extern const ks_obj_type_t aesio_aes_type;
