// Exception objects: the built-in hierarchy, construction that degrades instead of failing
// when memory is short, messages formatted into heap strings, traceback entries, the
// Python attributes, the print slot, printing with traceback and chained exceptions, and
// the raise helpers of the runtime.
#include "py/objexcept.h"

#include <string.h>

#include "py/gc.h"
#include "py/malloc.h"
#include "py/map.h"
#include "py/objstr.h"
#include "py/print.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/seam.h"

// ---- the types ------------------------------------------------------------------------------

static void traceback_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t) {
    // `%q` prints the text of a qstr; the cast to unsigned makes the variadic argument the plain
    // integer type that the conversion reads.
    ks_printf(print, "<%q object at %p>", unsigned(KS_QSTR_traceback), KS_OBJ_TO_PTR<void>(self));
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_traceback, KS_QSTR_traceback, KS_TYPE_FLAG_NONE, ks_slot::print(traceback_print));

// The shared "no entries yet" traceback: an exception points here until its first entry is added,
// so creating one costs no traceback allocation. It is const, so code that wants to add an entry
// must first go through own_traceback.
constinit const ks_obj_traceback_t ks_const_empty_traceback_obj = {{&ks_type_traceback}, 0, 0, nullptr};

// Every built-in exception type has the same three slots and its base as parent.
#define KS_DEFINE_EXCEPTION(name, name_qstr, ...)                                                     \
    KS_DEFINE_CONST_OBJ_TYPE(ks_type_##name, name_qstr, KS_TYPE_FLAG_NONE,                            \
                             ks_slot::make_new(ks_obj_exception_make_new),                            \
                             ks_slot::print(ks_obj_exception_print),                                  \
                             ks_slot::attr(ks_obj_exception_attr)                                     \
                                 __VA_OPT__(, ks_slot::parent(&ks_type_##__VA_ARGS__)))

// The hierarchy: each type with its base.
KS_DEFINE_EXCEPTION(BaseException, KS_QSTR_BaseException);
// The types from here to GeneratorExit derive from BaseException directly, so an `except
// Exception` clause does not catch them.
KS_DEFINE_EXCEPTION(SystemExit, KS_QSTR_SystemExit, BaseException);
KS_DEFINE_EXCEPTION(KeyboardInterrupt, KS_QSTR_KeyboardInterrupt, BaseException);
KS_DEFINE_EXCEPTION(ReloadException, KS_QSTR_ReloadException, BaseException);
KS_DEFINE_EXCEPTION(GeneratorExit, KS_QSTR_GeneratorExit, BaseException);
KS_DEFINE_EXCEPTION(Exception, KS_QSTR_Exception, BaseException);
KS_DEFINE_EXCEPTION(StopIteration, KS_QSTR_StopIteration, Exception);
KS_DEFINE_EXCEPTION(StopAsyncIteration, KS_QSTR_StopAsyncIteration, Exception);
KS_DEFINE_EXCEPTION(AssertionError, KS_QSTR_AssertionError, Exception);
KS_DEFINE_EXCEPTION(AttributeError, KS_QSTR_AttributeError, Exception);
KS_DEFINE_EXCEPTION(EOFError, KS_QSTR_EOFError, Exception);
KS_DEFINE_EXCEPTION(ImportError, KS_QSTR_ImportError, Exception);
KS_DEFINE_EXCEPTION(MemoryError, KS_QSTR_MemoryError, Exception);
KS_DEFINE_EXCEPTION(NameError, KS_QSTR_NameError, Exception);
KS_DEFINE_EXCEPTION(TypeError, KS_QSTR_TypeError, Exception);
KS_DEFINE_EXCEPTION(ArithmeticError, KS_QSTR_ArithmeticError, Exception);
// An intermediate base such as ArithmeticError lets one handler catch its whole group:
// type_derives_from walks OverflowError, ArithmeticError, Exception, BaseException.
KS_DEFINE_EXCEPTION(OverflowError, KS_QSTR_OverflowError, ArithmeticError);
KS_DEFINE_EXCEPTION(ZeroDivisionError, KS_QSTR_ZeroDivisionError, ArithmeticError);
KS_DEFINE_EXCEPTION(LookupError, KS_QSTR_LookupError, Exception);
KS_DEFINE_EXCEPTION(IndexError, KS_QSTR_IndexError, LookupError);
KS_DEFINE_EXCEPTION(KeyError, KS_QSTR_KeyError, LookupError);
KS_DEFINE_EXCEPTION(OSError, KS_QSTR_OSError, Exception);
// Types below OSError get errno, strerror and the filename attributes through exception_load_attr,
// which tests descent. The `[Errno n]` text is different: ks_obj_exception_print gives it to the
// exact type OSError alone.
KS_DEFINE_EXCEPTION(TimeoutError, KS_QSTR_TimeoutError, OSError);
KS_DEFINE_EXCEPTION(ConnectionError, KS_QSTR_ConnectionError, OSError);
KS_DEFINE_EXCEPTION(BrokenPipeError, KS_QSTR_BrokenPipeError, ConnectionError);
KS_DEFINE_EXCEPTION(gaierror, KS_QSTR_gaierror, OSError);
KS_DEFINE_EXCEPTION(RuntimeError, KS_QSTR_RuntimeError, Exception);
KS_DEFINE_EXCEPTION(NotImplementedError, KS_QSTR_NotImplementedError, RuntimeError);
KS_DEFINE_EXCEPTION(SyntaxError, KS_QSTR_SyntaxError, Exception);
KS_DEFINE_EXCEPTION(IndentationError, KS_QSTR_IndentationError, SyntaxError);
KS_DEFINE_EXCEPTION(ValueError, KS_QSTR_ValueError, Exception);
KS_DEFINE_EXCEPTION(UnicodeError, KS_QSTR_UnicodeError, ValueError);
KS_DEFINE_EXCEPTION(Warning, KS_QSTR_Warning, Exception);
KS_DEFINE_EXCEPTION(FutureWarning, KS_QSTR_FutureWarning, Warning);

// ---- type tests ------------------------------------------------------------------------------

static bool is_builtin_exception_type(const ks_obj_type_t *t) {
    // The constructor slot identifies the native types, since KS_DEFINE_EXCEPTION gives each of
    // them this same make_new. A new native exception type with another constructor would fail
    // this test and with it the native casts. The slot's presence is tested first because a type
    // may lack one.
    return KS_OBJ_TYPE_HAS_SLOT(t, make_new) && KS_OBJ_TYPE_GET_SLOT(t, make_new) == ks_obj_exception_make_new;
}

// Walks the bases as class lookup does: depth first, a tuple of bases in order, the last
// base continuing the loop. User classes reserve every slot, so a parent may be null.
static bool type_derives_from(const ks_obj_type_t *t, const ks_obj_type_t *base) {
    for (;;) {
        // The test comes before the parent step, so a type counts as derived from itself.
        if (t == base) {
            return true;
        }
        const void *parent = KS_OBJ_TYPE_GET_SLOT_OR_NULL(t, parent);
        if (parent == nullptr) {
            return false;
        }
        // The parent slot holds either a single type or a tuple of bases. Both begin with
        // ks_obj_base_t, so the type word tells them apart before the cast.
        if (static_cast<const ks_obj_base_t *>(parent)->type != &ks_type_tuple) {
            t = static_cast<const ks_obj_type_t *>(parent);
            continue;
        }
        const ks_obj_tuple_t *bases = static_cast<const ks_obj_tuple_t *>(parent);
        if (bases->len == 0) {
            return false;
        }
        // The bases before the last are searched by recursion. With bases (A, B, C), A and B
        // recurse and C becomes the next `t` of the loop, so single inheritance of any depth uses
        // no extra native stack.
        for (size_t i = 0; i + 1 < bases->len; i++) {
            if (type_derives_from(KS_OBJ_TO_PTR<const ks_obj_type_t>(bases->items[i]), base)) {
                return true;
            }
        }
        t = KS_OBJ_TO_PTR<const ks_obj_type_t>(bases->items[bases->len - 1]);
    }
}

static bool is_type_object(ks_obj_t o) { return ks_obj_is_exact_type(o, &ks_type_type); }

// Accepts any object: something that is not a type object gives false before it is read as one.
bool ks_obj_is_exception_type(ks_obj_t t) {
    if (!is_type_object(t)) {
        return false;
    }
    const ks_obj_type_t *type = KS_OBJ_TO_PTR<const ks_obj_type_t>(t);
    // The slot test answers for native types without a walk; a user class is recognised by finding
    // BaseException among its bases.
    return is_builtin_exception_type(type) || type_derives_from(type, &ks_type_BaseException);
}

bool ks_obj_is_native_exception_instance(ks_obj_t o) { return is_builtin_exception_type(ks_obj_get_type(o)); }

// True for native objects and for instances of user classes derived from them. The second kind
// does not have the layout of ks_obj_exception_t, so its fields must be reached through
// ks_obj_exception_get_native.
bool ks_obj_is_exception_instance(ks_obj_t o) {
    return ks_obj_is_native_exception_instance(o) || ks_obj_is_exception_type(KS_OBJ_FROM_PTR(ks_obj_get_type(o)));
}

// Takes an exception instance or an exception class, as both can stand in a raise: an instance is
// judged by its type, a class by itself. Any other object gives false.
bool ks_obj_exception_match(ks_obj_t o, const ks_obj_type_t *type) {
    if (ks_obj_is_exception_instance(o)) {
        return type_derives_from(ks_obj_get_type(o), type);
    }
    return is_type_object(o) && type_derives_from(KS_OBJ_TO_PTR<const ks_obj_type_t>(o), type);
}

// The head of an instance of a user class: its native base object is subobj[0].
struct instance_head_t {
    ks_obj_base_t base;
    // Not read here, but its size fixes the offset of subobj, so the field order must agree with
    // the layout the runtime gives its instances.
    ks_map_t members;
    ks_obj_t subobj[1];
};

// Finds the object that really holds args, traceback and chain links: the object itself when
// native, the embedded base object for a user class. Null means there is none, and callers must
// check for it.
ks_obj_exception_t *ks_obj_exception_get_native(ks_obj_t o) {
    if (ks_obj_is_native_exception_instance(o)) {
        return KS_OBJ_TO_PTR<ks_obj_exception_t>(o);
    }
    // These tests guard the cast below: small integers and other immediate values have no instance
    // head, and neither do objects of native types.
    if (!ks_obj_is_obj(o) || o == KS_OBJ_NULL || !(ks_obj_get_type(o)->flags & KS_TYPE_FLAG_USER_CLASS)) {
        return nullptr;
    }
    // Until __init__ has made the native object, subobj[0] holds a placeholder.
    ks_obj_t native = KS_OBJ_TO_PTR<instance_head_t>(o)->subobj[0];
    // A placeholder fails the native test and gives null, so an instance whose __init__ has not
    // yet built its base reads as having no arguments and no traceback.
    return ks_obj_is_native_exception_instance(native) ? KS_OBJ_TO_PTR<ks_obj_exception_t>(native) : nullptr;
}

// ---- construction ------------------------------------------------------------------------------

static ks_obj_traceback_t *empty_traceback(void) {
    // The cast is there because the traceback field is a pointer to non-const. The object must
    // still not be written through it; own_traceback compares against its address to keep that
    // rule.
    return const_cast<ks_obj_traceback_t *>(&ks_const_empty_traceback_obj);
}

static ks_obj_tuple_t *empty_args(void) {
    return KS_OBJ_TO_PTR<ks_obj_tuple_t>(ks_const_empty_tuple);
}

// The argument tuple, or the empty tuple when the heap cannot give one.
static ks_obj_tuple_t *args_tuple_maybe(size_t n_args, const ks_obj_t *args) {
    if (n_args == 0) {
        return empty_args();
    }
    // Header and items share one block. The "maybe" allocator reports failure as null instead of
    // raising, which matters here because raising a memory error would itself need an exception
    // built.
    ks_obj_tuple_t *t = static_cast<ks_obj_tuple_t *>(m_malloc_maybe(sizeof(ks_obj_tuple_t) + n_args * sizeof(ks_obj_t)));
    if (t == nullptr) {
        return empty_args();
    }
    t->base.type = &ks_type_tuple;
    t->len = n_args;
    memcpy(t->items, args, n_args * sizeof(ks_obj_t));
    return t;
}

// The emergency object is reused as it stands: only what is set here is fresh.
ks_obj_t ks_obj_exception_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    if (n_kw != 0) {
        // Refused before anything is allocated, so the emergency object is not touched by a bad
        // call.
        ks_raise_TypeError(KS_ERROR_TEXT("function doesn't take keyword arguments"));
    }
    ks_obj_exception_t *o = static_cast<ks_obj_exception_t *>(m_malloc_maybe(sizeof(ks_obj_exception_t)));
    if (o == nullptr) {
        // The emergency object belongs to the VM state and there is one of it, so a later
        // exception made under the same shortage takes over the same storage.
        o = &KS_STATE_VM(ks_emergency_exception_obj);
    }
    o->base.type = type;
    o->traceback = empty_traceback();
    // The two allocations fail independently: an exception that got its own object may still end
    // up with empty args, and the emergency object may still get a real tuple.
    o->args = args_tuple_maybe(n_args, args);
    return KS_OBJ_FROM_PTR(o);
}

// Puts an exception object whose storage the caller provides into a complete starting state.
// Unlike ks_obj_exception_make_new it allocates nothing, and it sets the chain links too.
void ks_obj_exception_initialize0(ks_obj_exception_t *obj, const ks_obj_type_t *type) {
    obj->base.type = type;
    obj->args = empty_args();
    obj->traceback = empty_traceback();
    obj->cause = KS_OBJ_NULL;
    obj->context = KS_OBJ_NULL;
    obj->suppress_context = false;
}

ks_obj_t ks_obj_new_exception_args(const ks_obj_type_t *type, size_t n_args, const ks_obj_t *args) {
    // The result is laid out as a native exception, so a user class must not be passed here; its
    // instances have a different head.
    KS_ASSERT(is_builtin_exception_type(type));
    return ks_obj_exception_make_new(type, n_args, 0, args);
}

ks_obj_t ks_obj_new_exception(const ks_obj_type_t *type) { return ks_obj_new_exception_args(type, 0, nullptr); }

// ---- messages ------------------------------------------------------------------------------------

// Formats a message into a heap buffer that grows while the heap allows and otherwise
// truncates, always keeping one byte for the terminating zero.
struct exc_printer_t {
    // Cleared after the first failed growth, so later pieces do not retry the heap and go straight
    // to truncation.
    bool allow_realloc;
    // Size of buf in bytes, the terminating zero included; len counts the text without it and
    // stays below alloc.
    size_t alloc;
    size_t len;
    uint8_t *buf;
};

static void exc_add_strn(void *data, const char *str, size_t len) {
    exc_printer_t *pr = static_cast<exc_printer_t *>(data);
    // Equality also counts as full, because a text that filled the buffer exactly would leave no
    // byte for the zero. With alloc 10, len 7 and a piece of 5, 12 >= 10 asks for 10 + 5 + 16 = 31
    // bytes; the 16 spare bytes save a reallocation for short pieces that follow.
    if (pr->len + len >= pr->alloc && pr->allow_realloc) {
        size_t grown = pr->alloc + len + 16;
        uint8_t *buf = static_cast<uint8_t *>(m_realloc_maybe(pr->buf, grown, true));
        if (buf == nullptr) {
            // The old buffer is still valid after a failed growth and keeps what was formatted so
            // far.
            pr->allow_realloc = false;
        } else {
            pr->buf = buf;
            pr->alloc = grown;
        }
    }
    if (pr->len + len >= pr->alloc) {
        // In the example above, without growth, the piece is cut to 10 - 7 - 1 = 2 bytes and len
        // ends at 9, leaving byte 9 for the zero. From then on further pieces are cut to 0 bytes.
        len = pr->alloc - pr->len - 1;
    }
    memcpy(pr->buf + pr->len, str, len);
    pr->len += len;
}

// The expanded length of a message text.
static size_t message_length(ks_rom_error_text_t msg) {
    // Prints into a counter that stores nothing, so the length is known before any buffer exists.
    // Conversions in the message are counted as written, not with their arguments filled in.
    ks_print_counter_t counter;
    ks_print_counter_init(&counter);
    ks_printf(&counter.print, "%S", msg);
    return counter.count;
}

// Static storage, so a string object may point at it for as long as it lives without needing the
// heap.
static const uint8_t empty_text[] = "";

// Builds an exception whose single argument is the formatted text. Each failure has its own
// fallback: no string object gives an exception without arguments, no buffer gives an empty text,
// and a buffer that cannot grow gives a shortened text.
ks_obj_t ks_obj_new_exception_msg_vlist(const ks_obj_type_t *type, ks_rom_error_text_t fmt, va_list args) {
    KS_ASSERT(is_builtin_exception_type(type));
    // Where the heap cannot be used at all, formatting is not attempted; ks_obj_exception_make_new
    // then finds its own fallback storage.
    if (fmt == nullptr || !gc_alloc_possible()) {
        return ks_obj_new_exception(type);
    }
    ks_obj_str_t *text = static_cast<ks_obj_str_t *>(m_malloc_maybe(sizeof(ks_obj_str_t)));
    if (text == nullptr) {
        return ks_obj_new_exception(type);
    }
    text->base.type = &ks_type_str;
    // The first guess is the length of the format plus the zero. Arguments that expand beyond it
    // make exc_add_strn enlarge the buffer.
    size_t alloc = message_length(fmt) + 1;
    // The block holds characters and no object pointers, hence the unscanned allocation.
    exc_printer_t pr = {true, alloc, 0, static_cast<uint8_t *>(m_malloc_maybe_unscanned(alloc))};
    if (pr.buf == nullptr) {
        // Nothing is formatted: the message degrades to the empty text.
        text->data = empty_text;
        text->len = 0;
    } else {
        ks_print_t print = {&pr, exc_add_strn};
        ks_vcprintf(&print, fmt, args);
        // The index is inside the buffer because exc_add_strn keeps len at most alloc - 1, even
        // after truncation.
        pr.buf[pr.len] = 0;
        text->data = pr.buf;
        text->len = pr.len;
    }
    // The hash has to be taken last, over the text as it finally stands; a truncated message must
    // hash as the shorter string it became.
    text->hash = qstr_compute_hash(text->data, text->len);
    ks_obj_t arg = KS_OBJ_FROM_PTR(text);
    return ks_obj_exception_make_new(type, 1, 0, &arg);
}

ks_obj_t ks_obj_new_exception_msg_varg(const ks_obj_type_t *type, ks_rom_error_text_t fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    ks_obj_t exc = ks_obj_new_exception_msg_vlist(type, fmt, ap);
    va_end(ap);
    return exc;
}

// The message is used as the format and no arguments follow it, so it must not contain a
// conversion that would read one. Text from elsewhere belongs in ks_raise_msg_str, which passes it
// as an argument to `%s`.
ks_obj_t ks_obj_new_exception_msg(const ks_obj_type_t *type, ks_rom_error_text_t msg) {
    return ks_obj_new_exception_msg_varg(type, msg);
}

// ---- values and tracebacks ----------------------------------------------------------------------

ks_obj_t ks_obj_exception_get_value(ks_obj_t o) {
    ks_obj_exception_t *self = ks_obj_exception_get_native(o);
    // An exception without arguments has the value None, and so does an object with no native
    // exception inside.
    if (self == nullptr || self->args->len == 0) {
        return ks_const_none;
    }
    return self->args->items[0];
}

// Hands out the live array, not a copy, so adding an entry afterwards may move it. The count is in
// words, three to an entry: file, line and block.
void ks_obj_exception_get_traceback(ks_obj_t o, size_t *n, size_t **values) {
    ks_obj_exception_t *self = ks_obj_exception_get_native(o);
    if (self == nullptr || self->traceback == nullptr) {
        *n = 0;
        *values = nullptr;
        return;
    }
    *n = self->traceback->len;
    *values = self->traceback->data;
}

// A traceback of its own for an exception that shares the empty one.
static ks_obj_traceback_t *own_traceback(ks_obj_exception_t *self) {
    // An exception that already has a traceback keeps it, so entries accumulate on the same object
    // as the exception passes from frame to frame.
    if (self->traceback != nullptr && self->traceback != &ks_const_empty_traceback_obj) {
        return self->traceback;
    }
    ks_obj_traceback_t *tb = static_cast<ks_obj_traceback_t *>(m_malloc_maybe(sizeof(ks_obj_traceback_t)));
    if (tb == nullptr) {
        tb = &KS_STATE_VM(ks_emergency_traceback_obj);
    }
    tb->base.type = &ks_type_traceback;
    // These fields are set by hand because the emergency traceback may still hold the state of an
    // earlier use; null data makes traceback_make_room start a new array.
    tb->alloc = 0;
    tb->len = 0;
    tb->data = nullptr;
    self->traceback = tb;
    return tb;
}

// Room for one more entry; false when the heap cannot give it (the entry is dropped).
static bool traceback_make_room(ks_obj_traceback_t *tb) {
    constexpr size_t ENTRY_WORDS = 3;
    // The first entry gets an array of exactly three words; most of the cost of a traceback is
    // thus deferred until one is recorded.
    if (tb->data == nullptr) {
        tb->data = static_cast<size_t *>(m_malloc_maybe_unscanned(ENTRY_WORDS * sizeof(size_t)));
        if (tb->data == nullptr) {
            return false;
        }
        tb->alloc = ENTRY_WORDS;
        tb->len = 0;
        return true;
    }
    // The new entry uses the words len to len + 2, so the last index must be below alloc. With len
    // 3 and alloc 3, 5 < 3 fails and the array grows to 6; with len 3 and alloc 6 there is room
    // already.
    if (size_t(tb->len) + 2 < tb->alloc) {
        return true;
    }
    size_t grown = size_t(tb->alloc) + ENTRY_WORDS;
    // Growing in steps of 3 reaches 65535 exactly, that is 21845 entries; the entry after that is
    // dropped.
    if (grown > UINT16_MAX) {
        return false;  // the word counts are 16 bits
    }
    size_t *data = static_cast<size_t *>(m_realloc_maybe(tb->data, grown * sizeof(size_t), true));
    if (data == nullptr) {
        return false;
    }
    // Stored after the null check, so a failed growth leaves the old array and its entries in
    // place.
    tb->data = data;
    tb->alloc = uint16_t(grown);
    return true;
}

// Appends one frame. Calls come as the exception travels outwards, so the innermost frame is
// stored first, and print_traceback_entries relies on that order. Lack of memory drops the entry
// without raising.
void ks_obj_exception_add_traceback(ks_obj_t o, qstr file, size_t line, qstr block) {
    ks_obj_exception_t *self = ks_obj_exception_get_native(o);
    if (self == nullptr) {
        return;
    }
    ks_obj_traceback_t *tb = own_traceback(self);
    if (!traceback_make_room(tb)) {
        return;
    }
    size_t *entry = tb->data + tb->len;
    entry[0] = file;
    entry[1] = line;
    entry[2] = block;
    // Advanced after the three words are written, so len stays a multiple of 3, which the printer
    // asserts.
    tb->len = uint16_t(tb->len + 3);
}

void ks_obj_exception_clear_traceback(ks_obj_t o) {
    ks_obj_exception_t *self = ks_obj_exception_get_native(o);
    if (self == nullptr) {
        return;
    }
    // The pointer is replaced rather than the entries erased, so a traceback object that Python
    // code obtained from `__traceback__` keeps its contents.
    self->traceback = empty_traceback();
    self->cause = KS_OBJ_NULL;
    self->context = KS_OBJ_NULL;
    self->suppress_context = false;
}

// ---- the print slot ------------------------------------------------------------------------------

// `[Errno n] text`, with ": " and the second argument when there is one; false when the
// number has no text.
static bool print_errno(const ks_print_t *print, const ks_obj_tuple_t *args) {
    // The length test comes first, so items[0] is not read from an empty tuple.
    if ((args->len != 1 && args->len != 2) || !ks_obj_is_small_int(args->items[0])) {
        return false;
    }
    char buf[50];
    const char *text = ks_common_errno_to_str(args->items[0], buf, sizeof(buf));
    if (text == nullptr) {
        // Every false return happens before anything is printed, which lets ks_obj_exception_print
        // fall back to the plain form without leaving half a message.
        return false;
    }
    ks_printf(print, "[Errno %d] %s", int(KS_OBJ_SMALL_INT_VALUE(args->items[0])), text);
    if (args->len == 2) {
        ks_print_str(print, ": ");
        ks_obj_print_helper(print, args->items[1], PRINT_STR);
    }
    return true;
}

void ks_obj_exception_print(const ks_print_t *print, ks_obj_t o, ks_print_kind_t kind) {
    ks_obj_exception_t *self = KS_OBJ_TO_PTR<ks_obj_exception_t>(o);
    // PRINT_EXC_SUBCLASS is a flag on top of the print kind. It suppresses the type name here and
    // is masked off so that the comparisons below see the bare kind.
    bool for_subclass = (kind & PRINT_EXC_SUBCLASS) != 0;
    ks_print_kind_t k = ks_print_kind_t(kind & ~PRINT_EXC_SUBCLASS);
    if (!for_subclass && (k == PRINT_REPR || k == PRINT_EXC)) {
        ks_printf(print, "%q", unsigned(self->base.type->name));
    }
    if (k == PRINT_EXC) {
        ks_print_str(print, ": ");
    }
    ks_obj_t args = KS_OBJ_FROM_PTR(self->args);
    // The repr form is the type name followed by the repr of the argument tuple, which supplies
    // the parentheses: ValueError with the arguments 'a' and 1 prints as ValueError('a', 1).
    if (k != PRINT_STR && k != PRINT_EXC) {
        ks_obj_print_helper(print, args, PRINT_REPR);
        return;
    }
    if (self->args->len == 0) {
        return;
    }
    if (self->base.type == &ks_type_OSError && print_errno(print, self->args)) {
        return;
    }
    // A lone argument prints as plain text, several as a tuple: the message is `a` for one
    // argument 'a', but `('a', 1)` for two.
    if (self->args->len == 1) {
        ks_obj_print_helper(print, self->args->items[0], PRINT_STR);
    } else {
        ks_obj_print_helper(print, args, PRINT_REPR);
    }
}

// ---- the attr slot -----------------------------------------------------------------------------

[[noreturn]] static void raise_bad_attr_type(qstr attr, qstr wanted, ks_obj_t value) {
    ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q or %q, not %q"), unsigned(attr), unsigned(wanted),
                            unsigned(KS_QSTR_None), unsigned(ks_obj_get_type_qstr(value)));
}

// None clears, an exception instance is stored, anything else is refused.
static ks_obj_t exception_or_null(qstr attr, ks_obj_t value) {
    // The cleared state is stored as KS_OBJ_NULL, not None; or_none turns it back into None when
    // the attribute is read.
    if (value == ks_const_none) {
        return KS_OBJ_NULL;
    }
    if (!ks_obj_is_exception_instance(value)) {
        raise_bad_attr_type(attr, KS_QSTR_BaseException, value);
    }
    return value;
}

// A store (dest[1] the value); deletes are not supported. Success clears dest[0].
static void exception_store_attr(ks_obj_exception_t *self, qstr attr, ks_obj_t *dest) {
    ks_obj_t value = dest[1];
    // A null value marks a delete. Returning with dest[0] untouched tells the caller that the
    // request was not carried out.
    if (value == KS_OBJ_NULL) {
        return;
    }
    if (attr == KS_QSTR___cause__) {
        // The check may raise, and it does so before either field changes, so a refused value
        // leaves the exception as it was.
        self->cause = exception_or_null(attr, value);
        // Set even when the cause is None: this is what makes `raise X from None` hide the context
        // in chained_from.
        self->suppress_context = true;
    } else if (attr == KS_QSTR___context__) {
        self->context = exception_or_null(attr, value);
    } else if (attr == KS_QSTR___suppress_context__) {
        self->suppress_context = ks_obj_is_true(value);
    } else if (attr == KS_QSTR___traceback__) {
        if (value == ks_const_none) {
            self->traceback = empty_traceback();
        } else if (ks_obj_is_exact_type(value, &ks_type_traceback)) {
            // The traceback object is shared, not copied, so two exceptions can hold the same one
            // and entries added through either appear in both.
            self->traceback = KS_OBJ_TO_PTR<ks_obj_traceback_t>(value);
        } else {
            raise_bad_attr_type(attr, KS_QSTR_traceback, value);
        }
    } else {
        // An unknown name, args included, leaves dest[0] at the sentinel, so the store is reported
        // as not done.
        return;
    }
    dest[0] = KS_OBJ_NULL;
}

static ks_obj_t arg_or_none(const ks_obj_exception_t *self, size_t i) {
    return i < self->args->len ? self->args->items[i] : ks_const_none;
}

// strerror: the errno table's text for a lone argument, else the second argument.
static ks_obj_t os_error_strerror(const ks_obj_exception_t *self) {
    if (self->args->len >= 2) {
        return self->args->items[1];
    }
    if (self->args->len == 1) {
        char buf[50];
        const char *text = ks_common_errno_to_str(self->args->items[0], buf, sizeof(buf));
        // A number without a text, or an argument that is no known errno, falls through to None.
        if (text != nullptr) {
            return ks_obj_new_str(text, strlen(text));
        }
    }
    return ks_const_none;
}

// The attributes only OSError and its subclasses have; KS_OBJ_NULL for any other name.
static ks_obj_t os_error_attr(const ks_obj_exception_t *self, qstr attr) {
    // Both names read the first argument, so they work for a number passed alone and for one
    // followed by a text.
    if (attr == KS_QSTR_errno || attr == KS_QSTR_value) {
        return arg_or_none(self, 0);
    }
    if (attr == KS_QSTR_strerror) {
        return os_error_strerror(self);
    }
    if (attr == KS_QSTR_filename) {
        return arg_or_none(self, 2);
    }
    // Position 4 follows Python's OSError(errno, strerror, filename, winerror, filename2), where
    // position 3 is winerror.
    if (attr == KS_QSTR_filename2) {
        return arg_or_none(self, 4);
    }
    return KS_OBJ_NULL;
}

static ks_obj_t or_none(ks_obj_t o) { return o == KS_OBJ_NULL ? ks_const_none : o; }

static ks_obj_t exception_load_attr(const ks_obj_exception_t *self, qstr attr) {
    if (attr == KS_QSTR_args) {
        return KS_OBJ_FROM_PTR(self->args);
    }
    if (attr == KS_QSTR___cause__) {
        return or_none(self->cause);
    }
    if (attr == KS_QSTR___context__) {
        return or_none(self->context);
    }
    if (attr == KS_QSTR___suppress_context__) {
        return ks_obj_new_bool(self->suppress_context);
    }
    if (attr == KS_QSTR___traceback__) {
        // The shared empty traceback is shown as None. Handing it out would expose a const object
        // as if it belonged to this exception.
        bool none = self->traceback == nullptr || self->traceback == &ks_const_empty_traceback_obj;
        return none ? ks_const_none : KS_OBJ_FROM_PTR(self->traceback);
    }
    // Matches StopIteration exactly. OSError and its subclasses also have `value`, but get it from
    // os_error_attr below.
    if (attr == KS_QSTR_value && self->base.type == &ks_type_StopIteration) {
        return arg_or_none(self, 0);
    }
    if (type_derives_from(self->base.type, &ks_type_OSError)) {
        return os_error_attr(self, attr);
    }
    // Null leaves dest[0] as it came in, which means the name was not found here.
    return KS_OBJ_NULL;
}

void ks_obj_exception_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest) {
    ks_obj_exception_t *self = KS_OBJ_TO_PTR<ks_obj_exception_t>(self_in);
    // dest[0] selects the operation: the sentinel means store or delete, null means load. Any
    // other content is left alone.
    if (dest[0] == KS_OBJ_SENTINEL) {
        exception_store_attr(self, attr, dest);
    } else if (dest[0] == KS_OBJ_NULL) {
        dest[0] = exception_load_attr(self, attr);
    }
}

// ---- printing with traceback ------------------------------------------------------------------

// The exception that self's report continues from, printed before it: its context (unless
// suppressed) or else its cause; null when there is none. `join` gets the line between them.
static ks_obj_exception_t *chained_from(const ks_obj_exception_t *self, ks_rom_error_text_t *join) {
    ks_obj_t chained;
    // A context in force takes precedence over a cause. Setting `__cause__` also sets
    // suppress_context, so after `raise X from Y` this test fails and the cause is followed
    // instead.
    if (!self->suppress_context && self->context != KS_OBJ_NULL && self->context != ks_const_none) {
        chained = self->context;
        *join = KS_ERROR_TEXT("During handling of the above exception, another exception occurred:");
    } else {
        chained = self->cause;
        *join = KS_ERROR_TEXT("The above exception was the direct cause of the following exception:");
    }
    // With the context suppressed and no cause set, `chained` is null and the report has no
    // earlier part. `join` has been written by then, so it means something only when the result is
    // not null.
    if (chained == KS_OBJ_NULL || !ks_obj_is_exception_instance(chained)) {
        return nullptr;
    }
    return ks_obj_exception_get_native(chained);
}

// The exception `steps` links down the chain from self (null if the chain is shorter), and
// the join line of its last link.
static ks_obj_exception_t *chain_step(ks_obj_exception_t *self, size_t steps, ks_rom_error_text_t *join) {
    // Zero steps give self back and leave `join` unwritten, so a caller that wants the line must
    // ask for at least one step.
    for (; steps > 0 && self != nullptr; steps--) {
        self = chained_from(self, join);
    }
    return self;
}

// How many different exceptions the chain from self holds, self included. A chain may come
// round in a cycle; Brent's method finds the cycle's length and start without marking
// anything, so nothing needs undoing when printing jumps out.
static size_t chain_length(ks_obj_exception_t *self) {
    ks_rom_error_text_t join;
    size_t power = 1, cycle = 1;
    // The hare moves one link at a time while the tortoise waits. Whenever `cycle` reaches
    // `power`, the tortoise jumps to the hare and the span doubles, so it sooner or later waits
    // inside the loop with a span long enough to measure it.
    ks_obj_exception_t *tortoise = self, *hare = chained_from(self, &join);
    while (hare != nullptr && hare != tortoise) {
        if (power == cycle) {
            tortoise = hare;
            power *= 2;
            cycle = 0;
        }
        hare = chained_from(hare, &join);
        cycle++;
    }
    // The chain ends, so a plain count is enough.
    if (hare == nullptr) {
        size_t n = 0;
        for (ks_obj_exception_t *e = self; e != nullptr; e = chained_from(e, &join)) {
            n++;
        }
        return n;
    }
    size_t start = 0;
    tortoise = self;
    // With the hare ahead by one cycle length, both meet at the first exception of the loop. For A
    // to B to C and back to B, the first phase gives cycle 2; the hare then starts at C, both meet
    // at B after 1 step, and the result is 1 + 2 = 3.
    hare = chain_step(self, cycle, &join);
    while (tortoise != hare) {
        tortoise = chained_from(tortoise, &join);
        hare = chained_from(hare, &join);
        start++;
    }
    return start + cycle;
}

static void print_traceback_entry(const ks_print_t *print, const size_t *entry) {
    ks_cprintf(print, KS_ERROR_TEXT("  File \"%q\", line %d"), unsigned(entry[0]), int(entry[1]));
    // Block 0 stands for no name, and the line then ends after its number.
    if (entry[2] != 0) {
        ks_cprintf(print, KS_ERROR_TEXT(", in %q\n"), unsigned(entry[2]));
    } else {
        ks_print_str(print, "\n");
    }
}

// limit 0: every entry, outermost first; n > 0: the outermost n, outermost first; n < 0:
// the innermost |n|, from where the exception was raised outwards.
static void print_traceback_entries(const ks_print_t *print, ks_obj_t exc, ks_int_t limit) {
    size_t n_words;
    size_t *words;
    ks_obj_exception_get_traceback(exc, &n_words, &words);
    // No entries means no heading either. This also covers objects without a native exception, for
    // which the count is 0.
    if (n_words == 0) {
        return;
    }
    KS_ASSERT(n_words % 3 == 0);
    size_t count = n_words / 3;
    ks_cprintf(print, KS_ERROR_TEXT("Traceback (most recent call last):\n"));
    if (limit < 0) {
        // Entries are stored innermost first, so a negative limit reads from the front: with 5
        // entries and limit -2, entries 0 and 1 are printed.
        size_t shown = size_t(-limit) < count ? size_t(-limit) : count;
        for (size_t i = 0; i < shown; i++) {
            print_traceback_entry(print, words + 3 * i);
        }
        return;
    }
    size_t shown = limit > 0 && size_t(limit) < count ? size_t(limit) : count;
    // Counting from the back puts the outermost frame first: 5 entries and limit 2 print entries 4
    // and 3. Limit 0 makes shown equal to count and so prints them all. `i` runs one above the
    // index, so the unsigned counter need not go below zero.
    for (size_t i = count; i > count - shown; i--) {
        print_traceback_entry(print, words + 3 * (i - 1));
    }
}

static void print_one_exception(const ks_print_t *print, ks_obj_t exc, ks_int_t limit) {
    print_traceback_entries(print, exc, limit);
    ks_obj_print_helper(print, exc, PRINT_EXC);
    ks_print_str(print, "\n");
}

// The exceptions self's report continues from, the oldest first, each followed by its join
// line. A loop rather than recursion, so that a chain of any length prints on a bounded
// native stack; finding the k-th link afresh each time costs steps, not memory, and stays
// sound if printing runs code that relinks the chain.
static void print_chained(const ks_print_t *print, ks_obj_exception_t *self, ks_int_t limit) {
    // The length is at least 1 because self is counted, so the subtraction cannot wrap. For a
    // chain of 3, k takes 2 and then 1, printing the oldest first; self is left to the caller. An
    // exception chained to itself has length 1 and prints nothing here.
    for (size_t k = chain_length(self) - 1; k > 0; k--) {
        ks_rom_error_text_t join = nullptr;
        ks_obj_exception_t *e = chain_step(self, k, &join);
        // Printing an earlier link may have shortened the chain, in which case this step no longer
        // exists and is skipped.
        if (e != nullptr) {
            print_one_exception(print, KS_OBJ_FROM_PTR(e), limit);
            ks_printf(print, "\n%S\n\n", join);
        }
    }
}

// Accepts any object: one that is not an exception skips the chain and traceback and is printed
// alone.
void ks_obj_print_exception_with_limit(const ks_print_t *print, ks_obj_t exc, ks_int_t limit) {
    if (ks_obj_is_exception_instance(exc)) {
        ks_obj_exception_t *native = ks_obj_exception_get_native(exc);
        if (native != nullptr) {
            print_chained(print, native, limit);
        }
    }
    // The original object is passed, not its native part, so an instance of a user class is
    // printed as that class.
    print_one_exception(print, exc, limit);
}

void ks_obj_print_exception(const ks_print_t *print, ks_obj_t exc) { ks_obj_print_exception_with_limit(print, exc, 0); }

// ---- raising -------------------------------------------------------------------------------------

void ks_raise_o(ks_obj_t exc) { nlr_jump(KS_OBJ_TO_PTR<void>(exc)); }

void ks_raise_msg_vlist(const ks_obj_type_t *exc_type, ks_rom_error_text_t fmt, va_list args) {
    ks_raise_o(ks_obj_new_exception_msg_vlist(exc_type, fmt, args));
}

void ks_raise_msg_varg(const ks_obj_type_t *exc_type, ks_rom_error_text_t fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    ks_obj_t exc = ks_obj_new_exception_msg_vlist(exc_type, fmt, ap);
    // Ended before the raise, because ks_raise_o jumps away and nothing after it runs.
    va_end(ap);
    ks_raise_o(exc);
}

void ks_raise_msg(const ks_obj_type_t *exc_type, ks_rom_error_text_t msg) {
    ks_raise_o(ks_obj_new_exception_msg(exc_type, msg));
}

void ks_raise_msg_str(const ks_obj_type_t *exc_type, const char *text) {
    if (text == nullptr) {
        ks_raise_o(ks_obj_new_exception(exc_type));
    }
    // The text is an argument, not the format, so percent signs in it are printed as they are.
    ks_raise_msg_varg(exc_type, KS_ERROR_TEXT("%s"), text);
}

void ks_raise_ValueError(ks_rom_error_text_t msg) { ks_raise_msg(&ks_type_ValueError, msg); }
void ks_raise_TypeError(ks_rom_error_text_t msg) { ks_raise_msg(&ks_type_TypeError, msg); }
void ks_raise_AttributeError(ks_rom_error_text_t msg) { ks_raise_msg(&ks_type_AttributeError, msg); }
void ks_raise_RuntimeError(ks_rom_error_text_t msg) { ks_raise_msg(&ks_type_RuntimeError, msg); }
void ks_raise_IndexError(ks_rom_error_text_t msg) { ks_raise_msg(&ks_type_IndexError, msg); }
void ks_raise_OSError_msg(ks_rom_error_text_t msg) { ks_raise_msg(&ks_type_OSError, msg); }
void ks_raise_ConnectionError(ks_rom_error_text_t msg) { ks_raise_msg(&ks_type_ConnectionError, msg); }
void ks_raise_NotImplementedError(ks_rom_error_text_t msg) { ks_raise_msg(&ks_type_NotImplementedError, msg); }

// Defines one variadic helper per type. The message is built and the argument list ended before
// the jump, as in ks_raise_msg_varg.
#define KS_DEFINE_RAISE_VARG(name)                                                  \
    void ks_raise_##name##_varg(ks_rom_error_text_t fmt, ...) {                     \
        va_list ap;                                                                 \
        va_start(ap, fmt);                                                          \
        ks_obj_t exc = ks_obj_new_exception_msg_vlist(&ks_type_##name, fmt, ap);    \
        va_end(ap);                                                                 \
        ks_raise_o(exc);                                                            \
    }
KS_DEFINE_RAISE_VARG(ValueError)
KS_DEFINE_RAISE_VARG(TypeError)
KS_DEFINE_RAISE_VARG(RuntimeError)
KS_DEFINE_RAISE_VARG(IndexError)
KS_DEFINE_RAISE_VARG(NotImplementedError)
KS_DEFINE_RAISE_VARG(OverflowError)
#undef KS_DEFINE_RAISE_VARG

void ks_raise_type_arg(const ks_obj_type_t *exc_type, ks_obj_t arg) {
    ks_raise_o(ks_obj_new_exception_args(exc_type, 1, &arg));
}

// Stores the bare number; its text is looked up when the exception is printed or `strerror` is
// read, so raising needs no string.
void ks_raise_OSError(int errno_) { ks_raise_type_arg(&ks_type_OSError, KS_OBJ_NEW_SMALL_INT(errno_)); }

void ks_raise_OSError_errno_str(int errno_, ks_obj_t str) {
    ks_obj_t args[2] = {KS_OBJ_NEW_SMALL_INT(errno_), str};
    ks_raise_o(ks_obj_new_exception_args(&ks_type_OSError, 2, args));
}

void ks_raise_BrokenPipeError(void) {
    // The number can be read through `errno`, as the type descends from OSError, but it prints
    // without the `[Errno n]` form.
    ks_raise_type_arg(&ks_type_BrokenPipeError, KS_OBJ_NEW_SMALL_INT(RTOS_EPIPE));
}

void ks_raise_StopIteration(ks_obj_t arg) {
    // Null means no argument at all, while None is passed on as a real argument. `value` reads as
    // None in both cases, but `args` is empty in the first and holds one item in the second.
    if (arg == KS_OBJ_NULL) {
        ks_raise_o(ks_obj_new_exception(&ks_type_StopIteration));
    }
    ks_raise_type_arg(&ks_type_StopIteration, arg);
}

void ks_raise_ZeroDivisionError(void) {
    ks_raise_msg(&ks_type_ZeroDivisionError, KS_ERROR_TEXT("division by zero"));
}

void ks_raise_TypeError_int_conversion(ks_obj_t arg) {
    ks_raise_TypeError_varg(KS_ERROR_TEXT("can't convert %s to int"), ks_obj_get_type_str(arg));
}

void ks_raise_recursion_depth(void) {
    ks_raise_RuntimeError(KS_ERROR_TEXT("maximum recursion depth exceeded"));
}
