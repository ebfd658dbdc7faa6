// The getpass module: getpass(prompt=None, stream=None) reads a line from the console without
// echoing it. The prompt goes to `stream` when one is given, else to the console.
#include "py/modules.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/vstr.h"
#include "shared/runtime/sys_stdio.h"
#include "supervisor/shared/serial.h"

// Reads a secret line byte by byte from the console and returns it as a str, without echoing what
// is typed. The prompt is written first, then a loop collects bytes in a growable buffer until a
// carriage return ends it. Control characters edit the text, raise an exception or are dropped.
enum : int { CHAR_CTRL_C = 3, CHAR_CTRL_D = 4, CHAR_BACKSPACE = 8, CHAR_CR = 13, CHAR_DELETE = 127 };

// Backspace takes away the whole last character: its continuation bytes and its lead byte.
static void remove_last_character(vstr_t *text) {
    size_t len = vstr_len(text);
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(vstr_str(text));
    size_t start = len;
    // UTF-8 continuation bytes have the top bits 10, which the mask picks out. For C3 A9 the loop
    // steps over A9, the next test takes C3, and two bytes are cut.
    while (start > 0 && (bytes[start - 1] & 0xC0) == 0x80) {
        start--;
    }
    // With empty text start is 0, so nothing is cut.
    if (start > 0) {
        start--;
    }
    vstr_cut_tail_bytes(text, len - start);
}

static ks_obj_t getpass_getpass(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_prompt, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_stream, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
    };
    ks_arg_val_t vals[2];
    ks_arg_parse_all(n_args, args, kw_args, 2, allowed, vals);
    const char *prompt = "Password: ";
    // Length of the default prompt without its terminating zero; a given prompt overwrites it.
    size_t prompt_len = 10;
    if (vals[0].u_obj != ks_const_none) {
        prompt = reinterpret_cast<const char *>(ks_obj_str_get_data(vals[0].u_obj, &prompt_len));
    }
    if (vals[1].u_obj != ks_const_none) {
        // Checks that the object can be written to before any output. Input still comes from the
        // console.
        ks_get_stream_raise(vals[1].u_obj, KS_STREAM_OP_WRITE);
        ks_stream_write(vals[1].u_obj, prompt, prompt_len, KS_STREAM_RW_WRITE);
    } else {
        ks_hal_stdout_tx_strn(prompt, prompt_len);
    }
    vstr_t text;
    vstr_init(&text, 16);
    for (;;) {
        int c = ks_hal_stdin_rx_chr();
        if (c == CHAR_CTRL_C) {
            ks_raise_o(ks_obj_new_exception(&ks_type_KeyboardInterrupt));
        } else if (c == CHAR_CTRL_D) {
            // Ctrl-D counts as end of input only on an empty line; after some text it is ignored.
            if (vstr_len(&text) == 0) {
                ks_raise_o(ks_obj_new_exception(&ks_type_EOFError));
            }
        } else if (c == CHAR_BACKSPACE || c == CHAR_DELETE) {
            remove_last_character(&text);
        } else if (c == CHAR_CR) {
            // The typed return was not echoed, so the line break is sent here, to the console even
            // when a stream took the prompt.
            ks_hal_stdout_tx_strn("\r\n", 2);
            return ks_obj_new_str_from_vstr(&text);
        } else if (c >= 32) {
            // Bytes of a multi-byte character arrive one at a time and are stored as they come.
            // Other codes below 32, such as line feed, match no branch and are dropped.
            vstr_add_byte(&text, uint8_t(c));
        }
    }
}
static KS_DEFINE_CONST_FUN_OBJ_KW(getpass_getpass_obj, 0, getpass_getpass);

static const ks_rom_map_elem_t getpass_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_getpass)},
    {KS_ROM_QSTR(KS_QSTR_getpass), KS_ROM_PTR(&getpass_getpass_obj)},
};
static KS_DEFINE_CONST_DICT(getpass_module_globals, getpass_module_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_getpass, getpass_module_globals);
