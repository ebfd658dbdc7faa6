// The wiring file: a TOML subset read into sections, each handed to its kind's create function.
//
// Understood: comments, `[[kind]]` and `[kind]` tables (a section each), `key = value` with bare
// or quoted keys, and values that are strings ("basic" with \" \\ \n \t escapes, or 'literal'),
// integers (decimal, 0x, 0o, 0b, with _ separators), true/false and arrays of these, which may
// span lines and nest. A section of an unknown kind, a key no kind reads, a value of the wrong
// type or a pin named twice stops the simulator at start with the file's name and line.
#include "rtos/host/bench/bench.h"

#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace bench {

// The tag decides which field of a Value holds data, so a reader must check it first, as the
// getters below do before they touch str, integer or items.
enum ValueKind : uint8_t { V_STRING, V_INT, V_BOOL, V_ARRAY };

// Node of the parsed tree. Strings use str, integers and booleans share integer (true is 1, false
// is 0), and arrays use count with items. Nodes are calloc'ed, so unused fields stay zero and an
// empty array has count 0 and null items.
struct Value {
    ValueKind kind;
    const char *str;
    int64_t integer;
    int count;
    const Value *const *items;
};

namespace {

// Borrowed from load_wiring's caller, not copied, so the path must stay valid for as long as fail
// or a parser error may print it.
const char *file_name;
char folder[4096] = ".";
// Counts the problems fail has reported. Syntax errors are not counted here; they clear Parser::ok
// instead.
int faults;

// Recursive-descent reader over NUL-terminated text. The methods advance p and don't unwind on a
// mistake: they still return an allocated result, and callers must look at ok to learn whether it
// is usable.
struct Parser {
    const char *p;
    int line;
    bool ok = true;

    // Only the first error is printed, because parsing goes on for a few steps afterwards and
    // later messages would merely be consequences of it.
    void error(const char *what) {
        if (ok) fprintf(stderr, "quillon: %s:%d: %s\n", file_name, line, what);
        ok = false;
    }
    // Skips blanks, comments and (when allowed) line ends.
    void skip(bool newlines) {
        for (;;) {
            while (*p == ' ' || *p == '\t' || *p == '\r') p++;
            if (*p == '#') {
                while (*p && *p != '\n') p++;
            }
            // A comment stops at its line end, so that newline is counted here too. With newlines
            // false, p is left on the newline, which lets load_wiring check that nothing else
            // follows on the line.
            if (newlines && *p == '\n') {
                p++;
                line++;
                continue;
            }
            return;
        }
    }
    char *string(char quote) {
        size_t cap = 64, len = 0;
        char *out = static_cast<char *>(malloc(cap));
        p++;
        while (*p && *p != quote && *p != '\n') {
            char c = *p++;
            // The escaped character is consumed here, before the loop tests for the closing quote
            // again, so \" doesn't end the string. Unlisted escapes yield the character itself; in
            // a '...' literal the backslash is kept.
            if (quote == '"' && c == '\\') {
                char e = *p++;
                c = e == 'n' ? '\n' : e == 't' ? '\t' : e;
            }
            // The 2 covers this character and the final NUL. With cap 64, 63 characters fit;
            // storing the 64th (len 63, 65 > 64) doubles the buffer to 128.
            if (len + 2 > cap) out = static_cast<char *>(realloc(out, cap *= 2));
            out[len++] = c;
        }
        out[len] = 0;
        if (*p != quote) {
            error("unterminated string");
        } else {
            p++;
        }
        return out;
    }
    char *key() {
        if (*p == '"' || *p == '\'') return string(*p);
        const char *start = p;
        while (isalnum(uint8_t(*p)) || *p == '_' || *p == '-') p++;
        if (p == start) error("a key is expected");
        return strndup(start, size_t(p - start));
    }
    Value *value() {
        Value *v = static_cast<Value *>(calloc(1, sizeof(Value)));
        if (*p == '"' || *p == '\'') {
            v->kind = V_STRING;
            v->str = string(*p);
        } else if (*p == '[') {
            v->kind = V_ARRAY;
            p++;
            const Value **items = nullptr;
            for (;;) {
                skip(true);
                // Testing ok matters: a bad element may not advance p, and without this exit the
                // loop would never end. Testing for ']' at the top also lets a trailing comma
                // pass, as in [1, 2,].
                if (*p == ']' || !*p || !ok) break;
                items = static_cast<const Value **>(realloc(items, sizeof(Value *) * size_t(v->count + 1)));
                items[v->count++] = value();
                skip(true);
                if (*p == ',') p++;
                else if (*p != ']') error("',' or ']' is expected in an array");
            }
            if (*p == ']') p++;
            else error("unterminated array");
            v->items = items;
        } else if (strncmp(p, "true", 4) == 0 || strncmp(p, "false", 5) == 0) {
            v->kind = V_BOOL;
            v->integer = *p == 't';
            // Only the prefix was compared, so for "trueish" the rest, "ish", stays in the text
            // and is rejected by the caller's check of what may follow a value.
            p += *p == 't' ? 4 : 5;
        } else {
            v->kind = V_INT;
            char digits[64];
            size_t n = 0;
            while ((isalnum(uint8_t(*p)) || *p == '_' || *p == '+' || *p == '-') && n + 1 < sizeof(digits)) {
                if (*p != '_') digits[n++] = *p;
                p++;
            }
            digits[n] = 0;
            const char *d = digits;
            bool negative = *d == '-';
            // The sign comes off before the prefix test. "-0x1F" becomes "0x1F", then base 16 with
            // "1F", giving 31 and finally -31. The base is explicit, so "010" is decimal 10, not
            // octal.
            if (*d == '-' || *d == '+') d++;
            int base = 10;
            if (d[0] == '0' && (d[1] == 'x' || d[1] == 'o' || d[1] == 'b')) {
                base = d[1] == 'x' ? 16 : d[1] == 'o' ? 8 : 2;
                d += 2;
            }
            char *end;
            long long i = strtoll(d, &end, base);
            // Catches both no digits at all, as in "0x", and leftovers that don't belong to the
            // base, as in "12ab".
            if (!*d || *end) error("a value is expected: a string, an integer, true, false or an array");
            v->integer = negative ? -i : i;
        }
        return v;
    }
};

const DeviceKind *kind_named(const char *name) {
    // The table ends with a null pointer, so the scan needs no count.
    for (const DeviceKind *const *k = device_kinds; *k; k++) {
        if (strcmp((*k)->name, name) == 0) return *k;
    }
    return nullptr;
}

// When a key is repeated in a section, the first one wins.
const Value *find(const Section &s, const char *key) {
    for (int i = 0; i < s.count; i++) {
        if (strcmp(s.keys[i], key) == 0) return s.values[i];
    }
    return nullptr;
}

// Keys read by the kind, to report those that nothing read.
struct Used {
    const Section *section;
    // Runs parallel to Section::keys by index. Keys past the first 64 are neither marked nor
    // reported as unread.
    bool seen[64];
} used;

// Marks every copy of a repeated key, so a duplicate isn't reported as unread. Lookups in a
// section other than the one being built are ignored.
void mark(const Section &s, const char *key) {
    if (used.section != &s) return;
    for (int i = 0; i < s.count && i < 64; i++) {
        if (strcmp(s.keys[i], key) == 0) used.seen[i] = true;
    }
}

// The getters that create calls mark the keys they read; whatever is left unmarked afterwards is
// reported. The bookkeeping must therefore be reset before create and checked after it.
void build(const Section &s) {
    const DeviceKind *kind = kind_named(s.kind);
    if (!kind) {
        fail(s, "unknown kind of device [[%s]]", s.kind);
        return;
    }
    memset(&used, 0, sizeof(used));
    used.section = &s;
    // Comparing with this snapshot, rather than with zero, keeps a fault in an earlier section
    // from holding back a good device here. A device whose own section had any fault is not added.
    int before = faults;
    Device *d = kind->create(s);
    for (int i = 0; i < s.count && i < 64; i++) {
        if (!used.seen[i]) fail(s, "[[%s]] has no key '%s'", s.kind, s.keys[i]);
    }
    used.section = nullptr;
    if (d && faults == before) {
        d->kind = kind;
        add_device(d);
    }
}

}  // namespace

// Reports and counts, but doesn't stop: the caller must still return something usable. The line
// printed is that of the section's header, not of the key.
void fail(const Section &s, const char *fmt, ...) {
    fprintf(stderr, "quillon: %s:%d: ", file_name, s.line);
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fputc('\n', stderr);
    faults++;
}

const char *get_string(const Section &s, const char *key, const char *fallback, bool required) {
    // Marking comes before the type check, so a key with a wrong value gets one message and not a
    // second one calling it unknown.
    mark(s, key);
    const Value *v = find(s, key);
    if (!v) {
        if (required) fail(s, "[[%s]] needs '%s'", s.kind, key);
        return fallback;
    }
    // An optional key of the wrong type is still a fault; the fallback only lets create carry on.
    if (v->kind != V_STRING) {
        fail(s, "'%s' must be a string", key);
        return fallback;
    }
    return v->str;
}

int64_t get_int(const Section &s, const char *key, int64_t fallback, bool required) {
    mark(s, key);
    const Value *v = find(s, key);
    if (!v) {
        if (required) fail(s, "[[%s]] needs '%s'", s.kind, key);
        return fallback;
    }
    if (v->kind != V_INT) {
        fail(s, "'%s' must be an integer", key);
        return fallback;
    }
    return v->integer;
}

// Has no required flag: an absent key silently gives the fallback.
bool get_bool(const Section &s, const char *key, bool fallback) {
    mark(s, key);
    const Value *v = find(s, key);
    if (!v) return fallback;
    if (v->kind != V_BOOL) {
        fail(s, "'%s' must be true or false", key);
        return fallback;
    }
    return v->integer != 0;
}

int get_pin(const Section &s, const char *key, bool required) {
    const char *name = get_string(s, key, nullptr, required);
    // A null name is either an absent optional key or a problem get_string has already reported,
    // so nothing is added here.
    if (!name) return NO_PIN;
    int pin = pin_by_name(name);
    if (pin == NO_PIN) fail(s, "'%s' names no pin: %s (GP0 to GP29, WL_GPIO0 to WL_GPIO2)", key, name);
    return pin;
}

// Stores pairs until the first bad one and returns how many were stored, even after a fault. With
// max 1, [[1, 2], [3, 4]] stores 1 and 2, reports the fault and returns 1.
int get_int_pairs(const Section &s, const char *key, int64_t (*pairs)[2], int max) {
    mark(s, key);
    const Value *v = find(s, key);
    if (!v) return 0;
    int n = 0;
    bool ok = v->kind == V_ARRAY;
    for (int i = 0; ok && i < v->count; i++) {
        const Value *pair = v->items[i];
        // The order of the tests matters: kind and count are checked before items[0] and items[1]
        // are read, and n < max guards the write below.
        ok = pair->kind == V_ARRAY && pair->count == 2 && pair->items[0]->kind == V_INT &&
             pair->items[1]->kind == V_INT && n < max;
        if (ok) {
            pairs[n][0] = pair->items[0]->integer;
            pairs[n][1] = pair->items[1]->integer;
            n++;
        }
    }
    if (!ok) fail(s, "'%s' must be an array of at most %d pairs of integers: [[a, b], ...]", key, max);
    return n;
}

// Unlike get_int_pairs, returns 0 after any fault, though out may already hold the elements before
// the bad one. An absent key and an empty array also give 0.
int get_int_array(const Section &s, const char *key, int64_t *out, int max) {
    mark(s, key);
    const Value *v = find(s, key);
    if (!v) return 0;
    bool ok = v->kind == V_ARRAY && v->count <= max;
    for (int i = 0; ok && i < v->count; i++) {
        ok = v->items[i]->kind == V_INT;
        if (ok) out[i] = v->items[i]->integer;
    }
    if (!ok) fail(s, "'%s' must be an array of at most %d integers", key, max);
    return ok ? v->count : 0;
}

const char *get_path(const Section &s, const char *key, bool required) {
    const char *given = get_string(s, key, nullptr, required);
    if (!given || given[0] == '/') return given;
    // The 2 is for the slash and the NUL: "rigs" and "a.bin" need 4 + 5 + 2 = 11 bytes. A relative
    // path comes back in a new allocation, an absolute one is the parsed string itself, so callers
    // can't free the result without knowing which they got.
    size_t len = strlen(folder) + strlen(given) + 2;
    char *path = static_cast<char *>(malloc(len));
    snprintf(path, len, "%s/%s", folder, given);
    return path;
}

const char *wiring_folder(void) { return folder; }

bool load_wiring(const char *path) {
    file_name = path;
    FILE *f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "quillon: cannot read the wiring file %s\n", path);
        return false;
    }
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    char *text = static_cast<char *>(calloc(1, size_t(size) + 1));
    size_t got = fread(text, 1, size_t(size), f);
    fclose(f);
    text[got] = 0;
    const char *slash = strrchr(path, '/');
    // Must happen before any section is built, since create may call get_path. "rigs/a.toml" gives
    // "rigs"; a path without a slash leaves the default ".".
    if (slash) snprintf(folder, sizeof(folder), "%.*s", int(slash - path), path);

    Parser ps{text, 1};
    Section *current = nullptr;
    const char **keys = nullptr;
    const Value **values = nullptr;
    // A section is complete only when the next header or the end of the text is reached, so
    // building is put off until then. Clearing keys and values makes the next section start its
    // own arrays instead of reallocating those the finished one points to.
    auto finish = [&]() {
        if (current) {
            current->keys = keys;
            current->values = values;
            build(*current);
        }
        current = nullptr;
        keys = nullptr;
        values = nullptr;
    };
    while (ps.ok) {
        ps.skip(true);
        if (!*ps.p) break;
        if (*ps.p == '[') {
            finish();
            // Both bracket forms open a new section, so repeating [kind] adds another device just
            // as [[kind]] does.
            bool array = ps.p[1] == '[';
            ps.p += array ? 2 : 1;
            ps.skip(false);
            current = static_cast<Section *>(calloc(1, sizeof(Section)));
            current->kind = ps.key();
            current->line = ps.line;
            ps.skip(false);
            if (*ps.p != ']' || (array && ps.p[1] != ']')) ps.error(array ? "']]' is expected" : "']' is expected");
            ps.p += array ? 2 : 1;
        } else {
            char *k = ps.key();
            ps.skip(false);
            if (*ps.p != '=') {
                ps.error("'=' is expected after a key");
                break;
            }
            ps.p++;
            ps.skip(false);
            const Value *v = ps.value();
            if (!current) {
                ps.error("keys must be inside a [[device]] section");
                break;
            }
            keys = static_cast<const char **>(realloc(keys, sizeof(char *) * size_t(current->count + 1)));
            values = static_cast<const Value **>(realloc(values, sizeof(Value *) * size_t(current->count + 1)));
            keys[current->count] = k;
            values[current->count] = v;
            current->count++;
        }
        ps.skip(false);
        // Applies after headers and values alike: "a = 1 b = 2" stops here at "b".
        if (*ps.p && *ps.p != '\n') ps.error("one key or section a line");
    }
    // The last section has no header after it to trigger its build. After a syntax error it is
    // left unbuilt, though sections before it have already been built.
    if (ps.ok) finish();
    // Faults found by fail don't stop the loop, so one run can report several sections' problems
    // before the load is refused.
    return ps.ok && faults == 0;
}

}  // namespace bench
