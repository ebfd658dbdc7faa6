// The certificate bundle: root authorities as (subject name, public key) pairs sorted by name.
// The format (tools/make_crt_bundle.py), all integers big-endian: 2 bytes N (at most 200), then
// N entries of 2 bytes name length n, 2 bytes key length k, the subject (DER) and the
// SubjectPublicKeyInfo (DER).
#pragma once

#include <stddef.h>
#include <stdint.h>

// The bundle the board trusts: the image built in, or on the simulator the --crt-bundle file.
void crt_bundle_image(const uint8_t **data, size_t *size);
