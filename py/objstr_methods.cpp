// The methods of str and bytes (shared with the byte arrays), as plain functions with the
// signatures of the built-in function objects (args[0] is always self), and the two
// method tables.
//
// Positions given to a str method are characters and are walked through the UTF-8; every
// search itself is byte-wise, which is exact because a valid UTF-8 needle can only match a
// valid UTF-8 text at character boundaries. Results are new objects of self's kind (a str
// result reuses an interned text), or self itself when nothing changed.
#include <string.h>

#include "py/malloc.h"
#include "py/objarray.h"
#include "py/objfun.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"

namespace {

// ---- helpers -------------------------------------------------------------------------------------

// An empty result of self's type: the shared empty str or bytes, or a new byte array.
ks_obj_t empty_like(ks_obj_t self) {
    if (ks_obj_is_str(self)) {
        return ks_const_empty_str;
    }
    return ks_str_result_type(self) == &ks_type_bytearray ? ks_obj_new_bytearray(0, nullptr) : ks_const_empty_bytes;
}

// The result of a method that may change nothing: self itself when it is an exact str or
// bytes and the text is all of it, else a new object.
ks_obj_t slice_result(ks_obj_t self, const uint8_t *data, size_t len, const uint8_t *begin, const uint8_t *end) {
    if (begin == data && size_t(end - begin) == len && ks_obj_is_str_or_bytes(self)) {
        return self;
    }
    if (begin == end) {
        return empty_like(self);
    }
    return ks_str_new_like(self, begin, size_t(end - begin));
}

// The [begin, end) stretch of self's text that the optional arguments select, and the
// index of its start.
struct text_range_t {
    ks_str_pos_t start;
    const uint8_t *end;
};

// The range that args[first] and args[first + 1] select, as slice bounds (clamped; None
// means the default). The end is walked to from the start, not from the text's beginning.
text_range_t get_range(ks_obj_t self, const uint8_t *data, size_t len, size_t n_args, const ks_obj_t *args,
                       size_t first) {
    text_range_t r = {{data, 0}, data + len};
    if (n_args > first && args[first] != ks_const_none) {
        r.start = ks_str_locate(self, data, len, args[first], true, r.start);
    }
    if (n_args > first + 1 && args[first + 1] != ks_const_none) {
        r.end = ks_str_locate(self, data, len, args[first + 1], true, r.start).ptr;
    }
    return r;
}

// The index (characters for a str, bytes otherwise) of p, which lies in the range: counted
// from the range's start when its index is known.
size_t position_of(ks_obj_t self, const uint8_t *data, const text_range_t &r, const uint8_t *p) {
    if (!ks_obj_is_str(self)) {
        return size_t(p - data);
    }
    if (r.start.index == KS_STR_INDEX_UNKNOWN) {
        return utf8_charlen(data, size_t(p - data));
    }
    return r.start.index + utf8_charlen(r.start.ptr, size_t(p - r.start.ptr));
}

const uint8_t *find_last(const uint8_t *hay, size_t hay_len, const uint8_t *needle, size_t needle_len) {
    if (needle_len > hay_len) {
        return nullptr;
    }
    for (size_t i = hay_len - needle_len + 1; i > 0; i--) {
        if (memcmp(hay + i - 1, needle, needle_len) == 0) {
            return hay + i - 1;
        }
    }
    return nullptr;
}

ks_obj_t new_piece(ks_obj_t self, const uint8_t *begin, const uint8_t *end) {
    return begin == end ? empty_like(self) : ks_str_new_like(self, begin, size_t(end - begin));
}

[[noreturn]] void raise_empty_separator() { ks_raise_ValueError(KS_ERROR_TEXT("empty separator")); }

// The count check of the built-in function objects, for the methods that are also called
// directly with an argument array.
void check_at_most(size_t n_args, size_t max) { ks_arg_check_num(n_args, 0, 1, max, false); }

// ---- find, rfind, index, rindex, count ----------------------------------------------------------------

ks_obj_t finder(size_t n_args, const ks_obj_t *args, bool from_right, bool is_index) {
    ks_obj_t self = args[0];
    size_t sub_len;
    ks_str_self_t view;
    const uint8_t *data = ks_str_self_data(self, &view);
    size_t len = view.len;
    const uint8_t *sub = ks_str_arg_data(self, args[1], &sub_len);
    text_range_t r = get_range(self, data, len, n_args, args, 2);
    const uint8_t *begin = r.start.ptr, *found = nullptr;
    if (begin <= r.end) {
        size_t range = size_t(r.end - begin);
        found = from_right ? find_last(begin, range, sub, sub_len) : ks_str_find(begin, range, sub, sub_len);
    }
    if (found) {
        return KS_OBJ_NEW_SMALL_INT(ks_int_t(position_of(self, data, r, found)));
    }
    if (is_index) {
        ks_raise_ValueError(KS_ERROR_TEXT("substring not found"));
    }
    return KS_OBJ_NEW_SMALL_INT(-1);
}

}  // namespace

ks_obj_t ks_str_find(size_t n_args, const ks_obj_t *args) { return finder(n_args, args, false, false); }
ks_obj_t ks_str_rfind(size_t n_args, const ks_obj_t *args) { return finder(n_args, args, true, false); }
ks_obj_t ks_str_index(size_t n_args, const ks_obj_t *args) { return finder(n_args, args, false, true); }
ks_obj_t ks_str_rindex(size_t n_args, const ks_obj_t *args) { return finder(n_args, args, true, true); }

// Non-overlapping occurrences; an empty needle is found at every position, ends included.
ks_obj_t ks_str_count(size_t n_args, const ks_obj_t *args) {
    ks_obj_t self = args[0];
    size_t sub_len;
    ks_str_self_t view;
    const uint8_t *data = ks_str_self_data(self, &view);
    size_t len = view.len;
    const uint8_t *sub = ks_str_arg_data(self, args[1], &sub_len);
    text_range_t r = get_range(self, data, len, n_args, args, 2);
    const uint8_t *begin = r.start.ptr, *end = r.end;
    if (begin > end) {
        return KS_OBJ_NEW_SMALL_INT(0);
    }
    if (sub_len == 0) {
        size_t positions = ks_obj_is_str(self) ? utf8_charlen(begin, size_t(end - begin)) : size_t(end - begin);
        return KS_OBJ_NEW_SMALL_INT(ks_int_t(positions + 1));
    }
    ks_int_t n = 0;
    for (const uint8_t *p = begin; (p = ks_str_find(p, size_t(end - p), sub, sub_len)) != nullptr; p += sub_len) {
        n++;
    }
    return KS_OBJ_NEW_SMALL_INT(n);
}

// ---- join ---------------------------------------------------------------------------------------------

namespace {

// The length of an item that may join self, or SIZE_MAX when it may not: a str for a str;
// any bytes-like object (bytes, bytearray, a view or an array) for the others.
size_t join_item_length(ks_obj_t self, ks_obj_t item) {
    size_t len;
    if (ks_obj_is_str(self) || ks_obj_is_str(item)) {
        if (!ks_obj_is_str(self) || !ks_obj_is_str(item)) {
            return SIZE_MAX;
        }
        ks_obj_str_get_data(item, &len);
        return len;
    }
    if (ks_obj_is_str_or_bytes(item)) {
        ks_obj_str_get_data(item, &len);
        return len;
    }
    ks_buffer_info_t info;
    return ks_get_buffer(item, &info, KS_BUFFER_READ) ? info.len : SIZE_MAX;
}

}  // namespace

// The items are gathered into a list of our own first (a tuple is used as it is), so that
// nothing the caller holds can change them between the measuring and the copying pass; the
// copying pass still never writes more than was measured (a finaliser run by an allocation
// may resize a byte array in between).
ks_obj_t ks_str_join(ks_obj_t self, ks_obj_t iterable) {
    size_t n;
    ks_obj_t *items;
    if (ks_obj_is_exact_type(iterable, &ks_type_tuple)) {
        ks_obj_get_array(iterable, &n, &items);
    } else if (ks_obj_is_exact_type(iterable, &ks_type_list)) {
        ks_obj_get_array(iterable, &n, &items);
        ks_obj_get_array(ks_obj_new_list(n, items), &n, &items);
    } else {
        ks_obj_t list = ks_obj_new_list(0, nullptr);
        ks_obj_iter_buf_t iter_buf;
        ks_obj_t iter = ks_getiter(iterable, &iter_buf);
        for (ks_obj_t item; (item = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION;) {
            ks_obj_list_append(list, item);
        }
        ks_obj_get_array(list, &n, &items);
    }
    ks_str_self_t sep;
    ks_str_self_data(self, &sep);
    size_t total = 0;
    for (size_t i = 0; i < n; i++) {
        size_t item_len = join_item_length(self, items[i]);
        if (item_len == SIZE_MAX) {
            ks_raise_TypeError(KS_ERROR_TEXT("join expects a list of str/bytes objects consistent with self object"));
        }
        size_t add = item_len + (i > 0 ? sep.len : 0);
        if (add < item_len || add > SIZE_MAX - 1 - total) {
            m_malloc_fail(SIZE_MAX);
        }
        total += add;
    }
    vstr_t vstr;
    vstr_init(&vstr, total + 1);
    for (size_t i = 0; i < n; i++) {
        ks_str_self_t item;
        ks_str_self_data(items[i], &item);
        if (i > 0 && sep.len <= total - vstr.len) {
            vstr_add_strn(&vstr, reinterpret_cast<const char *>(sep.data), sep.len);
        }
        size_t room = total - vstr.len;
        vstr_add_strn(&vstr, reinterpret_cast<const char *>(item.data), item.len < room ? item.len : room);
    }
    return ks_str_new_like_from_vstr(self, &vstr);
}

// ---- split, rsplit, splitlines ------------------------------------------------------------------------------

namespace {

bool byte_is_space(uint8_t b) { return unichar_isspace(b); }

// Runs of white space separate the items; empty items are dropped. After maxsplit splits
// the rest (its leading white space skipped) is the last item.
void split_whitespace(ks_obj_t self, ks_obj_t list, const uint8_t *p, const uint8_t *end, ks_int_t maxsplit) {
    for (;;) {
        while (p < end && byte_is_space(*p)) {
            p++;
        }
        if (p == end) {
            return;
        }
        if (maxsplit == 0) {
            ks_obj_list_append(list, new_piece(self, p, end));
            return;
        }
        const uint8_t *q = p;
        while (q < end && !byte_is_space(*q)) {
            q++;
        }
        ks_obj_list_append(list, new_piece(self, p, q));
        p = q;
        maxsplit--;
    }
}

void split_at(ks_obj_t self, ks_obj_t list, const uint8_t *p, const uint8_t *end, const uint8_t *sep, size_t sep_len,
              ks_int_t maxsplit) {
    for (;;) {
        const uint8_t *found = maxsplit == 0 ? nullptr : ks_str_find(p, size_t(end - p), sep, sep_len);
        if (!found) {
            ks_obj_list_append(list, new_piece(self, p, end));
            return;
        }
        ks_obj_list_append(list, new_piece(self, p, found));
        p = found + sep_len;
        maxsplit--;
    }
}

// From the right, gathering the items last first, then turning the list around.
void rsplit_at(ks_obj_t self, ks_obj_t list, const uint8_t *data, const uint8_t *end, const uint8_t *sep,
               size_t sep_len, ks_int_t maxsplit) {
    for (;;) {
        const uint8_t *found = maxsplit == 0 ? nullptr : find_last(data, size_t(end - data), sep, sep_len);
        if (!found) {
            ks_obj_list_append(list, new_piece(self, data, end));
            break;
        }
        ks_obj_list_append(list, new_piece(self, found + sep_len, end));
        end = found;
        maxsplit--;
    }
    size_t n;
    ks_obj_t *items;
    ks_obj_get_array(list, &n, &items);
    for (size_t i = 0; i < n / 2; i++) {
        ks_obj_t t = items[i];
        items[i] = items[n - 1 - i];
        items[n - 1 - i] = t;
    }
}

ks_obj_t splitter(size_t n_args, const ks_obj_t *args, bool from_right) {
    check_at_most(n_args, 3);
    ks_obj_t self = args[0];
    ks_str_self_t view;
    const uint8_t *data = ks_str_self_data(self, &view);
    size_t len = view.len;
    ks_int_t maxsplit = n_args > 2 ? ks_obj_get_int(args[2]) : -1;
    ks_obj_t list = ks_obj_new_list(0, nullptr);
    if (n_args < 2 || args[1] == ks_const_none) {
        if (from_right && maxsplit >= 0) {
            ks_raise_NotImplementedError(KS_ERROR_TEXT("rsplit(None,n)"));
        }
        split_whitespace(self, list, data, data + len, maxsplit);
        return list;
    }
    size_t sep_len;
    const uint8_t *sep = ks_str_arg_data(self, args[1], &sep_len);
    if (sep_len == 0) {
        raise_empty_separator();
    }
    if (from_right) {
        rsplit_at(self, list, data, data + len, sep, sep_len, maxsplit);
    } else {
        split_at(self, list, data, data + len, sep, sep_len, maxsplit);
    }
    return list;
}

}  // namespace

ks_obj_t ks_str_split(size_t n_args, const ks_obj_t *args) { return splitter(n_args, args, false); }
ks_obj_t ks_str_rsplit(size_t n_args, const ks_obj_t *args) { return splitter(n_args, args, true); }

// Lines end at "\n", "\r" or "\r\n"; a final line ending starts no further (empty) line.
ks_obj_t ks_str_splitlines(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_keepends, KS_ARG_BOOL, {.u_bool = false}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all(n_args - 1, args + 1, kw_args, KS_ARRAY_SIZE(allowed), allowed, vals);
    bool keep = vals[0].u_bool;
    ks_obj_t self = args[0];
    ks_str_self_t view;
    const uint8_t *data = ks_str_self_data(self, &view);
    size_t len = view.len;
    const uint8_t *end = data + len;
    ks_obj_t list = ks_obj_new_list(0, nullptr);
    for (const uint8_t *p = data; p < end;) {
        const uint8_t *q = p;
        while (q < end && *q != '\n' && *q != '\r') {
            q++;
        }
        const uint8_t *next = q;
        if (next < end) {
            next += (next[0] == '\r' && next + 1 < end && next[1] == '\n') ? 2 : 1;
        }
        ks_obj_list_append(list, new_piece(self, p, keep ? next : q));
        p = next;
    }
    return list;
}

// ---- startswith, endswith --------------------------------------------------------------------------------

namespace {

bool affix_matches(ks_obj_t self, ks_obj_t affix, const uint8_t *begin, const uint8_t *end, bool at_end) {
    size_t affix_len;
    const uint8_t *a = ks_str_arg_data(self, affix, &affix_len);
    if (begin > end || affix_len > size_t(end - begin)) {
        return false;
    }
    return memcmp(at_end ? end - affix_len : begin, a, affix_len) == 0;
}

// The affix may be a tuple of them: any one matching is enough.
ks_obj_t affix_test(size_t n_args, const ks_obj_t *args, bool at_end) {
    ks_obj_t self = args[0];
    ks_str_self_t view;
    const uint8_t *data = ks_str_self_data(self, &view);
    size_t len = view.len;
    text_range_t r = get_range(self, data, len, n_args, args, 2);
    const uint8_t *begin = r.start.ptr, *end = r.end;
    if (ks_obj_is_tuple_compatible(args[1])) {
        size_t n;
        ks_obj_t *items;
        ks_obj_get_array(args[1], &n, &items);
        for (size_t i = 0; i < n; i++) {
            if (affix_matches(self, items[i], begin, end, at_end)) {
                return ks_const_true;
            }
        }
        return ks_const_false;
    }
    return ks_obj_new_bool(affix_matches(self, args[1], begin, end, at_end));
}

}  // namespace

ks_obj_t ks_str_startswith(size_t n_args, const ks_obj_t *args) { return affix_test(n_args, args, false); }
ks_obj_t ks_str_endswith(size_t n_args, const ks_obj_t *args) { return affix_test(n_args, args, true); }

// ---- strip, lstrip, rstrip -----------------------------------------------------------------------------------

namespace {

const uint8_t default_strip_chars[] = " \t\n\r\v\f";

// Whether the character (or byte) at [p, next) is one of `chars`; for a str the match of a
// whole character's bytes inside valid UTF-8 is a match of that character.
bool in_chars(const uint8_t *chars, size_t chars_len, const uint8_t *p, const uint8_t *next) {
    return ks_str_find(chars, chars_len, p, size_t(next - p)) != nullptr;
}

enum strip_side_t : uint8_t { STRIP_LEFT = 1, STRIP_RIGHT = 2, STRIP_BOTH = 3 };

ks_obj_t stripper(size_t n_args, const ks_obj_t *args, strip_side_t side) {
    check_at_most(n_args, 2);
    ks_obj_t self = args[0];
    size_t chars_len = sizeof(default_strip_chars) - 1;
    ks_str_self_t view;
    const uint8_t *data = ks_str_self_data(self, &view);
    size_t len = view.len;
    const uint8_t *chars = default_strip_chars;
    if (n_args > 1 && args[1] != ks_const_none) {
        chars = ks_str_arg_data(self, args[1], &chars_len);
    }
    bool is_str = ks_obj_is_str(self);
    const uint8_t *begin = data, *end = data + len;
    if (side & STRIP_LEFT) {
        while (begin < end) {
            const uint8_t *next = is_str ? utf8_next_char(begin, end) : begin + 1;
            if (!in_chars(chars, chars_len, begin, next)) {
                break;
            }
            begin = next;
        }
    }
    if (side & STRIP_RIGHT) {
        while (end > begin) {
            const uint8_t *prev = is_str ? utf8_prev_char(end, begin) : end - 1;
            if (!in_chars(chars, chars_len, prev, end)) {
                break;
            }
            end = prev;
        }
    }
    return slice_result(self, data, len, begin, end);
}

}  // namespace

ks_obj_t ks_str_strip(size_t n_args, const ks_obj_t *args) { return stripper(n_args, args, STRIP_BOTH); }
ks_obj_t ks_str_lstrip(size_t n_args, const ks_obj_t *args) { return stripper(n_args, args, STRIP_LEFT); }
ks_obj_t ks_str_rstrip(size_t n_args, const ks_obj_t *args) { return stripper(n_args, args, STRIP_RIGHT); }

// ---- replace --------------------------------------------------------------------------------------------------

namespace {

// An empty `old` matches at every character boundary, both ends included: the
// replacement goes before each character and after the last.
ks_obj_t replace_empty(ks_obj_t self, const uint8_t *data, size_t len, const uint8_t *rep, size_t rep_len,
                       ks_int_t limit) {
    bool is_str = ks_obj_is_str(self);
    size_t positions = (is_str ? utf8_charlen(data, len) : len) + 1;
    size_t count = limit >= 0 && size_t(limit) < positions ? size_t(limit) : positions;
    if (count == 0) {
        return slice_result(self, data, len, data, data + len);
    }
    if (rep_len && count > (SIZE_MAX / 2 - len) / rep_len) {
        m_malloc_fail(SIZE_MAX);
    }
    vstr_t vstr;
    vstr_init(&vstr, len + count * rep_len + 1);
    const uint8_t *p = data, *end = data + len;
    for (size_t i = 0; i < count; i++) {
        vstr_add_strn(&vstr, reinterpret_cast<const char *>(rep), rep_len);
        if (p < end) {
            const uint8_t *next = is_str ? utf8_next_char(p, end) : p + 1;
            vstr_add_strn(&vstr, reinterpret_cast<const char *>(p), size_t(next - p));
            p = next;
        }
    }
    vstr_add_strn(&vstr, reinterpret_cast<const char *>(p), size_t(end - p));
    return ks_str_new_like_from_vstr(self, &vstr);
}

}  // namespace

// Two passes: count the replacements (so the result is allocated once, its size checked),
// then build it. A count below 0, or none, replaces every occurrence.
ks_obj_t ks_str_replace(size_t n_args, const ks_obj_t *args) {
    check_at_most(n_args, 4);
    ks_obj_t self = args[0];
    size_t old_len, rep_len;
    ks_str_self_t view;
    const uint8_t *data = ks_str_self_data(self, &view);
    size_t len = view.len;
    const uint8_t *old = ks_str_arg_data(self, args[1], &old_len);
    const uint8_t *rep = ks_str_arg_data(self, args[2], &rep_len);
    ks_int_t limit = n_args > 3 ? ks_obj_get_int(args[3]) : -1;
    if (old_len == 0) {
        return replace_empty(self, data, len, rep, rep_len, limit);
    }
    const uint8_t *end = data + len;
    size_t count = 0;
    for (const uint8_t *p = data; (limit < 0 || ks_int_t(count) < limit) &&
                                  (p = ks_str_find(p, size_t(end - p), old, old_len)) != nullptr;
         p += old_len) {
        count++;
    }
    if (count == 0) {
        return slice_result(self, data, len, data, end);
    }
    size_t grow = rep_len > old_len ? rep_len - old_len : 0;
    if (grow && count > (SIZE_MAX / 2 - len) / grow) {
        m_malloc_fail(SIZE_MAX);
    }
    vstr_t vstr;
    vstr_init(&vstr, len + count * grow + 1);
    const uint8_t *p = data;
    for (size_t done = 0; done < count; done++) {
        const uint8_t *m = ks_str_find(p, size_t(end - p), old, old_len);
        vstr_add_strn(&vstr, reinterpret_cast<const char *>(p), size_t(m - p));
        vstr_add_strn(&vstr, reinterpret_cast<const char *>(rep), rep_len);
        p = m + old_len;
    }
    vstr_add_strn(&vstr, reinterpret_cast<const char *>(p), size_t(end - p));
    return ks_str_new_like_from_vstr(self, &vstr);
}

// ---- partition, rpartition, center ------------------------------------------------------------------------------

namespace {

ks_obj_t partitioner(ks_obj_t self, ks_obj_t sep_arg, bool from_right) {
    size_t sep_len;
    ks_str_self_t view;
    const uint8_t *data = ks_str_self_data(self, &view);
    size_t len = view.len;
    const uint8_t *sep = ks_str_arg_data(self, sep_arg, &sep_len);
    if (sep_len == 0) {
        raise_empty_separator();
    }
    const uint8_t *found = from_right ? find_last(data, len, sep, sep_len) : ks_str_find(data, len, sep, sep_len);
    ks_obj_t parts[3];
    if (!found) {
        ks_obj_t whole = slice_result(self, data, len, data, data + len);
        parts[0] = from_right ? empty_like(self) : whole;
        parts[1] = empty_like(self);
        parts[2] = from_right ? whole : empty_like(self);
    } else {
        parts[0] = new_piece(self, data, found);
        parts[1] = new_piece(self, found, found + sep_len);
        parts[2] = new_piece(self, found + sep_len, data + len);
    }
    return ks_obj_new_tuple(3, parts);
}

}  // namespace

ks_obj_t ks_str_partition(ks_obj_t self, ks_obj_t sep) { return partitioner(self, sep, false); }
ks_obj_t ks_str_rpartition(ks_obj_t self, ks_obj_t sep) { return partitioner(self, sep, true); }

// The odd space goes left when the width is odd, as the language's own str does.
ks_obj_t ks_str_center(ks_obj_t self, ks_obj_t width_in) {
    ks_str_self_t view;
    const uint8_t *data = ks_str_self_data(self, &view);
    size_t len = view.len;
    ks_int_t width = ks_obj_get_int(width_in);
    size_t chars = ks_obj_is_str(self) ? utf8_charlen(data, len) : len;
    if (width <= 0 || size_t(width) <= chars) {
        return slice_result(self, data, len, data, data + len);
    }
    size_t pad = size_t(width) - chars;
    size_t left = pad / 2 + (pad & size_t(width) & 1);
    vstr_t vstr;
    vstr_init_len(&vstr, len + pad);
    memset(vstr.buf, ' ', left);
    memcpy(vstr.buf + left, data, len);
    memset(vstr.buf + left + len, ' ', pad - left);
    return ks_str_new_like_from_vstr(self, &vstr);
}

// ---- case and classes ----------------------------------------------------------------------------------------------

namespace {

ks_obj_t change_case(ks_obj_t self, unichar (*convert)(unichar)) {
    ks_str_self_t view;
    const uint8_t *data = ks_str_self_data(self, &view);
    size_t len = view.len;
    vstr_t vstr;
    vstr_init_len(&vstr, len);
    for (size_t i = 0; i < len; i++) {
        vstr.buf[i] = char(convert(data[i]));
    }
    return ks_str_new_like_from_vstr(self, &vstr);
}

// Non-empty, and every byte in the class.
ks_obj_t all_in_class(ks_obj_t self, bool (*test)(unichar)) {
    ks_str_self_t view;
    const uint8_t *data = ks_str_self_data(self, &view);
    size_t len = view.len;
    for (size_t i = 0; i < len; i++) {
        if (!test(data[i])) {
            return ks_const_false;
        }
    }
    return ks_obj_new_bool(len != 0);
}

// At least one letter, and every letter of that case.
ks_obj_t letters_all(ks_obj_t self, bool (*test)(unichar)) {
    ks_str_self_t view;
    const uint8_t *data = ks_str_self_data(self, &view);
    size_t len = view.len;
    bool any = false;
    for (size_t i = 0; i < len; i++) {
        if (unichar_isalpha(data[i])) {
            if (!test(data[i])) {
                return ks_const_false;
            }
            any = true;
        }
    }
    return ks_obj_new_bool(any);
}

}  // namespace

ks_obj_t ks_str_lower(ks_obj_t self) { return change_case(self, unichar_tolower); }
ks_obj_t ks_str_upper(ks_obj_t self) { return change_case(self, unichar_toupper); }
ks_obj_t ks_str_isspace(ks_obj_t self) { return all_in_class(self, unichar_isspace); }
ks_obj_t ks_str_isalpha(ks_obj_t self) { return all_in_class(self, unichar_isalpha); }
ks_obj_t ks_str_isdigit(ks_obj_t self) { return all_in_class(self, unichar_isdigit); }
ks_obj_t ks_str_isupper(ks_obj_t self) { return letters_all(self, unichar_isupper); }
ks_obj_t ks_str_islower(ks_obj_t self) { return letters_all(self, unichar_islower); }

// ---- hex, fromhex ---------------------------------------------------------------------------------------------------

// Two lower-case digits a byte, with the first character of sep (if it has one) between
// bytes. An empty input gives the empty bytes.
ks_obj_t ks_bytes_hex(size_t n_args, const ks_obj_t *args) {
    check_at_most(n_args, 2);
    ks_str_self_t view;
    const uint8_t *data = ks_str_self_data(args[0], &view);
    size_t len = view.len;
    if (len == 0) {
        return ks_const_empty_bytes;
    }
    char sep = 0;
    if (n_args > 1) {
        size_t sep_len;
        const uint8_t *s = ks_obj_str_get_data(args[1], &sep_len);
        sep = sep_len ? char(s[0]) : 0;
    }
    if (len > (SIZE_MAX - 1) / 3) {
        m_malloc_fail(SIZE_MAX);
    }
    static const char digits[] = "0123456789abcdef";
    vstr_t vstr;
    vstr_init(&vstr, len * 3);
    for (size_t i = 0; i < len; i++) {
        if (sep && i) {
            vstr_add_byte(&vstr, uint8_t(sep));
        }
        vstr_add_byte(&vstr, uint8_t(digits[data[i] >> 4]));
        vstr_add_byte(&vstr, uint8_t(digits[data[i] & 15]));
    }
    return ks_obj_new_str_from_vstr(&vstr);
}

// Pairs of hex digits, white space allowed between pairs.
ks_obj_t ks_bytes_fromhex(ks_obj_t, ks_obj_t string) {
    size_t len;
    const uint8_t *p = ks_obj_str_get_data(string, &len);
    const uint8_t *end = p + len;
    vstr_t vstr;
    vstr_init(&vstr, len / 2 + 1);
    while (p < end) {
        if (unichar_isspace(*p)) {
            p++;
            continue;
        }
        if (end - p < 2 || !unichar_isxdigit(p[0]) || !unichar_isxdigit(p[1])) {
            ks_raise_ValueError(KS_ERROR_TEXT("non-hex digit"));
        }
        vstr_add_byte(&vstr, uint8_t(unichar_xdigit_value(p[0]) << 4 | unichar_xdigit_value(p[1])));
        p += 2;
    }
    return ks_obj_new_bytes_from_vstr(&vstr);
}

// ---- the method tables ---------------------------------------------------------------------------------------------

namespace {

KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_find_obj, 2, 4, ks_str_find);
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rfind_obj, 2, 4, ks_str_rfind);
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_index_obj, 2, 4, ks_str_index);
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rindex_obj, 2, 4, ks_str_rindex);
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_count_obj, 2, 4, ks_str_count);
KS_DEFINE_CONST_FUN_OBJ_2(str_join_obj, ks_str_join);
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_split_obj, 1, 3, ks_str_split);
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rsplit_obj, 1, 3, ks_str_rsplit);
KS_DEFINE_CONST_FUN_OBJ_KW(str_splitlines_obj, 1, ks_str_splitlines);
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_startswith_obj, 2, 4, ks_str_startswith);
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_endswith_obj, 2, 4, ks_str_endswith);
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_strip_obj, 1, 2, ks_str_strip);
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_lstrip_obj, 1, 2, ks_str_lstrip);
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rstrip_obj, 1, 2, ks_str_rstrip);
KS_DEFINE_CONST_FUN_OBJ_KW(str_format_obj, 1, ks_str_format);
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_replace_obj, 3, 4, ks_str_replace);
KS_DEFINE_CONST_FUN_OBJ_2(str_partition_obj, ks_str_partition);
KS_DEFINE_CONST_FUN_OBJ_2(str_rpartition_obj, ks_str_rpartition);
KS_DEFINE_CONST_FUN_OBJ_2(str_center_obj, ks_str_center);
KS_DEFINE_CONST_FUN_OBJ_1(str_lower_obj, ks_str_lower);
KS_DEFINE_CONST_FUN_OBJ_1(str_upper_obj, ks_str_upper);
KS_DEFINE_CONST_FUN_OBJ_1(str_isspace_obj, ks_str_isspace);
KS_DEFINE_CONST_FUN_OBJ_1(str_isalpha_obj, ks_str_isalpha);
KS_DEFINE_CONST_FUN_OBJ_1(str_isdigit_obj, ks_str_isdigit);
KS_DEFINE_CONST_FUN_OBJ_1(str_isupper_obj, ks_str_isupper);
KS_DEFINE_CONST_FUN_OBJ_1(str_islower_obj, ks_str_islower);
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_encode_obj, 1, 3, ks_str_encode);
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(bytes_hex_obj, 1, 2, ks_bytes_hex);
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(bytes_decode_obj, 1, 3, ks_bytes_decode);
KS_DEFINE_CONST_FUN_OBJ_2(bytes_fromhex_fun_obj, ks_bytes_fromhex);
KS_DEFINE_CONST_CLASSMETHOD_OBJ(bytes_fromhex_obj, &bytes_fromhex_fun_obj);

// The methods str and bytes share, in table order: one list for both tables.
#define KS_STR_SHARED_METHODS(X)                                                                           \
    X(KS_QSTR_find, str_find_obj) X(KS_QSTR_rfind, str_rfind_obj) X(KS_QSTR_index, str_index_obj)        \
    X(KS_QSTR_rindex, str_rindex_obj) X(KS_QSTR_count, str_count_obj) X(KS_QSTR_join, str_join_obj)      \
    X(KS_QSTR_split, str_split_obj) X(KS_QSTR_rsplit, str_rsplit_obj)                                     \
    X(KS_QSTR_splitlines, str_splitlines_obj) X(KS_QSTR_startswith, str_startswith_obj)                   \
    X(KS_QSTR_endswith, str_endswith_obj) X(KS_QSTR_strip, str_strip_obj) X(KS_QSTR_lstrip, str_lstrip_obj) \
    X(KS_QSTR_rstrip, str_rstrip_obj) X(KS_QSTR_format, str_format_obj) X(KS_QSTR_replace, str_replace_obj) \
    X(KS_QSTR_partition, str_partition_obj) X(KS_QSTR_rpartition, str_rpartition_obj)                     \
    X(KS_QSTR_center, str_center_obj) X(KS_QSTR_lower, str_lower_obj) X(KS_QSTR_upper, str_upper_obj)     \
    X(KS_QSTR_isspace, str_isspace_obj) X(KS_QSTR_isalpha, str_isalpha_obj)                               \
    X(KS_QSTR_isdigit, str_isdigit_obj) X(KS_QSTR_isupper, str_isupper_obj)                               \
    X(KS_QSTR_islower, str_islower_obj)

#define KS_STR_METHOD_ENTRY(name, obj) {KS_ROM_QSTR(name), KS_ROM_PTR(&obj)},

const ks_rom_map_elem_t str_locals_table[] = {
    KS_STR_SHARED_METHODS(KS_STR_METHOD_ENTRY)
    KS_STR_METHOD_ENTRY(KS_QSTR_encode, str_encode_obj)
};

const ks_rom_map_elem_t bytes_locals_table[] = {
    KS_STR_METHOD_ENTRY(KS_QSTR_hex, bytes_hex_obj)
    KS_STR_METHOD_ENTRY(KS_QSTR_fromhex, bytes_fromhex_obj)
    KS_STR_METHOD_ENTRY(KS_QSTR_decode, bytes_decode_obj)
    KS_STR_SHARED_METHODS(KS_STR_METHOD_ENTRY)
};

}  // namespace

KS_DEFINE_CONST_DICT(ks_str_locals_dict, str_locals_table);
KS_DEFINE_CONST_DICT(ks_bytes_locals_dict, bytes_locals_table);
