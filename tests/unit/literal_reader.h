// A reader of the small Python literals that case tables are written in: 'text', b'bytes',
// 12, -1.5, None, True, False, (tuples), [lists] and {'key': dicts}, with the escapes \n \t
// \r \xHH and a backslash before any other character standing for that character.
//
// The objects are made on the interpreter's heap; a list of them is itself a heap list, so
// that the collector sees its items.
#pragma once

#include "py/obj.h"

namespace interp {

// Comma-separated literals, as the items of a heap list.
ks_obj_t literals(const char *text);
ks_obj_t one_literal(const char *text);

}  // namespace interp
