// The reader of case-table literals: a recursive descent over the text, one function per form.
#include "tests/unit/literal_reader.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"

namespace interp {

namespace {

void skip_space(const char **p) {
    while (**p == ' ') {
        (*p)++;
    }
}

// The bytes of a quoted literal, escapes decoded, appended to a vstr.
void read_quoted(const char **p, vstr_t *out) {
    // The opening quote is kept as the terminator, so the other kind of quote inside the text is
    // an ordinary byte.
    char quote = *(*p)++;
    while (**p && **p != quote) {
        char c = *(*p)++;
        if (c != '\\') {
            vstr_add_byte(out, uint8_t(c));
            continue;
        }
        c = *(*p)++;
        switch (c) {
            case 'n': vstr_add_byte(out, '\n'); break;
            case 't': vstr_add_byte(out, '\t'); break;
            case 'r': vstr_add_byte(out, '\r'); break;
            case 'x': {
                // Both digits go into a terminated buffer so that strtoul stops after them: for
                // \x41b it sees "41" and adds the byte 65, and the b is then read as a plain
                // character.
                char hex[3] = {(*p)[0], (*p)[1], 0};
                *p += 2;
                vstr_add_byte(out, uint8_t(strtoul(hex, nullptr, 16)));
                break;
            }
            default: vstr_add_byte(out, uint8_t(c)); break;
        }
    }
    (*p)++;
}

ks_obj_t literal(const char **p);

// Items up to the closing character, into a fresh list.
ks_obj_t literal_items(const char **p, char close) {
    ks_obj_t list = ks_obj_new_list(0, nullptr);
    // A close of 0 leaves the end of the text as the only stop, which is how literals reads a
    // whole row of items.
    for (skip_space(p); **p && **p != close; skip_space(p)) {
        ks_obj_list_append(list, literal(p));
        skip_space(p);
        // The comma is taken if it is there, so a trailing one adds no item. Both (1,) and (1)
        // give a tuple of one: parentheses here are not a grouping.
        if (**p == ',') {
            (*p)++;
        }
    }
    if (**p == close) {
        (*p)++;
    }
    return list;
}

ks_obj_t literal(const char **p) {
    skip_space(p);
    if (**p == '\'' || **p == '"' || (**p == 'b' && ((*p)[1] == '\'' || (*p)[1] == '"'))) {
        bool is_bytes = **p == 'b';
        *p += is_bytes;
        vstr_t vstr;
        vstr_init(&vstr, 16);
        read_quoted(p, &vstr);
        return is_bytes ? ks_obj_new_bytes_from_vstr(&vstr) : ks_obj_new_str_from_vstr(&vstr);
    }
    if (**p == '(' || **p == '[') {
        bool is_tuple = **p == '(';
        (*p)++;
        // The number of items is not known before the closing character, so a tuple's items are
        // gathered in a list first and then passed on as its array.
        ks_obj_t list = literal_items(p, is_tuple ? ')' : ']');
        if (!is_tuple) {
            return list;
        }
        size_t n;
        ks_obj_t *items;
        ks_obj_get_array(list, &n, &items);
        return ks_obj_new_tuple(n, items);
    }
    if (**p == '{') {
        (*p)++;
        ks_obj_t dict = ks_obj_new_dict(0);
        for (skip_space(p); **p && **p != '}'; skip_space(p)) {
            ks_obj_t key = literal(p);
            skip_space(p);
            (*p)++;  // ':'
            ks_obj_dict_store(dict, key, literal(p));
            skip_space(p);
            if (**p == ',') {
                (*p)++;
            }
        }
        (*p)++;
        return dict;
    }
    static const struct {
        const char *word;
        ks_obj_t value;
    } words[] = {{"None", ks_const_none}, {"True", ks_const_true}, {"False", ks_const_false}};
    for (const auto &w : words) {
        if (strncmp(*p, w.word, strlen(w.word)) == 0) {
            *p += strlen(w.word);
            return w.value;
        }
    }
    const char *start = *p;
    // Base 0 lets the prefix choose the base, so 0x10 reads as 16.
    long n = strtol(start, const_cast<char **>(p), 0);
    // For -1.5 strtol stops at the point with -1, so the number is read again from start as a
    // float. Text such as .5, where strtol takes nothing, comes here too.
    if (*p == start || **p == '.' || **p == 'e') {
        ks_float_t f = strtof(start, const_cast<char **>(p));
        EXPECT_NE(*p, start) << "not a literal: " << start;
        if (*p == start) {
            (*p)++;  // never loop on text that is no literal
        }
        return ks_obj_new_float(f);
    }
    return KS_OBJ_NEW_SMALL_INT(ks_int_t(n));
}

}  // namespace

ks_obj_t literals(const char *text) {
    const char *p = text;
    return literal_items(&p, 0);
}

ks_obj_t one_literal(const char *text) {
    const char *p = text;
    return literal(&p);
}

}  // namespace interp
