// Statement continuation and name completion for the friendly prompt.
//
// Continuation is decided on the raw text with a small scanner (quotes, brackets, a final
// backslash, the compound keywords), not by the parser, so it costs nothing per line and
// never raises. Completion walks every interned string: a name can only be an attribute if
// it is interned, so this finds them all without asking the objects to list themselves.
#include "shared/runtime/repl.h"

#include <string.h>

#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/seam.h"

// ---- continuation ----------------------------------------------------------------------------

static bool is_id_char(char c) {
    // Bytes from 0x80 up count as part of a name, so a keyword followed directly by a UTF-8 letter
    // is not taken for the keyword.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           (static_cast<unsigned char>(c) >= 0x80);
}

// The character after the word must not continue a name: "if(x):" matches "if", while "iffy = 1"
// does not. A match proves that input holds at least n characters, so input[n] is at worst the
// terminating NUL.
static bool starts_with_word(const char *input, const char *word) {
    size_t n = strlen(word);
    return strncmp(input, word, n) == 0 && !is_id_char(input[n]);
}

// Looks only at the very start of the text. A decorator counts too, because its definition has yet
// to follow.
static bool starts_compound_statement(const char *input) {
    static const char *const keywords[] = {"if", "while", "for", "try", "with", "def", "class", "async"};
    if (input[0] == '@') {
        return true;
    }
    for (const char *kw : keywords) {
        if (starts_with_word(input, kw)) {
            return true;
        }
    }
    return false;
}

// The kind of string the scan is inside; only the same kind of quote can end it.
enum quote_t { Q_NONE, Q_1_SINGLE, Q_1_DOUBLE, Q_3_SINGLE, Q_3_DOUBLE };

bool ks_repl_continue_with_input(const char *input) {
    size_t len = strlen(input);
    // Also keeps the input[len - 1] tests below in bounds.
    if (len == 0) {
        return false;
    }
    quote_t quote = Q_NONE;
    int paren = 0, brack = 0, brace = 0;
    for (size_t i = 0; i < len; i++) {
        char c = input[i];
        if (c == '\'' || c == '"') {
            bool single = c == '\'';
            quote_t one = single ? Q_1_SINGLE : Q_1_DOUBLE;
            quote_t three = single ? Q_3_SINGLE : Q_3_DOUBLE;
            // Tried before the single quote, since otherwise """ would read as an empty string
            // followed by an opening quote. Inside a one-quote string the triple is not special,
            // and its first quote closes the string below.
            if (i + 2 < len && input[i + 1] == c && input[i + 2] == c) {
                if (quote == Q_NONE || quote == three) {
                    quote = quote == three ? Q_NONE : three;
                    i += 2;
                    continue;
                }
            }
            // A quote of the other kind is plain text: the apostrophe in "it's" leaves the state
            // at Q_1_DOUBLE.
            if (quote == Q_NONE || quote == one) {
                quote = quote == one ? Q_NONE : one;
            }
        } else if (c == '\\' && quote != Q_NONE && i + 1 < len &&
                   (input[i + 1] == '\'' || input[i + 1] == '"' || input[i + 1] == '\\')) {
            i++;
        } else if (quote == Q_NONE) {
            switch (c) {
                case '(': paren++; break;
                case ')': paren--; break;
                case '[': brack++; break;
                case ']': brack--; break;
                case '{': brace++; break;
                case '}': brace--; break;
                default: break;
            }
        }
    }
    if (quote == Q_3_SINGLE || quote == Q_3_DOUBLE) {
        return true;
    }
    // An unfinished one-quote string cannot go on to another line, so it cancels the open bracket:
    // print("abc counts as complete and is not held back for more input.
    if ((paren > 0 || brack > 0 || brace > 0) && quote == Q_NONE) {
        return true;
    }
    if (input[len - 1] == '\\') {
        return true;
    }
    // "if x:" and "if x:" plus an indented line both ask for more; only a text ending in a line
    // break, left by an empty last line, finishes the block.
    return starts_compound_statement(input) && input[len - 1] != '\n';
}

// ---- completion ----------------------------------------------------------------------------------

// The object a dotted part is looked up on; null stands for the main module, whose
// attributes are its globals.
static bool has_attribute(ks_obj_t obj, qstr name) {
    if (obj == KS_OBJ_NULL) {
        ks_map_elem_t *elem = ks_map_lookup(&KS_STATE_VM(dict_main).map, KS_OBJ_NEW_QSTR(name), KS_MAP_LOOKUP);
        return elem != nullptr;
    }
    ks_obj_t dest[2];
    ks_load_method_protected(obj, name, dest, true);
    return dest[0] != KS_OBJ_NULL;
}

// Call only after has_attribute returned true for the same pair: the global lookup is dereferenced
// without a null check.
static ks_obj_t attribute(ks_obj_t obj, qstr name) {
    if (obj == KS_OBJ_NULL) {
        return ks_map_lookup(&KS_STATE_VM(dict_main).map, KS_OBJ_NEW_QSTR(name), KS_MAP_LOOKUP)->value;
    }
    ks_obj_t dest[2];
    ks_load_method_protected(obj, name, dest, true);
    if (dest[1] != KS_OBJ_NULL) {
        return ks_load_attr(obj, name);  // a method: complete on the bound method
    }
    return dest[0];
}

// Built-in module names, for "import " completion: both module tables.
static bool is_builtin_module(qstr name) {
    ks_obj_t key = KS_OBJ_NEW_QSTR(name);
    for (const ks_obj_dict_t *table : {&ks_builtin_module_table, &ks_builtin_extensible_module_table}) {
        if (ks_map_lookup(const_cast<ks_map_t *>(&table->map), key, KS_MAP_LOOKUP) != nullptr) {
            return true;
        }
    }
    return false;
}

// One past the highest interned string number: the strings of the earlier pools plus those of the
// last one. Zero without a pool, so the search loop does not run.
static size_t qstr_count(void) {
    const qstr_pool_t *pool = KS_STATE_VM(last_pool);
    return pool ? pool->total_prev_len + pool->len : 0;
}

// The caller sets the prefix, the object and the module switch; find_candidates fills in the rest,
// and print_candidates walks again from first to last.
struct candidates_t {
    const char *prefix;
    size_t prefix_len;
    ks_obj_t obj;
    bool modules;  // module names instead of attributes
    qstr first, last;
    size_t count;
    size_t common_len;  // of all candidates so far
};

static bool is_candidate(const candidates_t *c, qstr q) {
    size_t len;
    const char *s = reinterpret_cast<const char *>(qstr_data(q, &len));
    if (len < c->prefix_len || strncmp(s, c->prefix, c->prefix_len) != 0) {
        return false;
    }
    // Names with a leading underscore are offered only once something has been typed.
    if (c->prefix_len == 0 && s[0] == '_') {
        return false;
    }
    // The costlier lookup comes last, for names that already passed the prefix test.
    return c->modules ? is_builtin_module(q) : has_attribute(c->obj, q);
}

static void find_candidates(candidates_t *c) {
    size_t n = qstr_count();
    for (qstr q = 2; q < n; q++) {
        if (!is_candidate(c, q)) {
            continue;
        }
        size_t len;
        const char *s = reinterpret_cast<const char *>(qstr_data(q, &len));
        if (c->count == 0) {
            c->first = q;
            c->common_len = len;
        } else {
            const char *f = qstr_str(c->first);
            size_t k = 0;
            // Comparing with the first name is enough, as all earlier candidates share its first
            // common_len characters. "print" followed by "property" cuts the length from 5 to 2.
            while (k < c->common_len && k < len && f[k] == s[k]) {
                k++;
            }
            c->common_len = k;
        }
        c->last = q;
        c->count++;
    }
}

// Columns 16 wide on lines of at most 64; the first name starts a fresh line.
static void print_candidates(const candidates_t *c, const ks_print_t *print) {
    constexpr size_t SLOT = 16, LINE = 4 * SLOT;
    // Starting with a full line makes the first name fail the fit test and so begin with a line
    // break.
    size_t line_len = LINE;
    for (qstr q = c->first; q <= c->last; q++) {
        if (!is_candidate(c, q)) {
            continue;
        }
        size_t len;
        const char *s = reinterpret_cast<const char *>(qstr_data(q, &len));
        // Pads to the next multiple of 16, with at least two spaces between names: after 5
        // characters the gap is 11, after 15 it is 1 and grows to 17, so the next name starts at
        // column 32.
        size_t gap = (line_len + SLOT - 1) / SLOT * SLOT - line_len;
        if (gap < 2) {
            gap += SLOT;
        }
        if (line_len + gap + len <= LINE) {
            ks_print_padding(print, ' ', int(gap));
            print->print_strn(print->data, s, len);
            line_len += gap + len;
        } else {
            print->print_strn(print->data, "\n", 1);
            print->print_strn(print->data, s, len);
            line_len = len;
        }
    }
    print->print_strn(print->data, "\n", 1);
}

// The dot is included so that a whole chain such as "sys.path" is picked up as one word.
static bool is_word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

int ks_repl_autocomplete(const char *str, size_t len, const ks_print_t *print, const char **compl_str) {
    const char *end = str + len;
    const char *word = end;
    // For "x = sys.pa" this stops at "sys.pa"; the loop below then resolves "sys" from the globals
    // and leaves "pa" as the prefix.
    while (word > str && is_word_char(word[-1])) {
        word--;
    }
    candidates_t c = {nullptr, 0, KS_OBJ_NULL, false, 0, 0, 0, 0};
    // Every dotted part but the last names an object to look in.
    const char *part = word;
    for (;;) {
        const char *dot = static_cast<const char *>(memchr(part, '.', size_t(end - part)));
        if (dot == nullptr) {
            break;
        }
        // Only searches for the name; 0 means it was never interned and so cannot be an attribute.
        qstr q = qstr_find_strn(part, size_t(dot - part));
        if (q == 0 || !has_attribute(c.obj, q)) {
            return 0;
        }
        c.obj = attribute(c.obj, q);
        part = dot + 1;
    }
    c.prefix = part;
    c.prefix_len = size_t(end - part);
    // The length test keeps the seven-character comparison inside str.
    c.modules = len > 6 && strncmp(str, "import ", 7) == 0;
    find_candidates(&c);

    if (c.count == 0) {
        static const char import_word[] = "import ";
        size_t n = size_t(end - word);
        // With nothing else matching, the start of a line can grow into the keyword itself: "im"
        // gives n = 2 and the 5 characters "port ".
        if (word == str && n >= 1 && n <= 6 && strncmp(word, import_word, n) == 0) {
            *compl_str = import_word + n;
            return int(sizeof(import_word) - 1 - n);
        }
        return 0;
    }
    // A sole candidate has its full length as common_len, so its whole remainder is inserted, or 0
    // characters if it is already complete. Several candidates yield just their shared part; the
    // text at *compl_str runs on past the returned count.
    if (c.count == 1 || c.common_len > c.prefix_len) {
        *compl_str = qstr_str(c.first) + c.prefix_len;
        return int(c.common_len - c.prefix_len);
    }
    // Several names match and share nothing beyond the prefix, so there is nothing to insert and
    // the choices are listed.
    print_candidates(&c, print);
    return -1;
}
