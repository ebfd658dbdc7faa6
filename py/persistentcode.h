// Precompiled module files (.kpy): a module's qstr table, constant table and raw-code tree
// stored as the compiler left them, so importing one skips the lexer, parser and compiler.
//
// File layout, every count a var-uint (py/bc.h):
//   header   "Q", version 6, feature byte (bits 0-1 sub-version, the rest the native
//            architecture, 0 for none), bits in a small integer of the producing compiler
//   counts   n_qstr, n_obj
//   qstrs    n_qstr entries: odd L is static qstr L >> 1, even L is L >> 1 bytes of text
//            and a zero byte (entry 0 is the source file's name, for tracebacks)
//   objects  n_obj entries: a type byte (ks_kpy_obj_type_t) and its value
//   code     the root raw code: var-uint H (bits 0-1 kind, 0 = bytecode; bit 2 set when
//            children follow; bits 3 and up the length of the function data), the function
//            data, then the child count and the children, in MAKE_FUNCTION order
//
// The format carries no length or checksum. The loader checks what it reads (header,
// counts, entry types, that each function's prelude fits its data) and refuses a file that
// ends early; the instructions themselves are taken as the cross-compiler wrote them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/emitglue.h"
#include "py/print.h"
#include "py/qstr.h"
#include "py/reader.h"

constexpr uint8_t KS_KPY_MAGIC = 'Q';
constexpr uint8_t KS_KPY_MAGIC_KESTREL = 'K';  // the files of Kestrel interpreters
constexpr uint8_t KS_KPY_VERSION = 6;
constexpr uint8_t KS_KPY_SUB_VERSION = 3;
constexpr uint8_t KS_KPY_SMALL_INT_BITS = 31;   // the most a file may assume

// The raw-code entry's H word.
constexpr size_t KS_KPY_CODE_KIND_MASK = 0x3;   // 0: bytecode; anything else is refused
constexpr size_t KS_KPY_CODE_HAS_CHILDREN = 0x4;
constexpr unsigned KS_KPY_CODE_LEN_SHIFT = 3;

// The type byte of a constant-table entry.
enum ks_kpy_obj_type_t : uint8_t {
    KS_KPY_OBJ_NONE = 1,
    KS_KPY_OBJ_FALSE = 2,
    KS_KPY_OBJ_TRUE = 3,
    KS_KPY_OBJ_ELLIPSIS = 4,
    KS_KPY_OBJ_STR = 5,      // length, UTF-8 bytes, a zero byte
    KS_KPY_OBJ_BYTES = 6,    // length, the bytes, a zero byte
    KS_KPY_OBJ_INT = 7,      // length, decimal text
    KS_KPY_OBJ_FLOAT = 8,    // length, decimal text
    KS_KPY_OBJ_COMPLEX = 9,  // length, decimal text with the imaginary suffix
    KS_KPY_OBJ_TUPLE = 10,   // item count, then the items as entries
};

// A module being loaded or saved: the context whose constant tables the file fills (given
// by the caller, globals set) and the module's top-level raw code.
struct ks_compiled_module_t {
    ks_module_context_t *context;
    ks_raw_code_t *rc;
};

// Reads a whole file from `reader` into cm->context's tables and cm->rc, and closes the
// reader, also when an error is raised: ValueError for a file that is not a bytecode .kpy
// of this format or that ends early, MemoryError, or the reader's OSError.
void ks_raw_code_load(ks_reader_t *reader, ks_compiled_module_t *cm);
// The same from the file `filename`.
void ks_raw_code_load_file(qstr filename, ks_compiled_module_t *cm);

#ifdef QLN_HOST
// Writes the module as a .kpy file to `print`: static qstrs by number, the others as text,
// constants by type (ValueError for a constant no type stands for). Host only: the
// cross-compiler runs in the simulator.
void ks_raw_code_save(const ks_compiled_module_t *cm, const ks_print_t *print);
#endif
