// The two formatting languages of str and bytes: `fmt % args` and str.format with the
// whole format-spec grammar. Both write into a vstr through a printer and hand the buffer
// to the result, so a result is built once and never copied.
//
// Widths and precisions of any size end in a correct result or MemoryError: padding is
// streamed through the printer in small chunks, float digits beyond the computed ones are
// streamed as zeros, and the numbers read from a format saturate instead of wrapping.
// Nested replacement fields recurse with the native stack checked at each level.
#include <string.h>

#include "py/formatfloat.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/stackctrl.h"

namespace {

// Width and precision digits stop growing here: far beyond any heap, so a huge request
// fails as MemoryError while writing, and no arithmetic on it can wrap.
constexpr int NUMBER_LIMIT = 0x3FFFFFFF;

// Reads a run of decimal digits and leaves *p on the first byte that is not one. With no digits it
// returns 0 and does not move *p, so a caller that must tell "absent" from "0" has to look at the
// byte first. Growth stops before it can overflow: the largest n still multiplied is 107374181,
// which gives at most 1073741819, and any larger n becomes NUMBER_LIMIT and stays there while the
// remaining digits are consumed.
int read_digits(const uint8_t **p, const uint8_t *end) {
    int n = 0;
    for (; *p < end && **p >= '0' && **p <= '9'; (*p)++) {
        n = n > (NUMBER_LIMIT - 9) / 10 ? NUMBER_LIMIT : n * 10 + (**p - '0');
    }
    return n;
}

// Text padded to `width` characters (not bytes) after cutting it to `prec` characters.
void print_text(const ks_print_t *print, const uint8_t *data, size_t len, bool is_str, int prec, int flags, char fill,
                int width) {
    const uint8_t *end = data + len;
    // A negative precision means no cut. The walk steps over whole characters for a str, so a cut
    // never splits a UTF-8 sequence, and it stops at the end when the text is shorter than prec.
    if (prec >= 0) {
        const uint8_t *p = data;
        for (int i = 0; i < prec && p < end; i++) {
            p = is_str ? utf8_next_char(p, end) : p + 1;
        }
        len = size_t(p - data);
    }
    // ks_print_strn is given a length in bytes, so the width is raised by the bytes that are not
    // characters of their own. For "é" (2 bytes, 1 character) and width 5, extra is 1 and 6 is
    // passed, which leaves 4 fill characters. A width of 0 stays 0, meaning no padding.
    size_t chars = is_str ? utf8_charlen(data, len) : len;
    int extra = int(len - chars);
    ks_print_strn(print, reinterpret_cast<const char *>(data), len, flags, fill, width > 0 ? width + extra : 0);
}

// The text of `arg` printed in `kind`, as a str object.
ks_obj_t text_of(ks_obj_t arg, ks_print_kind_t kind) {
    // A str that is wanted as str text is handed back as it is, without a copy. PRINT_REPR must
    // still go through the printer, because the repr of a str differs from the str.
    if (kind == PRINT_STR && ks_obj_is_str(arg)) {
        return arg;
    }
    vstr_t vstr;
    ks_print_t print;
    vstr_init_print(&vstr, 16, &print);
    ks_obj_print_helper(&print, arg, kind);
    return ks_obj_new_str_from_vstr(&vstr);
}

// One character, as %c and {:c} write it: UTF-8 into a str, the one byte into bytes.
// A code point for a str, a byte for bytes; out of range as for chr() and bytes([n]).
void print_char(const ks_print_t *print, ks_int_t c, bool is_str, int flags, char fill, int width) {
    // The range is checked on the full ks_int_t before the casts below, which would otherwise
    // quietly drop the high bits: 256 would be written as byte 0.
    if (is_str && (c < 0 || c > 0x10FFFF)) {
        ks_raise_OverflowError_varg(KS_ERROR_TEXT("%%c arg not in range(0x110000)"));
    }
    if (!is_str && (c < 0 || c > 255)) {
        ks_raise_OverflowError_varg(KS_ERROR_TEXT("%%c arg not in range(256)"));
    }
    // Four bytes hold the longest UTF-8 sequence of a code point up to 0x10FFFF, so the fixed
    // buffer cannot run out. The precision of -1 in the call below keeps print_text from cutting
    // the character.
    char buf[4];
    vstr_t vstr;
    vstr_init_fixed_buf(&vstr, sizeof(buf), buf);
    if (is_str) {
        vstr_add_char(&vstr, unichar(c));
    } else {
        vstr_add_byte(&vstr, uint8_t(c));
    }
    print_text(print, reinterpret_cast<const uint8_t *>(buf), vstr.len, is_str, -1, flags, fill, width);
}

// Picks the numeric or the text layout in format_with_spec. A bool counts as a number, so {:5}
// lays out True as an integer, whereas a plain {} never gets that far and writes its str text.
bool is_number(ks_obj_t o) { return ks_obj_is_int(o) || ks_obj_is_bool(o) || ks_obj_is_float(o); }

}  // namespace

// ---- fmt % args -----------------------------------------------------------------------------------

namespace {

// The state of one pass over a format. next_arg only moves forward, and its final value shows
// whether arguments were left over. A dict argument is recorded twice, as the mapping for keyed
// directives and as the single positional argument, so "%(a)s" and "%s" both accept it.
struct modulo_state_t {
    const uint8_t *data;  // the format
    const uint8_t *end;
    bool is_str;
    const ks_obj_t *args;
    size_t n_args;
    size_t next_arg;
    ks_obj_t dict;        // the mapping for %(key), or null
};

// Takes the next positional argument. A '*' width or precision draws from the same sequence as the
// values, so the order of calls decides which argument goes where.
ks_obj_t next_arg(modulo_state_t *s) {
    if (s->next_arg >= s->n_args) {
        ks_raise_TypeError(KS_ERROR_TEXT("format string needs more arguments"));
    }
    return s->args[s->next_arg++];
}

// The value of %(key): the key is interned as the name it is.
ks_obj_t mapping_arg(modulo_state_t *s, const uint8_t **p) {
    if (!s->dict) {
        ks_raise_TypeError(KS_ERROR_TEXT("format needs a dict"));
    }
    // The increment applies to the caller's pointer and steps over the '('. The key then runs to
    // the first ')', so a key cannot contain one, and nested parentheses are not counted.
    const uint8_t *key = ++*p;
    while (*p < s->end && **p != ')') {
        (*p)++;
    }
    if (*p == s->end) {
        ks_raise_ValueError(KS_ERROR_TEXT("incomplete format key"));
    }
    size_t key_len = size_t(*p - key);
    // The format can be bytes, so its key is not known to be text. It has to be valid UTF-8 before
    // it becomes a str, and the lookup key is a str for both kinds of format.
    if (!ks_utf8_is_valid(key, key_len)) {
        ks_raise_msg(&ks_type_UnicodeError, nullptr);
    }
    (*p)++;
    return ks_obj_dict_get(s->dict, ks_obj_new_str_via_qstr(reinterpret_cast<const char *>(key), key_len));
}

// Handles the integer conversions: 'd', 'i' and 'u' are all base 10. Only base 10 converts a float
// first, so %d of 3.7 prints 3, while %x and %o pass the argument on unchanged.
void modulo_int(const ks_print_t *print, ks_obj_t arg, char conv, int flags, char fill, int width, int prec) {
    int base = conv == 'x' || conv == 'X' ? 16 : conv == 'o' ? 8 : 10;
    if (base == 10 && ks_obj_is_float(arg)) {
        arg = ks_obj_new_int_from_float(ks_obj_float_get(arg));  // truncated
    }
    if (conv == 'o') {
        flags |= PF_FLAG_SHOW_OCTAL_LETTER;
    }
    // Zeros belong between the sign and the digits: -5 in "%04d" must give "-005", not "00-5". A
    // space fill goes outside the sign, so it does not set the flag.
    if (fill == '0') {
        flags |= PF_FLAG_PAD_AFTER_SIGN;
    }
    ks_print_ks_int(print, arg, base, conv == 'X' ? 'A' : 'a', flags, fill, width, prec);
}

// Accepts an integer code or a str of exactly one character. The length of a str is tested in
// characters: one step of utf8_next_char must land on the end, so "é" passes although it is two
// bytes. An empty str is stopped by the len test before the step reads it, and like a longer one
// it ends in the TypeError.
void modulo_char(const ks_print_t *print, ks_obj_t arg, bool is_str, int flags, char fill, int width) {
    if (ks_obj_is_str(arg)) {
        size_t len;
        const uint8_t *data = ks_obj_str_get_data(arg, &len);
        if (len && utf8_next_char(data, data + len) == data + len) {
            print_text(print, data, len, true, -1, flags, fill, width);
            return;
        }
    } else if (ks_obj_is_int(arg) || ks_obj_is_bool(arg)) {
        print_char(print, ks_obj_get_int(arg), is_str, flags, fill, width);
        return;
    }
    ks_raise_TypeError(KS_ERROR_TEXT("%%c needs int or char"));
}

// %s and %r: the str or repr text; a bytes argument of %s in a bytes format goes in raw.
void modulo_text(const ks_print_t *print, ks_obj_t arg, char conv, bool is_str, int flags, char fill, int width,
                 int prec) {
    // The buffer request only asks whether arg is readable as bytes; info itself is not used. A
    // str is kept out here and is written through its text below.
    ks_buffer_info_t info;
    if (!is_str && conv == 's' && !ks_obj_is_str(arg) && ks_get_buffer(arg, &info, KS_BUFFER_READ)) {
        // Read through ks_str_self_data: a byte array is copied first, since writing the
        // result may allocate and so run code that resizes it.
        ks_str_self_t view;
        ks_str_self_data(arg, &view);
        print_text(print, view.data, view.len, false, prec, flags, fill, width);
        return;
    }
    size_t len;
    // Reached for every argument of a str format, for %r in either kind, and for %s arguments
    // without a readable buffer. In a bytes format is_str is false, so the width and precision
    // count bytes of this text.
    const uint8_t *data = ks_obj_str_get_data(text_of(arg, conv == 'r' ? PRINT_REPR : PRINT_STR), &len);
    print_text(print, data, len, is_str, prec, flags, fill, width);
}

// One directive after its '%'; returns the position after it.
const uint8_t *modulo_directive(const ks_print_t *print, modulo_state_t *s, const uint8_t *p) {
    // A keyed directive fetches its value here. Otherwise arg stays null until the conversion
    // character has been read, because '*' arguments come before the value.
    ks_obj_t arg = KS_OBJ_NULL;
    if (p < s->end && *p == '(') {
        arg = mapping_arg(s, &p);
    }
    int flags = 0;
    char fill = ' ';
    // Flags may come in any order and may repeat. Since '0' is taken here, the first nonzero digit
    // begins the width: "%010d" gives a zero fill and width 10.
    for (; p < s->end; p++) {
        if (*p == '-') {
            flags |= PF_FLAG_LEFT_ADJUST;
        } else if (*p == '+') {
            flags |= PF_FLAG_SHOW_SIGN;
        } else if (*p == ' ') {
            flags |= PF_FLAG_SPACE_SIGN;
        } else if (*p == '#') {
            flags |= PF_FLAG_SHOW_PREFIX;
        } else if (*p == '0') {
            fill = '0';
        } else {
            break;
        }
    }
    int width = 0, prec = -1;
    if (p < s->end && *p == '*') {
        p++;
        ks_int_t w = ks_obj_get_int(next_arg(s));
        // A negative '*' width means left alignment in the absolute width: -8 acts like "-8"
        // written in the format. The value is clamped to NUMBER_LIMIT before the cast to int, so
        // the cast loses nothing.
        flags |= w < 0 ? PF_FLAG_LEFT_ADJUST : 0;
        width = int(w < 0 ? (-w > NUMBER_LIMIT ? NUMBER_LIMIT : -w) : (w > NUMBER_LIMIT ? NUMBER_LIMIT : w));
    } else {
        width = read_digits(&p, s->end);
    }
    if (p < s->end && *p == '.') {
        p++;
        if (p < s->end && *p == '*') {
            p++;
            ks_int_t pr = ks_obj_get_int(next_arg(s));
            // A negative '*' precision becomes 0. It must not be passed on, because a negative
            // prec means "not given" to print_text.
            prec = int(pr < 0 ? 0 : pr > NUMBER_LIMIT ? NUMBER_LIMIT : pr);
        } else {
            // A dot without digits gives precision 0, since read_digits returns 0 for an empty
            // run; this differs from no dot at all, which leaves -1.
            prec = read_digits(&p, s->end);
        }
    }
    if (p == s->end) {
        ks_raise_ValueError(KS_ERROR_TEXT("incomplete format"));
    }
    // Left alignment overrides the '0' flag, whatever order they were written in. Zeros after the
    // digits would change the value: "%-05d" of 42 must give "42   ", not "42000". This has to
    // follow the width, because a negative '*' width also sets the flag.
    if (flags & PF_FLAG_LEFT_ADJUST) {
        fill = ' ';
    }
    char conv = char(*p++);
    // The value is taken after any '*' arguments, so "%*d" with (5, 42) uses 5 as the width and 42
    // as the value. A keyed value was fetched above and consumes no positional argument.
    if (arg == KS_OBJ_NULL) {
        arg = next_arg(s);
    }
    switch (conv) {
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G':
            ks_print_float(print, ks_obj_get_float(arg), conv, flags, fill, width, prec);
            break;
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
            modulo_int(print, arg, conv, flags, fill, width, prec);
            break;
        case 'c': modulo_char(print, arg, s->is_str, flags, fill, width); break;
        case 's': case 'r': modulo_text(print, arg, conv, s->is_str, flags, fill, width, prec); break;
        default:
            // p is already past the conversion character, hence p - 1. The index counts bytes from
            // the start of the format. The cast to uint8_t keeps a byte of 0x80 or more from being
            // sign-extended in the hex output.
            ks_raise_ValueError_varg(KS_ERROR_TEXT("unsupported format character '%c' (0x%x) at index %d"), conv,
                                     unsigned(uint8_t(conv)), int(p - 1 - s->data));
    }
    return p;
}

}  // namespace

// Copies literal runs straight into the buffer and sends each directive through the printer over
// that same buffer, so output stays in order. Scanning by bytes is enough for UTF-8, because '%'
// never occurs inside a multibyte sequence.
ks_obj_t ks_str_modulo_format(ks_obj_t fmt, ks_obj_t args) {
    modulo_state_t s;
    // The format may be a byte array, whose bytes are then a snapshot owned by this call. The
    // record must stay in this frame until the loop ends, because p walks through the middle of
    // that block.
    ks_str_self_t view;
    s.data = ks_str_self_data(fmt, &view);
    size_t len = view.len;
    s.end = s.data + len;
    s.is_str = ks_obj_is_str(fmt);
    s.next_arg = 0;
    s.dict = ks_obj_is_dict_or_ordereddict(args) ? args : KS_OBJ_NULL;
    // A tuple supplies its items as the arguments; any other object, a list included, is one
    // argument. To print a tuple itself the caller has to wrap it in another tuple.
    if (ks_obj_is_tuple_compatible(args)) {
        ks_obj_t *items;
        ks_obj_get_array(args, &s.n_args, &items);
        s.args = items;
    } else {
        s.n_args = 1;
        // This is the address of the parameter, valid only during this call, which is as long as
        // the state lives.
        s.args = &args;  // a dict also counts as the one argument
    }
    vstr_t vstr;
    ks_print_t print;
    vstr_init_print(&vstr, len + 16, &print);
    for (const uint8_t *p = s.data; p < s.end;) {
        const uint8_t *run = p;
        while (p < s.end && *p != '%') {
            p++;
        }
        vstr_add_strn(&vstr, reinterpret_cast<const char *>(run), size_t(p - run));
        if (p == s.end) {
            break;
        }
        if (++p == s.end) {
            ks_raise_ValueError(KS_ERROR_TEXT("incomplete format"));
        }
        // Only a '%' right after the first one is a literal percent sign. With anything between
        // them, as in "%5%", the second reaches modulo_directive as a conversion character and is
        // refused with ValueError.
        if (*p == '%') {
            vstr_add_byte(&vstr, '%');
            p++;
            continue;
        }
        p = modulo_directive(&print, &s, p);
    }
    // Left-over positional arguments are an error, but a dict is exempt: keyed directives never
    // advance next_arg, so after "%(a)s" it would still be 0 of 1.
    if (s.next_arg < s.n_args && !s.dict) {
        ks_raise_TypeError(KS_ERROR_TEXT("format string didn't convert all arguments"));
    }
    return s.is_str ? ks_obj_new_str_from_vstr(&vstr) : ks_obj_new_bytes_from_vstr(&vstr);
}

// ---- str.format --------------------------------------------------------------------------------------

namespace {

// One state serves a whole format call, nested fields included, so automatic numbering runs on
// through them. Automatic and manual numbering exclude each other, which the two used flags
// enforce; keyword fields set neither and mix with both.
struct format_state_t {
    const ks_obj_t *args;  // the positional arguments (the format string not included)
    size_t n_args;
    ks_map_t *kw_args;     // may be null
    int next_auto;         // the next automatic field number
    bool used_auto;
    bool used_manual;
};

// [[fill]align][sign][#][0][width][,|_][.precision][type]
struct format_spec_t {
    char fill;   // 0 when not given
    char align;  // 0, '<', '>', '=' or '^'
    char sign;   // 0, '+', '-' or ' '
    bool alt;
    bool zero;
    // 0 when not given, which means no padding.
    int width;
    char sep;    // 0, ',' or '_'
    int prec;    // -1 when not given
    char type;   // 0 when not given
};

bool is_align(uint8_t c) { return c == '<' || c == '>' || c == '=' || c == '^'; }

[[noreturn]] void raise_invalid_spec() { ks_raise_ValueError(KS_ERROR_TEXT("invalid format specifier")); }

void parse_spec(const uint8_t *p, const uint8_t *end, format_spec_t *spec) {
    *spec = {0, 0, 0, false, false, 0, 0, -1, 0};
    // The second byte is tested first so that an alignment character can itself be the fill: "<<5"
    // is fill '<' with left alignment. In "<5" the second byte is a digit, so the next branch
    // takes '<' as the alignment alone.
    if (end - p >= 2 && is_align(p[1])) {
        spec->fill = char(p[0]);
        spec->align = char(p[1]);
        p += 2;
    } else if (p < end && is_align(*p)) {
        spec->align = char(*p++);
    }
    if (p < end && (*p == '+' || *p == '-' || *p == ' ')) {
        spec->sign = char(*p++);
    }
    if (p < end && *p == '#') {
        spec->alt = true;
        p++;
    }
    // One '0' is taken as the zero flag and the following digits form the width: "010" sets zero
    // and width 10, and a lone "0" sets zero with width 0.
    if (p < end && *p == '0') {
        spec->zero = true;
        p++;
    }
    spec->width = read_digits(&p, end);
    if (p < end && (*p == ',' || *p == '_')) {
        spec->sep = char(*p++);
    }
    if (p < end && *p == '.') {
        p++;
        // Digits are required after the dot, unlike in % formats, where a bare dot means 0. The
        // check must come before read_digits, which cannot report a missing number.
        if (p == end || *p < '0' || *p > '9') {
            raise_invalid_spec();
        }
        spec->prec = read_digits(&p, end);
    }
    if (p < end && strchr("bcdeEfFgGnosxX%", *p)) {
        spec->type = char(*p++);
    }
    // Every byte must have been used, so parts in the wrong order are rejected as well as unknown
    // ones. The fill is a single byte and has to be ASCII: in "é<5" the '<' is the third byte,
    // neither alignment test matches, and the text is left over.
    if (p != end || (spec->fill & 0x80)) {
        raise_invalid_spec();
    }
}

[[noreturn]] void raise_unknown_code(char type, ks_obj_t arg) {
    ks_raise_ValueError_varg(KS_ERROR_TEXT("unknown format code '%c' for object of type '%q'"), type,
                             unsigned(ks_obj_get_type_qstr(arg)));
}

// A '-' sets no flag, just like no sign at all: both mean that only negative numbers carry a sign.
int sign_flags(const format_spec_t *spec) {
    return spec->sign == '+' ? PF_FLAG_SHOW_SIGN : spec->sign == ' ' ? PF_FLAG_SPACE_SIGN : 0;
}

// Maps an alignment to printer flags. '>' needs none, as right alignment is what the printer does
// without a flag. The flag for '=' comes from the caller because the float and integer printers
// use different ones; callers that print characters or text pass 0.
int align_flags(char align, int pad_after_sign_flag) {
    return align == '<' ? PF_FLAG_LEFT_ADJUST : align == '^' ? PF_FLAG_CENTER_ADJUST : align == '=' ? pad_after_sign_flag : 0;
}

void format_float(const ks_print_t *print, ks_float_t f, const format_spec_t *spec, char fill) {
    char type = spec->type;
    int flags = sign_flags(spec) | align_flags(spec->align, PF_FLAG_FLOAT_PAD_AFTER_SIGN) | ks_print_sep_flag(spec->sep);
    if (spec->alt) {
        flags |= PF_FLAG_SHOW_PREFIX;
    }
    // 'n' is treated as 'g', as is a spec without a type. '%' scales the value and has the printer
    // add the sign, so that it counts in the field: {:.1%} of 0.25 is printed as 25.0 with 'f' and
    // ends as "25.0%".
    if (type == 0 || type == 'n') {
        type = 'g';
    } else if (type == '%') {
        f *= 100.0f;
        type = 'f';
        flags |= PF_FLAG_ADD_PERCENT;
    }
    ks_print_float(print, f, type, flags, fill, spec->width, spec->prec);
}

void format_number(const ks_print_t *print, ks_obj_t arg, const format_spec_t *spec, char fill, bool is_str) {
    // Floats go first because the conversion works one way only: an integer accepts the float
    // codes, so {:.1f} of 3 gives "3.0", but a float with an integer code such as 'd' is a
    // ValueError.
    if (ks_obj_is_float(arg)) {
        if (spec->type && !strchr("eEfFgGn%", spec->type)) {
            raise_unknown_code(spec->type, arg);
        }
        format_float(print, ks_obj_float_get(arg), spec, fill);
        return;
    }
    int base = 10;
    switch (spec->type) {
        case 0: case 'd': case 'n': break;
        case 'x': case 'X': base = 16; break;
        case 'b': base = 2; break;
        case 'o': base = 8; break;
        // The integer is written as its character. Alignment still applies, and as the argument is
        // a number it defaults to the right: {:3c} of 65 gives "  A".
        case 'c':
            print_char(print, ks_obj_get_int(arg), is_str, align_flags(spec->align, 0), fill, spec->width);
            return;
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case '%':
            format_float(print, ks_obj_get_float(arg), spec, fill);
            return;
        // 's' ends here too, so {:s} of 5 is a ValueError. {!s:s} works, because the conversion
        // has already turned the number into a str.
        default: raise_unknown_code(spec->type, arg);
    }
    int flags = sign_flags(spec) | align_flags(spec->align, PF_FLAG_PAD_AFTER_SIGN) | ks_print_sep_flag(spec->sep);
    if (spec->alt) {
        flags |= PF_FLAG_SHOW_PREFIX | PF_FLAG_SHOW_OCTAL_LETTER;
    }
    ks_print_ks_int(print, arg, base, spec->type == 'X' ? 'A' : 'a', flags, fill, spec->width, -1);
}

// `arg` formatted by its format-spec text; a number, or anything else as its str text.
void format_with_spec(const ks_print_t *print, ks_obj_t arg, const uint8_t *spec_text, size_t spec_len) {
    format_spec_t spec;
    parse_spec(spec_text, spec_text + spec_len, &spec);
    bool number = is_number(arg);
    if (spec.sign && spec.type == 's') {
        ks_raise_ValueError(KS_ERROR_TEXT("sign not allowed in string format specifier"));
    }
    if (spec.sign && spec.type == 'c') {
        ks_raise_ValueError(KS_ERROR_TEXT("sign not allowed with integer format specifier 'c'"));
    }
    char fill = spec.fill ? spec.fill : ' ';
    // An explicit fill wins over the '0'. For a number without an alignment the zero also selects
    // '=', so {:05} of -42 gives "-0042". Text is only filled with zeros: {:05} of "ab" gives
    // "ab000".
    if (spec.zero) {
        fill = spec.fill ? spec.fill : '0';
        if (number && !spec.align) {
            spec.align = '=';
        }
    }
    // The default must be set after the zero step, which relies on align being 0 to know that none
    // was given.
    if (!spec.align) {
        spec.align = number ? '>' : '<';
    }
    if (number) {
        format_number(print, arg, &spec, fill, true);
        return;
    }
    if (spec.type && spec.type != 's') {
        raise_unknown_code(spec.type, arg);
    }
    if (spec.align == '=') {
        ks_raise_ValueError(KS_ERROR_TEXT("'=' alignment not allowed in string format specifier"));
    }
    // Catches a sign in a spec without a type; the test near the top only sees an explicit 's'.
    // For numbers such a sign is valid, so this must follow the numeric branch.
    if (spec.sign) {
        ks_raise_ValueError(KS_ERROR_TEXT("sign not allowed in string format specifier"));
    }
    size_t len;
    const uint8_t *data = ks_obj_str_get_data(text_of(arg, PRINT_STR), &len);
    // The precision is the largest number of characters taken from the text: {:.2} of "abc" gives
    // "ab". Cutting happens before padding, so the width applies to what is left.
    print_text(print, data, len, true, spec.prec, align_flags(spec.align, 0), fill, spec.width);
}

// Declared ahead because format_field and format_into call each other for nested fields.
void format_into(const ks_print_t *print, vstr_t *out, const uint8_t *p, const uint8_t *end, format_state_t *st);

// The argument a field names: the next one, a numbered one or a keyword.
ks_obj_t field_arg(format_state_t *st, const uint8_t *name, size_t name_len) {
    // Attribute and index lookups are refused before anything else, so a name such as "0.x" does
    // not end up as a keyword lookup.
    if (memchr(name, '.', name_len) || memchr(name, '[', name_len)) {
        ks_raise_NotImplementedError(KS_ERROR_TEXT("attributes not supported"));
    }
    size_t index;
    const uint8_t *digits_end = name;
    int number = read_digits(&digits_end, name + name_len);
    // The empty name must be tested before the all-digits case: read_digits consumes nothing from
    // it, so digits_end equals the end there too, and {} would be taken for {0}.
    if (name_len == 0) {
        if (st->used_manual) {
            ks_raise_ValueError(KS_ERROR_TEXT("can't switch from manual field numbering to automatic field numbering"));
        }
        st->used_auto = true;
        index = size_t(st->next_auto++);
    } else if (digits_end == name + name_len) {
        if (st->used_auto) {
            ks_raise_ValueError(KS_ERROR_TEXT("can't switch from automatic field numbering to manual field numbering"));
        }
        st->used_manual = true;
        // A huge number has saturated in read_digits, so it fails the range check below instead of
        // wrapping to a small valid index.
        index = size_t(number);
    } else {
        // Any name that is not all digits is a keyword, "1a" included. A call without keyword
        // arguments gives the same KeyError as a name that is missing.
        ks_obj_t key = ks_obj_new_str_via_qstr(reinterpret_cast<const char *>(name), name_len);
        ks_map_elem_t *e = st->kw_args ? ks_map_lookup(st->kw_args, key, KS_MAP_LOOKUP) : nullptr;
        if (!e) {
            ks_raise_type_arg(&ks_type_KeyError, key);
        }
        return e->value;
    }
    if (index >= st->n_args) {
        ks_raise_IndexError_varg(KS_ERROR_TEXT("%q index out of range"), unsigned(KS_QSTR_tuple));
    }
    return st->args[index];
}

// One replacement field, the text between its braces.
void format_field(const ks_print_t *print, format_state_t *st, const uint8_t *p, const uint8_t *end) {
    const uint8_t *name = p;
    while (p < end && *p != '!' && *p != ':') {
        p++;
    }
    // The field takes its own argument before its spec is looked at, and this order fixes the
    // numbering of nested fields: "{:{}}" with ("ab", 5) uses argument 0 as the value and 1 as the
    // width, giving "ab   ".
    ks_obj_t arg = field_arg(st, name, size_t(p - name));
    char conversion = 0;
    if (p < end && *p == '!') {
        if (end - p < 2 || (p[1] != 'r' && p[1] != 's')) {
            ks_raise_ValueError(KS_ERROR_TEXT("bad conversion specifier"));
        }
        conversion = char(p[1]);
        p += 2;
        if (p < end && *p != ':') {
            ks_raise_ValueError(KS_ERROR_TEXT("expected ':' after format specifier"));
        }
    }
    const uint8_t *spec = p < end ? p + 1 : end;  // past the ':'
    // With no spec, as in {}, {:} or {!r}, the text is written directly and number formatting is
    // bypassed. With a conversion and a spec, arg becomes a str first, so the spec is then applied
    // by the text rules even to a number.
    if (conversion || spec == end) {
        arg = text_of(arg, conversion == 'r' ? PRINT_REPR : PRINT_STR);
        if (spec == end) {
            size_t len;
            const uint8_t *data = ks_obj_str_get_data(arg, &len);
            print->print_strn(print->data, reinterpret_cast<const char *>(data), len);
            return;
        }
    }
    if (memchr(spec, '{', size_t(end - spec))) {
        // Nested fields are formatted first, with the same numbering.
        ks_cstack_check();
        vstr_t nested;
        ks_print_t nested_print;
        vstr_init_print(&nested, 16, &nested_print);
        format_into(&nested_print, &nested, spec, end, st);
        // The expanded text is parsed as a spec once. Braces that came from an argument are not
        // expanded again, so an argument's value cannot add fields.
        format_with_spec(print, arg, reinterpret_cast<const uint8_t *>(nested.buf), nested.len);
        return;
    }
    format_with_spec(print, arg, spec, size_t(end - spec));
}

[[noreturn]] void raise_unmatched(char brace) {
    ks_raise_ValueError_varg(KS_ERROR_TEXT("unmatched '%c' in format"), brace);
}

// The closing brace of the field opened just before p, counting nested braces.
const uint8_t *field_end(const uint8_t *p, const uint8_t *end) {
    // The depth starts at 1 for the brace already consumed. In "{:{}}" the inner pair goes to 2
    // and back to 1, and the last brace reaches 0. Doubled braces get no special treatment here:
    // they count one by one.
    for (int depth = 1; p < end; p++) {
        if (*p == '{') {
            depth++;
        } else if (*p == '}' && --depth == 0) {
            return p;
        }
    }
    raise_unmatched('{');
}

// Expands one stretch of format text, either the whole format or a nested spec. The printer must
// write into `out` itself: literal text is added to `out` directly while fields go through
// `print`, and their order holds only if both append to one buffer.
void format_into(const ks_print_t *print, vstr_t *out, const uint8_t *p, const uint8_t *end, format_state_t *st) {
    while (p < end) {
        const uint8_t *run = p;
        while (p < end && *p != '{' && *p != '}') {
            p++;
        }
        vstr_add_strn(out, reinterpret_cast<const char *>(run), size_t(p - run));
        if (p == end) {
            return;
        }
        // Doubled braces are tested first, so "{{}}" gives "{}" and not an error or a field. A '{'
        // as the last byte fails the p + 1 test and goes on to field_end, which finds nothing and
        // raises for it.
        if (p + 1 < end && p[1] == *p) {  // {{ or }}
            vstr_add_byte(out, *p);
            p += 2;
        } else if (*p == '}') {
            raise_unmatched('}');
        } else {
            const uint8_t *close = field_end(p + 1, end);
            format_field(print, st, p + 1, close);
            p = close + 1;
        }
    }
}

}  // namespace

ks_obj_t ks_str_format(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    size_t len;
    const uint8_t *fmt = ks_obj_str_get_data(args[0], &len);
    // ks_obj_str_get_data also accepts bytes, so those are turned away here. Once past this test
    // the format is an immutable str, so it is read in place, without the snapshot that the %
    // operator takes.
    if (!ks_obj_is_str(args[0])) {
        ks_str_raise_mismatch(args[0], KS_QSTR_str);
    }
    // args[0] is the format, so n_args must be at least 1 for the subtraction. Field {0} then
    // names args[1].
    format_state_t st = {args + 1, n_args - 1, kw_args, 0, false, false};
    vstr_t vstr;
    ks_print_t print;
    vstr_init_print(&vstr, len + 16, &print);
    format_into(&print, &vstr, fmt, fmt + len, &st);
    return ks_obj_new_str_from_vstr(&vstr);
}
