// Exceptions: the hierarchy, construction and attributes, messages, the print slot in
// every print kind, traceback entries and their text, chained exceptions, the traceback
// module, and what happens when the heap cannot give what an exception needs.
#include <string.h>

#include <string>
#include <vector>

#include "tests/unit/interp_fixture.h"

#include "py/malloc.h"
#include "py/objlist.h"
#include "py/objstr.h"

namespace {

// ---- fixture and helpers -----------------------------------------------------------------

using namespace interp;

// Small, so that tests can fill it.
constexpr size_t HEAP_BYTES = 16 * 1024;

// Each test gets a fresh fixture, so a heap that one test fills or locks is not carried over to
// the next.
class ExceptTest : public InterpTest {
protected:
    ExceptTest() : InterpTest({.heap_bytes = HEAP_BYTES}) {}
};

// A limit of 0 prints every entry, a positive one that many starting from the outermost call, a
// negative one that many starting from where the exception was raised. The output collects in a
// std::string.
std::string printed_with_traceback(ks_obj_t exc, ks_int_t limit = 0) {
    std::string text;
    ks_print_t print = string_printer(&text);
    ks_obj_print_exception_with_limit(&print, exc, limit);
    return text;
}

// The length comes from strlen, so a text with a zero byte in it would be cut there; use
// ks_obj_new_bytes with an explicit length for such data.
ks_obj_t str(const char *text) { return ks_obj_new_str(text, strlen(text)); }
// Gives the interned form of a word, which is what a keyword name has to be in an argument array.
ks_obj_t qstr_word(const char *text) { return KS_OBJ_NEW_QSTR(qstr_from_str(text)); }

// The arguments live in the initializer list's array, which is gone once the caller's full
// expression ends. Tests read args->items long after that, so they count on the exception holding
// its own tuple.
ks_obj_t make(const ks_obj_type_t *type, std::initializer_list<ks_obj_t> args) {
    return ks_obj_new_exception_args(type, args.size(), args.begin());
}

// Opens the struct behind the object. Tests use it to see what attributes hide: an absent cause or
// context is KS_OBJ_NULL in the struct but reads as None through the attr slot.
ks_obj_exception_t *native(ks_obj_t exc) { return ks_obj_exception_get_native(exc); }

// The text of a str.
std::string text_of_str(ks_obj_t s) {
    size_t len;
    const uint8_t *data = ks_obj_str_get_data(s, &len);
    return std::string(reinterpret_cast<const char *>(data), len);
}

// The message an exception holds as its only argument.
std::string message_arg(ks_obj_t exc) {
    // Meant for exceptions that carry a message: the first item is read even if this expectation
    // fails. Where no arguments are expected, check args->len instead, as RaiseHelpers does.
    EXPECT_EQ(native(exc)->args->len, 1u);
    return text_of_str(native(exc)->args->items[0]);
}

// Loads an attribute through the attr slot; null when not found.
ks_obj_t load_attr(ks_obj_t exc, qstr attr) {
    // A null dest[0] on entry asks the slot to load. The slot puts the value there, or leaves the
    // null to say that it has no such attribute.
    ks_obj_t dest[2] = {KS_OBJ_NULL, KS_OBJ_NULL};
    ks_obj_exception_attr(exc, attr, dest);
    return dest[0];
}

// Stores through the attr slot; true when the slot took the value.
bool store_attr(ks_obj_t exc, qstr attr, ks_obj_t value) {
    // KS_OBJ_SENTINEL in dest[0] turns the call into a store of dest[1], and a null dest[1] would
    // mean a delete. The slot clears dest[0] to report that it did the work; a sentinel left in
    // place means refusal.
    ks_obj_t dest[2] = {KS_OBJ_SENTINEL, value};
    ks_obj_exception_attr(exc, attr, dest);
    return dest[0] == KS_OBJ_NULL;
}

void expect_raised(ks_obj_t exc, const ks_obj_type_t *type, const char *message) {
    // A failed ASSERT returns from this helper only, so the calling test goes on. It is needed
    // because the lines below look into the exception.
    ASSERT_NE(exc, KS_OBJ_NULL) << "nothing was raised";
    // Compares the exact type: a subclass of the expected one fails, and the printed name tells
    // which type came instead.
    EXPECT_EQ(ks_obj_get_type(exc), type) << qstr_str(ks_obj_get_type(exc)->name);
    EXPECT_EQ(message_arg(exc), message);
}

// ---- hierarchy --------------------------------------------------------------------------------

TEST_F(ExceptTest, HierarchyNamesAndBases) {
    struct {
        const ks_obj_type_t *type;
        const char *name;
        const ks_obj_type_t *base;
    } cases[] = {
        {&ks_type_SystemExit, "SystemExit", &ks_type_BaseException},
        {&ks_type_KeyboardInterrupt, "KeyboardInterrupt", &ks_type_BaseException},
        {&ks_type_ReloadException, "ReloadException", &ks_type_BaseException},
        {&ks_type_GeneratorExit, "GeneratorExit", &ks_type_BaseException},
        {&ks_type_Exception, "Exception", &ks_type_BaseException},
        {&ks_type_StopIteration, "StopIteration", &ks_type_Exception},
        {&ks_type_StopAsyncIteration, "StopAsyncIteration", &ks_type_Exception},
        {&ks_type_AssertionError, "AssertionError", &ks_type_Exception},
        {&ks_type_AttributeError, "AttributeError", &ks_type_Exception},
        {&ks_type_EOFError, "EOFError", &ks_type_Exception},
        {&ks_type_ImportError, "ImportError", &ks_type_Exception},
        {&ks_type_MemoryError, "MemoryError", &ks_type_Exception},
        {&ks_type_NameError, "NameError", &ks_type_Exception},
        {&ks_type_TypeError, "TypeError", &ks_type_Exception},
        {&ks_type_ArithmeticError, "ArithmeticError", &ks_type_Exception},
        {&ks_type_OverflowError, "OverflowError", &ks_type_ArithmeticError},
        {&ks_type_ZeroDivisionError, "ZeroDivisionError", &ks_type_ArithmeticError},
        {&ks_type_LookupError, "LookupError", &ks_type_Exception},
        {&ks_type_IndexError, "IndexError", &ks_type_LookupError},
        {&ks_type_KeyError, "KeyError", &ks_type_LookupError},
        {&ks_type_OSError, "OSError", &ks_type_Exception},
        {&ks_type_TimeoutError, "TimeoutError", &ks_type_OSError},
        {&ks_type_ConnectionError, "ConnectionError", &ks_type_OSError},
        {&ks_type_BrokenPipeError, "BrokenPipeError", &ks_type_ConnectionError},
        {&ks_type_gaierror, "gaierror", &ks_type_OSError},
        {&ks_type_RuntimeError, "RuntimeError", &ks_type_Exception},
        {&ks_type_NotImplementedError, "NotImplementedError", &ks_type_RuntimeError},
        {&ks_type_SyntaxError, "SyntaxError", &ks_type_Exception},
        {&ks_type_IndentationError, "IndentationError", &ks_type_SyntaxError},
        {&ks_type_ValueError, "ValueError", &ks_type_Exception},
        {&ks_type_UnicodeError, "UnicodeError", &ks_type_ValueError},
        {&ks_type_Warning, "Warning", &ks_type_Exception},
        {&ks_type_FutureWarning, "FutureWarning", &ks_type_Warning},
    };
    // For each row the checks cover the static type first, then an instance made from it. The
    // parent slot is asserted before it is read, because a type without that slot has nothing
    // there to fetch.
    for (const auto &c : cases) {
        EXPECT_STREQ(qstr_str(c.type->name), c.name);
        ASSERT_TRUE(KS_OBJ_TYPE_HAS_SLOT(c.type, parent)) << c.name;
        EXPECT_EQ(KS_OBJ_TYPE_GET_SLOT(c.type, parent), c.base) << c.name;
        // The types in the table share one constructor, so behaviour that differs by type, such as
        // errno on OSError, has to be decided inside the shared functions and not by a constructor
        // of its own.
        EXPECT_EQ(KS_OBJ_TYPE_GET_SLOT(c.type, make_new), ks_obj_exception_make_new) << c.name;
        EXPECT_EQ(c.type->flags, 0) << c.name;
        EXPECT_TRUE(ks_obj_is_exception_type(KS_OBJ_FROM_PTR(c.type))) << c.name;
        ks_obj_t exc = ks_obj_new_exception(c.type);
        EXPECT_TRUE(ks_obj_is_exception_instance(exc)) << c.name;
        // Tested against the direct base and then against the root. TimeoutError, for example,
        // must match OSError one step up and BaseException three steps up.
        EXPECT_TRUE(ks_obj_exception_match(exc, c.base)) << c.name;
        EXPECT_TRUE(ks_obj_exception_match(exc, &ks_type_BaseException)) << c.name;
        // The match function takes a type as well as an instance. The direction matters: a base
        // must not match a handler for one of its subclasses, so LookupError is not caught as
        // KeyError.
        EXPECT_FALSE(ks_obj_exception_match(KS_OBJ_FROM_PTR(c.base), c.type)) << c.name;
    }
    // The root is the one type here without a parent, which gives a walk up the hierarchy its end.
    EXPECT_FALSE(KS_OBJ_TYPE_HAS_SLOT(&ks_type_BaseException, parent));
}

TEST_F(ExceptTest, MatchingAlongTheHierarchy) {
    struct {
        const ks_obj_type_t *raised;
        const ks_obj_type_t *handler;
        bool matches;
    } cases[] = {
        {&ks_type_BrokenPipeError, &ks_type_OSError, true},
        {&ks_type_BrokenPipeError, &ks_type_Exception, true},
        {&ks_type_ZeroDivisionError, &ks_type_ArithmeticError, true},
        {&ks_type_IndexError, &ks_type_KeyError, false},
        {&ks_type_KeyboardInterrupt, &ks_type_Exception, false},
        {&ks_type_ValueError, &ks_type_ValueError, true},
        {&ks_type_Exception, &ks_type_ValueError, false},
    };
    // BrokenPipeError reaches OSError through ConnectionError, so a check of the direct parent
    // alone would fail. IndexError and KeyError share LookupError but do not match each other, and
    // KeyboardInterrupt sits beside Exception, so a handler for Exception lets it pass.
    for (const auto &c : cases) {
        ks_obj_t exc = ks_obj_new_exception(c.raised);
        EXPECT_EQ(ks_obj_exception_match(exc, c.handler), c.matches)
            << qstr_str(c.raised->name) << " vs " << qstr_str(c.handler->name);
    }
    // The predicates have to answer false for values of every sort, including a small int and a
    // type that is not an exception, because they are asked before anything is known about the
    // object.
    EXPECT_FALSE(ks_obj_is_exception_instance(KS_OBJ_NEW_SMALL_INT(3)));
    EXPECT_FALSE(ks_obj_is_exception_instance(str("x")));
    EXPECT_FALSE(ks_obj_is_exception_type(KS_OBJ_FROM_PTR(&ks_type_int)));
    EXPECT_FALSE(ks_obj_is_exception_type(KS_OBJ_NEW_SMALL_INT(3)));
}

// ---- construction and attributes ------------------------------------------------------------------

TEST_F(ExceptTest, ConstructorKeepsArgumentsAndStartsEmpty) {
    ks_obj_t args[] = {KS_OBJ_NEW_SMALL_INT(1), str("two")};
    // The counts are 2 positional and 0 keyword arguments; keyword pairs, if there were some,
    // would follow the positional ones in the array.
    ks_obj_t exc = ks_obj_exception_make_new(&ks_type_ValueError, 2, 0, args);
    ks_obj_exception_t *e = native(exc);
    ASSERT_EQ(e->args->len, 2u);
    EXPECT_EQ(e->args->items[0], args[0]);
    EXPECT_EQ(e->args->items[1], args[1]);
    // A fresh exception points at a shared constant for "no traceback", never at null. Code that
    // adds entries must therefore replace this pointer before writing, and code that tests for
    // emptiness may compare addresses.
    EXPECT_EQ(e->traceback, &ks_const_empty_traceback_obj);
    EXPECT_EQ(e->cause, KS_OBJ_NULL);
    EXPECT_EQ(e->context, KS_OBJ_NULL);
    // Without arguments the shared empty tuple is used, which also means that no tuple has to be
    // allocated.
    EXPECT_EQ(KS_OBJ_FROM_PTR(native(ks_obj_new_exception(&ks_type_ValueError))->args), ks_const_empty_tuple);
    // The value of an exception is its first argument, and None when it has none; further
    // arguments play no part.
    EXPECT_EQ(ks_obj_exception_get_value(exc), args[0]);
    EXPECT_EQ(ks_obj_exception_get_value(ks_obj_new_exception(&ks_type_ValueError)), ks_const_none);
}

TEST_F(ExceptTest, ConstructorRefusesKeywords) {
    ks_obj_t args[] = {qstr_word("k"), KS_OBJ_NEW_SMALL_INT(1)};
    // Zero positional arguments and one keyword, so the two array items are read as the pair k=1.
    // The refusal is a TypeError even though a ValueError was being built.
    ks_obj_t exc = raised_by([&] { ks_obj_exception_make_new(&ks_type_ValueError, 0, 1, args); });
    expect_raised(exc, &ks_type_TypeError, "function doesn't take keyword arguments");
}

TEST_F(ExceptTest, AttributesRead) {
    ks_obj_t two = KS_OBJ_NEW_SMALL_INT(2);
    ks_obj_t x = str("x");
    // Five arguments show which positions count: strerror is item 1, filename item 2 and filename2
    // item 4. Item 3 is filled with 0 so that a lookup off by one would give a visibly wrong
    // object.
    ks_obj_t os5 = make(&ks_type_OSError, {two, x, str("f1"), KS_OBJ_NEW_SMALL_INT(0), str("f2")});
    struct {
        const char *what;
        ks_obj_t exc;
        qstr attr;
        ks_obj_t expected;  // KS_OBJ_NULL: not found
    } cases[] = {
        {"StopIteration(5).value", make(&ks_type_StopIteration, {KS_OBJ_NEW_SMALL_INT(5)}), KS_QSTR_value,
         KS_OBJ_NEW_SMALL_INT(5)},
        {"StopIteration().value", ks_obj_new_exception(&ks_type_StopIteration), KS_QSTR_value, ks_const_none},
        {"OSError(2).errno", make(&ks_type_OSError, {two}), KS_QSTR_errno, two},
        {"OSError(2).value", make(&ks_type_OSError, {two}), KS_QSTR_value, two},
        {"OSError().errno", ks_obj_new_exception(&ks_type_OSError), KS_QSTR_errno, ks_const_none},
        {"TimeoutError(2).errno", make(&ks_type_TimeoutError, {two}), KS_QSTR_errno, two},
        {"OSError(2, 'x').strerror", make(&ks_type_OSError, {two, x}), KS_QSTR_strerror, x},
        {"OSError().strerror", ks_obj_new_exception(&ks_type_OSError), KS_QSTR_strerror, ks_const_none},
        {"OSError(2, 'x').filename", make(&ks_type_OSError, {two, x}), KS_QSTR_filename, ks_const_none},
        {"OSError 5 args .filename", os5, KS_QSTR_filename, native(os5)->args->items[2]},
        {"OSError 5 args .filename2", os5, KS_QSTR_filename2, native(os5)->args->items[4]},
        {"ValueError(1).value", make(&ks_type_ValueError, {two}), KS_QSTR_value, KS_OBJ_NULL},
        {"ValueError(1).errno", make(&ks_type_ValueError, {two}), KS_QSTR_errno, KS_OBJ_NULL},
        {"ValueError().__cause__", ks_obj_new_exception(&ks_type_ValueError), KS_QSTR___cause__, ks_const_none},
        {"ValueError().__context__", ks_obj_new_exception(&ks_type_ValueError), KS_QSTR___context__, ks_const_none},
        {"ValueError().__traceback__", ks_obj_new_exception(&ks_type_ValueError), KS_QSTR___traceback__,
         ks_const_none},
        {"ValueError().__suppress_context__", ks_obj_new_exception(&ks_type_ValueError),
         KS_QSTR___suppress_context__, ks_const_false},
        {"ValueError().other", ks_obj_new_exception(&ks_type_ValueError), KS_QSTR_count, KS_OBJ_NULL},
    };
    // Results are compared as object handles, so an attribute has to return the very object the
    // exception holds, not an equal copy. The three kinds of answer must stay distinct: the
    // object, None for a known attribute without a value, and null for an attribute the type does
    // not have, such as errno on ValueError.
    for (const auto &c : cases) {
        EXPECT_EQ(load_attr(c.exc, c.attr), c.expected) << c.what;
    }
    ks_obj_t exc = make(&ks_type_ValueError, {two});
    EXPECT_EQ(load_attr(exc, KS_QSTR_args), KS_OBJ_FROM_PTR(native(exc)->args));
}

// strerror of a lone errno is the errno table's text (null when it has none).
TEST_F(ExceptTest, StrerrorOfALoneErrnoIsTheTableText) {
    char buf[50];
    const char *text = ks_common_errno_to_str(KS_OBJ_NEW_SMALL_INT(2), buf, sizeof(buf));
    ks_obj_t strerror = load_attr(make(&ks_type_OSError, {KS_OBJ_NEW_SMALL_INT(2)}), KS_QSTR_strerror);
    // Which numbers have a text depends on the errno table built in, so the test asks the table
    // first and accepts either outcome. With a text, the attribute has to be a str of it; without
    // one, None.
    if (text == nullptr) {
        EXPECT_EQ(strerror, ks_const_none);
    } else {
        EXPECT_EQ(text_of_str(strerror), text);
    }
}

TEST_F(ExceptTest, ChainAttributesWrite) {
    ks_obj_t exc = ks_obj_new_exception(&ks_type_ValueError);
    ks_obj_t other = ks_obj_new_exception(&ks_type_TypeError);

    ASSERT_TRUE(store_attr(exc, KS_QSTR___context__, other));
    EXPECT_EQ(load_attr(exc, KS_QSTR___context__), other);
    // Setting the context leaves the suppress flag alone; only the cause turns it on, as the next
    // store shows.
    EXPECT_FALSE(native(exc)->suppress_context);
    ASSERT_TRUE(store_attr(exc, KS_QSTR___cause__, other));
    EXPECT_EQ(load_attr(exc, KS_QSTR___cause__), other);
    EXPECT_TRUE(native(exc)->suppress_context) << "setting __cause__ suppresses the context";
    // Clearing the flag by hand also prepares the next step: with it off, the store of a None
    // cause can be seen to turn it on again.
    ASSERT_TRUE(store_attr(exc, KS_QSTR___suppress_context__, ks_const_false));
    EXPECT_EQ(load_attr(exc, KS_QSTR___suppress_context__), ks_const_false);
    // None is kept as a null field but still sets the flag. That pair, no cause and a suppressed
    // context, is how `raise ... from None` is represented.
    ASSERT_TRUE(store_attr(exc, KS_QSTR___cause__, ks_const_none));
    EXPECT_EQ(native(exc)->cause, KS_OBJ_NULL);
    EXPECT_TRUE(native(exc)->suppress_context);
    ASSERT_TRUE(store_attr(exc, KS_QSTR___context__, ks_const_none));
    EXPECT_EQ(native(exc)->context, KS_OBJ_NULL);

    // Without an entry the __traceback__ attribute would read as None, so one is added to get a
    // real traceback object to hand over.
    ks_obj_exception_add_traceback(other, qstr_from_str("t.py"), 1, KS_QSTRnull);
    ks_obj_t tb = load_attr(other, KS_QSTR___traceback__);
    ASSERT_TRUE(ks_obj_is_exact_type(tb, &ks_type_traceback));
    ASSERT_TRUE(store_attr(exc, KS_QSTR___traceback__, tb));
    // The store keeps the same traceback object, so after it both exceptions refer to one.
    EXPECT_EQ(load_attr(exc, KS_QSTR___traceback__), tb);
    ASSERT_TRUE(store_attr(exc, KS_QSTR___traceback__, ks_const_none));
    // Storing None brings back the shared empty constant and not a null pointer, keeping the rule
    // that the field can be followed at any time.
    EXPECT_EQ(native(exc)->traceback, &ks_const_empty_traceback_obj);

    EXPECT_FALSE(store_attr(exc, KS_QSTR_args, ks_const_none)) << "args is not writable";
    // A null value is the delete form of the protocol, which the slot turns down by leaving the
    // sentinel in place.
    EXPECT_FALSE(store_attr(exc, KS_QSTR___cause__, KS_OBJ_NULL)) << "no deletes";
}

TEST_F(ExceptTest, ChainAttributesRefuseOtherTypes) {
    struct {
        qstr attr;
        const char *message;
    } cases[] = {
        {KS_QSTR___cause__, "__cause__ must be of type BaseException or None, not int"},
        {KS_QSTR___context__, "__context__ must be of type BaseException or None, not int"},
        {KS_QSTR___traceback__, "__traceback__ must be of type traceback or None, not int"},
    };
    for (const auto &c : cases) {
        ks_obj_t exc = ks_obj_new_exception(&ks_type_ValueError);
        // raised_by runs the callable and hands back what it raised, or null if it returned
        // normally, which expect_raised then reports.
        ks_obj_t raised = raised_by([&] { store_attr(exc, c.attr, KS_OBJ_NEW_SMALL_INT(5)); });
        expect_raised(raised, &ks_type_TypeError, c.message);
        // The type check has to come before the store: after the refusal the fields must still be
        // as the constructor left them. A half-done store would leave an int where the printer
        // expects an exception.
        EXPECT_EQ(native(exc)->cause, KS_OBJ_NULL);
        EXPECT_EQ(native(exc)->traceback, &ks_const_empty_traceback_obj);
    }
}

// ---- messages and raise helpers ------------------------------------------------------------------

TEST_F(ExceptTest, MessagesAreFormatted) {
    // The cast gives the qstr a fixed argument type for the variadic call, where the compiler
    // cannot convert it to fit the format.
    ks_obj_t exc = ks_obj_new_exception_msg_varg(&ks_type_ValueError, KS_ERROR_TEXT("%d-%s-%q"), 42, "abc",
                                                 unsigned(KS_QSTR_tuple));
    EXPECT_EQ(message_arg(exc), "42-abc-tuple");
    // The format is 4 bytes and the result is 302, so a buffer sized from the format alone must
    // grow while it is being filled.
    std::string long_text(300, 'z');
    exc = ks_obj_new_exception_msg_varg(&ks_type_ValueError, KS_ERROR_TEXT("<%s>"), long_text.c_str());
    EXPECT_EQ(message_arg(exc), "<" + long_text + ">") << "the buffer grows past the format's length";
    exc = ks_obj_new_exception_msg(&ks_type_ValueError, KS_ERROR_TEXT("100%% sure"));
    EXPECT_EQ(message_arg(exc), "100% sure") << "a message without arguments is formatted too";
    ks_obj_t text = native(exc)->args->items[0];
    // The str's stored hash must equal that of an interned string with the same bytes, or equal
    // texts would not find each other as dict keys. The 9 is the length after %% has become a
    // single percent sign.
    EXPECT_EQ(ks_obj_str_get_hash(text), qstr_compute_hash(reinterpret_cast<const uint8_t *>("100% sure"), 9));
    // A null message means no arguments at all, not one empty str; the two differ in args and in
    // repr.
    EXPECT_EQ(native(ks_obj_new_exception_msg(&ks_type_ValueError, nullptr))->args->len, 0u);
}

TEST_F(ExceptTest, RaiseHelpers) {
    // The lambdas capture nothing, so they convert to plain function pointers and the table needs
    // no std::function. Note the "msg_str" row: that helper takes ready text, so the percent sign
    // in "50% done" is kept and not read as a conversion.
    struct {
        const char *what;
        void (*raise)(void);
        const ks_obj_type_t *type;
        const char *message;  // null: no arguments
    } cases[] = {
        {"msg", [] { ks_raise_msg(&ks_type_KeyError, KS_ERROR_TEXT("k")); }, &ks_type_KeyError, "k"},
        {"msg null", [] { ks_raise_msg(&ks_type_KeyError, nullptr); }, &ks_type_KeyError, nullptr},
        {"msg_str", [] { ks_raise_msg_str(&ks_type_ImportError, "50% done"); }, &ks_type_ImportError, "50% done"},
        {"msg_str null", [] { ks_raise_msg_str(&ks_type_ImportError, nullptr); }, &ks_type_ImportError, nullptr},
        {"ValueError", [] { ks_raise_ValueError(KS_ERROR_TEXT("v")); }, &ks_type_ValueError, "v"},
        {"TypeError", [] { ks_raise_TypeError(KS_ERROR_TEXT("t")); }, &ks_type_TypeError, "t"},
        {"AttributeError", [] { ks_raise_AttributeError(KS_ERROR_TEXT("a")); }, &ks_type_AttributeError, "a"},
        {"RuntimeError", [] { ks_raise_RuntimeError(KS_ERROR_TEXT("r")); }, &ks_type_RuntimeError, "r"},
        {"IndexError", [] { ks_raise_IndexError(KS_ERROR_TEXT("i")); }, &ks_type_IndexError, "i"},
        {"OSError_msg", [] { ks_raise_OSError_msg(KS_ERROR_TEXT("o")); }, &ks_type_OSError, "o"},
        {"ConnectionError", [] { ks_raise_ConnectionError(KS_ERROR_TEXT("c")); }, &ks_type_ConnectionError, "c"},
        {"NotImplementedError", [] { ks_raise_NotImplementedError(KS_ERROR_TEXT("n")); },
         &ks_type_NotImplementedError, "n"},
        {"ValueError_varg", [] { ks_raise_ValueError_varg(KS_ERROR_TEXT("v%d"), 1); }, &ks_type_ValueError, "v1"},
        {"TypeError_varg", [] { ks_raise_TypeError_varg(KS_ERROR_TEXT("t%d"), 2); }, &ks_type_TypeError, "t2"},
        {"RuntimeError_varg", [] { ks_raise_RuntimeError_varg(KS_ERROR_TEXT("r%d"), 3); }, &ks_type_RuntimeError,
         "r3"},
        {"IndexError_varg", [] { ks_raise_IndexError_varg(KS_ERROR_TEXT("i%d"), 4); }, &ks_type_IndexError, "i4"},
        {"NotImplementedError_varg", [] { ks_raise_NotImplementedError_varg(KS_ERROR_TEXT("n%d"), 5); },
         &ks_type_NotImplementedError, "n5"},
        {"OverflowError_varg", [] { ks_raise_OverflowError_varg(KS_ERROR_TEXT("o%d"), 6); }, &ks_type_OverflowError,
         "o6"},
        {"ZeroDivisionError", [] { ks_raise_ZeroDivisionError(); }, &ks_type_ZeroDivisionError, "division by zero"},
        {"int conversion", [] { ks_raise_TypeError_int_conversion(ks_const_none); }, &ks_type_TypeError,
         "can't convert NoneType to int"},
        {"recursion", [] { ks_raise_recursion_depth(); }, &ks_type_RuntimeError, "maximum recursion depth exceeded"},
        {"StopIteration null", [] { ks_raise_StopIteration(KS_OBJ_NULL); }, &ks_type_StopIteration, nullptr},
    };
    for (const auto &c : cases) {
        ks_obj_t exc = raised_by(c.raise);
        // A helper that returned would give null here, and the checks below would then look into
        // nothing.
        ASSERT_NE(exc, KS_OBJ_NULL) << c.what;
        EXPECT_EQ(ks_obj_get_type(exc), c.type) << c.what;
        if (c.message) {
            EXPECT_EQ(message_arg(exc), c.message) << c.what;
        } else {
            EXPECT_EQ(native(exc)->args->len, 0u) << c.what;
        }
    }
}

// These helpers put objects, not a message, into args, so the table lists the expected items. Rows
// with one argument leave the second slot unused, and n_args keeps the loop away from it.
TEST_F(ExceptTest, RaiseHelpersWithObjectArguments) {
    struct {
        const char *what;
        void (*raise)(void);
        const ks_obj_type_t *type;
        size_t n_args;
        ks_obj_t args[2];
    } cases[] = {
        {"type_arg", [] { ks_raise_type_arg(&ks_type_KeyError, KS_OBJ_NEW_SMALL_INT(7)); }, &ks_type_KeyError, 1,
         {KS_OBJ_NEW_SMALL_INT(7)}},
        {"OSError", [] { ks_raise_OSError(5); }, &ks_type_OSError, 1, {KS_OBJ_NEW_SMALL_INT(5)}},
        {"OSError_errno_str", [] { ks_raise_OSError_errno_str(2, ks_const_true); }, &ks_type_OSError, 2,
         {KS_OBJ_NEW_SMALL_INT(2), ks_const_true}},
        {"BrokenPipeError", [] { ks_raise_BrokenPipeError(); }, &ks_type_BrokenPipeError, 1,
         {KS_OBJ_NEW_SMALL_INT(32)}},
        {"StopIteration", [] { ks_raise_StopIteration(ks_const_false); }, &ks_type_StopIteration, 1,
         {ks_const_false}},
        {"raise_o", [] { ks_raise_o(ks_obj_new_exception_args(&ks_type_EOFError, 1, &ks_const_none)); },
         &ks_type_EOFError, 1, {ks_const_none}},
    };
    for (const auto &c : cases) {
        ks_obj_t exc = raised_by(c.raise);
        ASSERT_NE(exc, KS_OBJ_NULL) << c.what;
        EXPECT_EQ(ks_obj_get_type(exc), c.type) << c.what;
        ASSERT_EQ(native(exc)->args->len, c.n_args) << c.what;
        for (size_t i = 0; i < c.n_args; i++) {
            // Comparing handles is enough because the expected values are small ints and
            // constants, which have one representation each. A row with a heap object would need a
            // comparison by content.
            EXPECT_EQ(native(exc)->args->items[i], c.args[i]) << c.what;
        }
    }
}

// ---- the print slot ------------------------------------------------------------------------------

TEST_F(ExceptTest, PrintKinds) {
    ks_obj_t x = str("x");
    ks_obj_t bare = ks_obj_new_exception(&ks_type_ValueError);
    ks_obj_t one = make(&ks_type_ValueError, {x});
    ks_obj_t two = make(&ks_type_KeyError, {x, KS_OBJ_NEW_SMALL_INT(1)});
    // The subclass bit is added to a base kind and asks for the output without the type name, so
    // that a class deriving from the exception can print its own name first. "ValueError: x"
    // becomes ": x", and "ValueError('x',)" becomes "('x',)".
    ks_print_kind_t exc_sub = ks_print_kind_t(PRINT_EXC | PRINT_EXC_SUBCLASS);
    ks_print_kind_t repr_sub = ks_print_kind_t(PRINT_REPR | PRINT_EXC_SUBCLASS);
    ks_print_kind_t str_sub = ks_print_kind_t(PRINT_STR | PRINT_EXC_SUBCLASS);
    // The str form depends on the number of arguments: none gives an empty text, one prints that
    // argument bare, and two or more print the tuple. The exc form is the type name, a colon and a
    // space, then the str form, so even a bare exception ends in "ValueError: ". An OSError number
    // that the table does not know falls back to these general rules.
    struct {
        const char *what;
        ks_obj_t exc;
        ks_print_kind_t kind;
        const char *text;
    } cases[] = {
        {"bare str", bare, PRINT_STR, ""},
        {"bare repr", bare, PRINT_REPR, "ValueError()"},
        {"bare exc", bare, PRINT_EXC, "ValueError: "},
        {"one str", one, PRINT_STR, "x"},
        {"one repr", one, PRINT_REPR, "ValueError('x',)"},
        {"one exc", one, PRINT_EXC, "ValueError: x"},
        {"one raw", one, PRINT_RAW, "('x',)"},
        {"two str", two, PRINT_STR, "('x', 1)"},
        {"two repr", two, PRINT_REPR, "KeyError('x', 1)"},
        {"two exc", two, PRINT_EXC, "KeyError: ('x', 1)"},
        {"subclass exc", one, exc_sub, ": x"},
        {"subclass repr", one, repr_sub, "('x',)"},
        {"subclass str", one, str_sub, "x"},
        {"int argument", make(&ks_type_IndexError, {KS_OBJ_NEW_SMALL_INT(-3)}), PRINT_EXC, "IndexError: -3"},
        {"OSError without a known number", make(&ks_type_OSError, {KS_OBJ_NEW_SMALL_INT(9999)}), PRINT_EXC,
         "OSError: 9999"},
        {"OSError with a text", make(&ks_type_OSError, {x}), PRINT_STR, "x"},
        {"OSError three args", make(&ks_type_OSError, {KS_OBJ_NEW_SMALL_INT(2), x, x}), PRINT_STR,
         "(2, 'x', 'x')"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(text_of(c.exc, c.kind), c.text) << c.what;
    }
}

// OSError(n) and OSError(n, text) print the errno table's text when it has one.
TEST_F(ExceptTest, OSErrorPrintsTheErrnoText) {
    char buf[50];
    const char *table = ks_common_errno_to_str(KS_OBJ_NEW_SMALL_INT(2), buf, sizeof(buf));
    // Copied at once, since the text may lie in buf. An empty string stands in when the table has
    // none, and the checks below then use the plain form.
    std::string text = table ? table : "";
    ks_obj_t one = make(&ks_type_OSError, {KS_OBJ_NEW_SMALL_INT(2)});
    ks_obj_t two = make(&ks_type_OSError, {KS_OBJ_NEW_SMALL_INT(2), str("x")});
    // A TimeoutError still answers to errno, as AttributesRead shows, but its print form is the
    // general one: attributes go by the hierarchy, the "[Errno 2]" text by the exact type.
    ks_obj_t sub = make(&ks_type_TimeoutError, {KS_OBJ_NEW_SMALL_INT(2)});
    EXPECT_EQ(text_of(one, PRINT_EXC), table ? "OSError: [Errno 2] " + text : "OSError: 2");
    EXPECT_EQ(text_of(two, PRINT_STR), table ? "[Errno 2] " + text + ": x" : "(2, 'x')");
    EXPECT_EQ(text_of(sub, PRINT_STR), "2") << "only OSError itself prints the errno form";
}

// Arguments print in repr form inside the tuple: the str and bytes quoting rules.
TEST_F(ExceptTest, ArgumentQuoting) {
    const ks_obj_t pair[] = {KS_OBJ_NEW_SMALL_INT(1), ks_const_empty_tuple};
    struct {
        const char *what;
        ks_obj_t arg;
        const char *text;
    } cases[] = {
        {"plain", str("ab"), "ValueError('ab',)"},
        {"single quote inside", str("it's"), "ValueError(\"it's\",)"},
        {"double quote inside", str("a\"b"), "ValueError('a\"b',)"},
        {"both quotes", str("'\""), "ValueError('\\'\"',)"},
        {"backslash and controls", str("\\\n\r\t\x01\x7f"), "ValueError('\\\\\\n\\r\\t\\x01\\x7f',)"},
        {"latin letter", str("\xc3\xa9"), "ValueError('\xc3\xa9',)"},
        {"no-break space", str("\xc2\xa0"), "ValueError('\\xa0',)"},
        {"soft hyphen", str("\xc2\xad"), "ValueError('\\xad',)"},
        {"line separator", str("\xe2\x80\xa8"), "ValueError('\\u2028',)"},
        {"zero-width space", str("\xe2\x80\x8b"), "ValueError('\\u200b',)"},
        {"U+FFFF", str("\xef\xbf\xbf"), "ValueError('\\uffff',)"},
        {"U+1FFFF", str("\xf0\x9f\xbf\xbf"), "ValueError('\\U0001ffff',)"},
        {"emoji", str("\xf0\x9f\x98\x80"), "ValueError('\xf0\x9f\x98\x80',)"},
        {"interned", KS_OBJ_NEW_QSTR(KS_QSTR_tuple), "ValueError('tuple',)"},
        {"bytes", ks_obj_new_bytes(reinterpret_cast<const uint8_t *>("a'\x80\n"), 4),
         "ValueError(b\"a'\\x80\\n\",)"},
        {"empty bytes", ks_const_empty_bytes, "ValueError(b'',)"},
        {"tuple", ks_obj_new_tuple(2, pair), "ValueError((1, ()),)"},
    };
    for (const auto &c : cases) {
        // A tuple of one keeps its trailing comma, which is why each expected text ends in ",)".
        EXPECT_EQ(text_of(make(&ks_type_ValueError, {c.arg}), PRINT_REPR), c.text) << c.what;
    }
    // Raw output passes the bytes through unchanged, while the str form of bytes is the same
    // quoted text as the repr.
    ks_obj_t raw = ks_obj_new_bytes(reinterpret_cast<const uint8_t *>("\x80z"), 2);
    EXPECT_EQ(text_of(raw, PRINT_RAW), "\x80z");
    EXPECT_EQ(text_of(raw, PRINT_STR), "b'\\x80z'");
    EXPECT_EQ(text_of(str("a\"\\\n\x01"), PRINT_JSON), "\"a\\\"\\\\\\n\\u0001\"");
}

// ---- tracebacks ----------------------------------------------------------------------------------

// An exception raised in g (line 3 of lib.py), called from f (line 7 of main.py), called
// from the module body (line 9 of main.py, no block name recorded).
ks_obj_t three_frames(const ks_obj_type_t *type, const char *message) {
    // Entries are added in the order an exception unwinds, innermost frame first, and stored that
    // way. Printing with the default limit reverses them, so the module line, added last, comes
    // out first.
    ks_obj_t exc = make(type, {str(message)});
    ks_obj_exception_add_traceback(exc, qstr_from_str("lib.py"), 3, qstr_from_str("g"));
    ks_obj_exception_add_traceback(exc, qstr_from_str("main.py"), 7, qstr_from_str("f"));
    ks_obj_exception_add_traceback(exc, qstr_from_str("main.py"), 9, KS_QSTRnull);
    return exc;
}

const char G_LINE[] = "  File \"lib.py\", line 3, in g\n";
const char F_LINE[] = "  File \"main.py\", line 7, in f\n";
// The entry with a null block name is printed without the ", in ..." part, but is otherwise like
// the others.
const char MODULE_LINE[] = "  File \"main.py\", line 9\n";
const char HEADER[] = "Traceback (most recent call last):\n";

TEST_F(ExceptTest, TracebackEntriesAreTriples) {
    ks_obj_t exc = three_frames(&ks_type_ValueError, "boom");
    size_t n;
    size_t *words;
    ks_obj_exception_get_traceback(exc, &n, &words);
    // The count is in words, not entries: three entries of file, line and block make 9. A loop
    // over the traceback has to step by three.
    ASSERT_EQ(n, 9u);
    EXPECT_EQ(words[0], qstr_from_str("lib.py"));
    EXPECT_EQ(words[1], 3u);
    EXPECT_EQ(words[2], qstr_from_str("g"));
    // Word 8 is the block of the third entry; the null qstr is stored as 0.
    EXPECT_EQ(words[8], 0u);
    // The capacity, also in words, may be larger than what is used, so that not every new entry
    // needs a reallocation.
    EXPECT_GE(native(exc)->traceback->alloc, 9);
    // Only the start is compared, since the address differs from run to run; rfind with position 0
    // is a test for a prefix.
    EXPECT_EQ(text_of(load_attr(exc, KS_QSTR___traceback__), PRINT_REPR).rfind("<traceback object at 0x", 0), 0u);
}

TEST_F(ExceptTest, TracebackTextByLimit) {
    ks_obj_t exc = three_frames(&ks_type_ValueError, "boom");
    std::string last = "ValueError: boom\n";
    // The entries are stored as g, f, module. A limit of 2 takes two from the end of that list,
    // giving module and f. A limit of -2 takes two from its start and prints them in stored order,
    // giving g and f. A limit larger than the list, 5 or -5, prints everything without running
    // past it.
    struct {
        ks_int_t limit;
        std::string text;
    } cases[] = {
        {0, HEADER + std::string(MODULE_LINE) + F_LINE + G_LINE + last},
        {1, HEADER + std::string(MODULE_LINE) + last},
        {2, HEADER + std::string(MODULE_LINE) + F_LINE + last},
        {5, HEADER + std::string(MODULE_LINE) + F_LINE + G_LINE + last},
        {-1, HEADER + std::string(G_LINE) + last},
        {-2, HEADER + std::string(G_LINE) + F_LINE + last},
        {-5, HEADER + std::string(G_LINE) + F_LINE + MODULE_LINE + last},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(printed_with_traceback(exc, c.limit), c.text) << "limit " << c.limit;
    }
    // The header belongs to the entries: without entries just the final line is printed, here with
    // nothing after the colon.
    EXPECT_EQ(printed_with_traceback(ks_obj_new_exception(&ks_type_KeyError)), "KeyError: \n")
        << "no entries, no header";
}

TEST_F(ExceptTest, ClearTracebackForgetsEverything) {
    ks_obj_t exc = three_frames(&ks_type_ValueError, "boom");
    // Set directly so that clearing has something to undo: entries, a context and the flag all
    // have to go, while the arguments stay and still print as "boom".
    native(exc)->context = ks_obj_new_exception(&ks_type_TypeError);
    native(exc)->suppress_context = true;
    ks_obj_exception_clear_traceback(exc);
    EXPECT_EQ(native(exc)->traceback, &ks_const_empty_traceback_obj);
    EXPECT_EQ(native(exc)->context, KS_OBJ_NULL);
    EXPECT_FALSE(native(exc)->suppress_context);
    EXPECT_EQ(printed_with_traceback(exc), "ValueError: boom\n");
}

TEST_F(ExceptTest, ChainedExceptionsPrintFirst) {
    // The blank lines belong to these separators, so the text of each exception carries just its
    // own newline at the end.
    const std::string during = "\nDuring handling of the above exception, another exception occurred:\n\n";
    const std::string cause = "\nThe above exception was the direct cause of the following exception:\n\n";
    ks_obj_t inner = three_frames(&ks_type_KeyError, "k");
    std::string inner_text = HEADER + std::string(MODULE_LINE) + F_LINE + G_LINE + "KeyError: k\n";

    ks_obj_t handling = make(&ks_type_TypeError, {str("t")});
    // The context is printed first and in full, so the exception that ended the program stands
    // last, next to the reader.
    native(handling)->context = inner;
    EXPECT_EQ(printed_with_traceback(handling), inner_text + during + "TypeError: t\n");

    ks_obj_t from = make(&ks_type_TypeError, {str("t")});
    // Stored through the attr slot and not into the field, because the slot also sets
    // suppress_context, as `raise ... from` needs. The IndexError put in as context next must then
    // not appear anywhere in the output.
    store_attr(from, KS_QSTR___cause__, inner);
    native(from)->context = make(&ks_type_IndexError, {str("hidden")});
    EXPECT_EQ(printed_with_traceback(from), inner_text + cause + "TypeError: t\n") << "the cause wins over the context";

    ks_obj_t from_none = make(&ks_type_TypeError, {str("t")});
    // The context remains in the struct; it is the flag set by the next line that keeps it from
    // being printed.
    native(from_none)->context = inner;
    store_attr(from_none, KS_QSTR___cause__, ks_const_none);
    EXPECT_EQ(printed_with_traceback(from_none), "TypeError: t\n") << "raise ... from None";

}

TEST_F(ExceptTest, ContextCyclePrintsEachExceptionOnce) {
    ks_obj_t a = make(&ks_type_ValueError, {str("a")});
    ks_obj_t b = make(&ks_type_TypeError, {str("b")});
    // Each is the other's context. Printing a goes to b first; b's context is a, which is already
    // being printed, so the recursion ends there and b comes out, then a. Without that check the
    // printer would recurse until the native stack ran out.
    native(a)->context = b;
    native(b)->context = a;
    EXPECT_EQ(printed_with_traceback(a),
              "TypeError: b\n\nDuring handling of the above exception, another exception occurred:\n\nValueError: a\n");
}

// A printer that raises once `budget` bytes have gone through it.
struct raising_printer_t {
    size_t budget;
    std::string *text;
};

// Has the signature of a print function, with the state passed back as `data`.
void raising_strn(void *data, const char *str, size_t len) {
    raising_printer_t *p = static_cast<raising_printer_t *>(data);
    // A piece that does not fit is refused whole, before anything is appended, so the text holds
    // just complete pieces. The raise leaves by a non-local jump through the printing code, which
    // is the situation the tests want.
    if (len > p->budget) {
        ks_raise_OSError(5);
    }
    p->budget -= len;
    p->text->append(str, len);
}

// Regression: a stream that raised in the middle of a chained print left the chained
// exception marked, so it was never printed again.
TEST_F(ExceptTest, RaisingPrinterLeavesNoMarks) {
    ks_obj_t inner = three_frames(&ks_type_KeyError, "k");
    ks_obj_t outer = make(&ks_type_TypeError, {str("t")});
    native(outer)->context = inner;
    std::string text;
    // The header takes 35 bytes and the module entry 25 more, so 40 runs out inside the first
    // entry of the chained KeyError. That is after the printer has started on the inner exception
    // and before its last line is written.
    raising_printer_t state = {40, &text};
    ks_print_t print = {&state, raising_strn};
    ks_obj_t raised = raised_by([&] { ks_obj_print_exception(&print, outer); });
    ASSERT_TRUE(ks_obj_exception_match(raised, &ks_type_OSError));
    // The second print uses the same objects with a normal printer. If the interrupted one had
    // left a mark behind, the inner exception would be taken for one already being printed and
    // skipped.
    EXPECT_NE(printed_with_traceback(outer).find("KeyError: k"), std::string::npos);
}

// ---- the traceback module --------------------------------------------------------------------------

struct traceback_args {
    // Null means that the argument was not passed, which is not the same as None: without tb the
    // exception's own traceback is used, while tb=None prints no entries. The later three hold the
    // defaults a call would get, None for limit and file and True for chain.
    ks_obj_t vals[KS_TRACEBACK_ARG_COUNT] = {KS_OBJ_NULL, KS_OBJ_NULL, KS_OBJ_NULL,
                                             ks_const_none, ks_const_none, ks_const_true};
    explicit traceback_args(ks_obj_t exc) { vals[KS_TRACEBACK_ARG_exc] = exc; }
};

std::string formatted(const traceback_args &a) {
    ks_obj_t list = ks_traceback_format_exception(a.vals);
    EXPECT_TRUE(ks_obj_is_exact_type(list, &ks_type_list));
    size_t len;
    ks_obj_t *items;
    ks_obj_list_get(list, &len, &items);
    // The whole output, separators and newlines included, comes as one str in a list of one, not
    // as one item per line.
    EXPECT_EQ(len, 1u);
    return text_of_str(items[0]);
}

TEST_F(ExceptTest, FormatExceptionOptions) {
    ks_obj_t inner = three_frames(&ks_type_KeyError, "k");
    ks_obj_t exc = three_frames(&ks_type_ValueError, "boom");
    native(exc)->context = inner;
    ks_obj_t other = make(&ks_type_IndexError, {str("i")});
    // Gives `other` an entry that appears in no other traceback here, so the text shows at once
    // whose entries were printed.
    ks_obj_exception_add_traceback(other, qstr_from_str("x.py"), 1, qstr_from_str("h"));
    ks_obj_t other_tb = load_attr(other, KS_QSTR___traceback__);
    const std::string during = "\nDuring handling of the above exception, another exception occurred:\n\n";
    const std::string inner_all = HEADER + std::string(MODULE_LINE) + F_LINE + G_LINE + "KeyError: k\n";
    const std::string boom = "ValueError: boom\n";
    // In the module, limit None means all entries and limit 0 means none, unlike
    // ks_obj_print_exception_with_limit, where 0 prints all. A given tb replaces the entries but
    // keeps the exception's type and message. A given value replaces the exception entirely,
    // together with its traceback and its chain, which is why nothing of `inner` appears in the
    // last row.
    struct {
        const char *what;
        ks_obj_t value, tb, limit, chain;
        std::string text;
    } cases[] = {
        {"defaults", KS_OBJ_NULL, KS_OBJ_NULL, ks_const_none, ks_const_true,
         inner_all + during + HEADER + MODULE_LINE + F_LINE + G_LINE + boom},
        {"limit=1", KS_OBJ_NULL, KS_OBJ_NULL, KS_OBJ_NEW_SMALL_INT(1), ks_const_false, HEADER + std::string(MODULE_LINE) + boom},
        {"limit=-1", KS_OBJ_NULL, KS_OBJ_NULL, KS_OBJ_NEW_SMALL_INT(-1), ks_const_false, HEADER + std::string(G_LINE) + boom},
        {"chain=False", KS_OBJ_NULL, KS_OBJ_NULL, ks_const_none, ks_const_false,
         HEADER + std::string(MODULE_LINE) + F_LINE + G_LINE + boom},
        {"tb=None", KS_OBJ_NULL, ks_const_none, ks_const_none, ks_const_false, boom},
        {"tb given, limit 0", KS_OBJ_NULL, other_tb, KS_OBJ_NEW_SMALL_INT(0), ks_const_false, boom},
        {"tb given", KS_OBJ_NULL, other_tb, ks_const_none, ks_const_false,
         HEADER + std::string("  File \"x.py\", line 1, in h\n") + boom},
        {"value given", other, KS_OBJ_NULL, ks_const_none, ks_const_true,
         HEADER + std::string("  File \"x.py\", line 1, in h\n") + "IndexError: i\n"},
    };
    for (const auto &c : cases) {
        traceback_args a(exc);
        a.vals[KS_TRACEBACK_ARG_value] = c.value;
        a.vals[KS_TRACEBACK_ARG_tb] = c.tb;
        a.vals[KS_TRACEBACK_ARG_limit] = c.limit;
        a.vals[KS_TRACEBACK_ARG_chain] = c.chain;
        // The pointer is kept to check identity: formatting with another tb, or without the chain,
        // must leave the exception exactly as it was. Since all rows reuse `exc`, a change left by
        // one would also falsify the rows after it.
        ks_obj_traceback_t *tb = native(exc)->traceback;
        EXPECT_EQ(formatted(a), c.text) << c.what;
        EXPECT_EQ(native(exc)->traceback, tb) << c.what;
        EXPECT_EQ(native(exc)->context, inner) << c.what;
        EXPECT_EQ(native(exc)->cause, KS_OBJ_NULL) << c.what;
    }
}

TEST_F(ExceptTest, TracebackModuleRefusals) {
    ks_obj_t exc = three_frames(&ks_type_ValueError, "boom");
    struct {
        const char *what;
        ks_obj_t value, tb, file;
        const ks_obj_type_t *type;
        const char *message;
    } cases[] = {
        {"value not an exception", KS_OBJ_NEW_SMALL_INT(1), KS_OBJ_NULL, ks_const_none, &ks_type_TypeError,
         "invalid exception"},
        {"tb not a traceback", KS_OBJ_NULL, KS_OBJ_NEW_SMALL_INT(5), ks_const_none, &ks_type_TypeError,
         "tb must be of type traceback, not int"},
        {"file given", KS_OBJ_NULL, KS_OBJ_NULL, KS_OBJ_NEW_SMALL_INT(0), &ks_type_TypeError,
         "unexpected keyword argument 'file'"},
    };
    for (const auto &c : cases) {
        // Starts from the defaults each time, so that a row is refused for the one argument it
        // gets wrong.
        traceback_args a(exc);
        a.vals[KS_TRACEBACK_ARG_value] = c.value;
        a.vals[KS_TRACEBACK_ARG_tb] = c.tb;
        a.vals[KS_TRACEBACK_ARG_file] = c.file;
        // Formatting has nowhere to write to, so any file other than None is refused as an
        // unexpected keyword instead of being ignored.
        ks_obj_t raised = raised_by([&] { ks_traceback_format_exception(a.vals); });
        expect_raised(raised, c.type, c.message);
    }
    traceback_args a(exc);
    a.vals[KS_TRACEBACK_ARG_file] = KS_OBJ_NEW_SMALL_INT(0);
    // For printing, a file is allowed, but the caller must supply its printer. Passing null says
    // that the object given has no stream to write to, and the result is an OSError and not a
    // TypeError.
    ks_obj_t raised = raised_by([&] { ks_traceback_print_exception(a.vals, nullptr); });
    expect_raised(raised, &ks_type_OSError, "stream operation not supported");
}

TEST_F(ExceptTest, PrintExceptionWritesToTheFilePrinter) {
    ks_obj_t exc = three_frames(&ks_type_ValueError, "boom");
    traceback_args a(exc);
    a.vals[KS_TRACEBACK_ARG_file] = KS_OBJ_NEW_SMALL_INT(0);  // stands for a stream
    // The limit shows that the options apply here as they do to formatting: one entry, the
    // outermost, is printed. The text goes to the printer and the function itself returns None.
    a.vals[KS_TRACEBACK_ARG_limit] = KS_OBJ_NEW_SMALL_INT(1);
    std::string text;
    ks_print_t print = string_printer(&text);
    EXPECT_EQ(ks_traceback_print_exception(a.vals, &print), ks_const_none);
    EXPECT_EQ(text, HEADER + std::string(MODULE_LINE) + "ValueError: boom\n");
}

// Regression: printing with a replaced traceback, or without the chain, left the
// replacement in place when the stream raised partway through.
TEST_F(ExceptTest, ReplacedTracebackIsRestoredWhenTheWriteRaises) {
    ks_obj_t exc = three_frames(&ks_type_ValueError, "boom");
    ks_obj_t cause = make(&ks_type_KeyError, {str("c")});
    ks_obj_t context = make(&ks_type_IndexError, {str("x")});
    // Both links are set so that chain=False has two things to hide and to put back. They are
    // written straight to the fields, which leaves suppress_context untouched.
    native(exc)->cause = cause;
    native(exc)->context = context;
    ks_obj_traceback_t *own = native(exc)->traceback;
    ks_obj_t other = ks_obj_new_exception(&ks_type_IndexError);
    ks_obj_exception_add_traceback(other, qstr_from_str("x.py"), 1, KS_QSTRnull);
    // The budgets stop the output at different depths. 0 and 10 are less than the 35-byte header;
    // 40 lets the header through and runs out in the replaced traceback's entry, which would bring
    // the total to 57.
    static const size_t budgets[] = {0, 10, 40};
    for (size_t budget : budgets) {
        traceback_args a(exc);
        a.vals[KS_TRACEBACK_ARG_tb] = load_attr(other, KS_QSTR___traceback__);
        a.vals[KS_TRACEBACK_ARG_chain] = ks_const_false;
        a.vals[KS_TRACEBACK_ARG_file] = KS_OBJ_NEW_SMALL_INT(0);
        std::string text;
        raising_printer_t state = {budget, &text};
        ks_print_t print = {&state, raising_strn};
        ks_obj_t raised = raised_by([&] { ks_traceback_print_exception(a.vals, &print); });
        ASSERT_TRUE(ks_obj_exception_match(raised, &ks_type_OSError)) << "budget " << budget;
        // Checked by address after each budget: the raise skips the normal end of the print
        // function, so restoring must also happen on the way out of an exception. With `own` lost,
        // the next traceback shown for this exception would be that of `other`.
        EXPECT_EQ(native(exc)->traceback, own) << "budget " << budget;
        EXPECT_EQ(native(exc)->cause, cause) << "budget " << budget;
        EXPECT_EQ(native(exc)->context, context) << "budget " << budget;
    }
}

// ---- when the heap is short ------------------------------------------------------------------------

// Fills the heap with single blocks; returns how many were taken.
size_t fill_heap(void **blocks, size_t max) {
    size_t n = 0;
    // The bound is tested first, so blocks[n] is never written past the array. The null of the
    // failed allocation is stored at index n but not counted, so the blocks taken are 0 to n - 1.
    while (n < max && (blocks[n] = gc_alloc(16, 0)) != nullptr) {
        n++;
    }
    return n;
}

TEST_F(ExceptTest, LockedHeapStillDeliversTheRightType) {
    // While the lock is held allocations fail, so neither the exception nor its message can come
    // from the heap.
    gc_lock();
    ks_obj_t exc = raised_by([] { ks_raise_msg_varg(&ks_type_ValueError, KS_ERROR_TEXT("no %s"), "room"); });
    // Still under the lock on purpose: adding an entry must cope without memory too, by dropping
    // the entry and not by raising a second exception.
    ks_obj_exception_add_traceback(exc, KS_QSTR__lt_module_gt_, 1, KS_QSTRnull);
    gc_unlock();
    ASSERT_NE(exc, KS_OBJ_NULL);
    EXPECT_EQ(ks_obj_get_type(exc), &ks_type_ValueError);
    // The fallback is one object kept in the VM state, given the type that was asked for. Since it
    // is shared, raising again without memory would reuse it, and a reference to it does not
    // preserve an earlier exception.
    EXPECT_EQ(native(exc), &KS_STATE_VM(ks_emergency_exception_obj));
    EXPECT_EQ(native(exc)->args->len, 0u) << "no message without a heap";
    size_t n;
    size_t *words;
    ks_obj_exception_get_traceback(exc, &n, &words);
    EXPECT_EQ(n, 0u) << "the entry is dropped";
    // The emergency exception has a traceback object of its own in the VM state, not the constant
    // empty one, so comparing with that constant does not tell that it has no entries.
    EXPECT_EQ(native(exc)->traceback, &KS_STATE_VM(ks_emergency_traceback_obj));
}

// A message made on a full heap with a few holes freed in it: which holes there are decides
// what the message can be.
struct heap_hole_case_t {
    const char *name;
    std::vector<size_t> holes;  // the blocks of the full heap to free, in order
    ks_rom_error_text_t format;
    const char *arg;
    const char *message;
};

// Holes are given as indexes in the order fill_heap took the blocks, which here is address order:
// 8 and 9 are neighbours and form the one 2-block hole for the exception. The others have used
// blocks on both sides and stay single. A change in the size of the exception, or in the order of
// allocations, means choosing the holes anew.
const heap_hole_case_t heap_hole_cases[] = {
    // Regression: when the str object could be had but not its buffer, the message was
    // formatted through a null buffer. Holes for the str object (1 block), the exception (2)
    // and its tuple (1); none can hold the 3-block buffer that the 40-byte format asks for.
    {"NoRoomForTheBufferGivesTheEmptyText", {4, 8, 9, 12}, KS_ERROR_TEXT("a message of forty bytes, more or less %s"),
     "1", ""},
    // A str object, a 1-block buffer for the 3-byte format, the exception and its tuple; the
    // buffer has used blocks on both sides, so it cannot grow in place or move: what fits in
    // its 4 bytes stays, leaving room for the zero.
    {"ABufferThatCannotGrowTruncates", {2, 4, 8, 9, 12}, KS_ERROR_TEXT("<%s"),
     "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq", "<qq"},
};

class HeapHoleTest : public ExceptTest, public ::testing::WithParamInterface<heap_hole_case_t> {};

TEST_P(HeapHoleTest, MessageFitsTheHoles) {
    const heap_hole_case_t &c = GetParam();
    KS_STATE_MEM(gc_auto_collect_enabled) = 0;  // the fillers are not roots
    // Static, because 1024 pointers are a lot for the stack. Dividing the heap size by the block
    // size gives an upper bound, since the heap needs part of its memory for its own tables.
    static void *blocks[HEAP_BYTES / 16];
    size_t n = fill_heap(blocks, KS_ARRAY_SIZE(blocks));
    // The holes go up to index 12, so the blocks around them must really exist; fewer would mean
    // that the heap was not filled in the way the cases assume.
    ASSERT_GT(n, 20u);
    for (size_t i : c.holes) {
        gc_free(blocks[i]);
    }
    ks_obj_t exc = ks_obj_new_exception_msg_varg(&ks_type_ValueError, c.format, c.arg);
    // The emergency object would mean that even the exception found no room, and then the case
    // would say nothing about the message.
    ASSERT_NE(native(exc), &KS_STATE_VM(ks_emergency_exception_obj));
    ASSERT_EQ(native(exc)->args->len, 1u);
    ks_obj_t text = native(exc)->args->items[0];
    EXPECT_EQ(text_of_str(text), c.message);
    // The zero after the text must be inside the buffer even when the text was cut: for "<qq" it
    // is the last of the 4 bytes.
    EXPECT_EQ(ks_obj_str_get_str(text)[strlen(c.message)], 0);
    EXPECT_EQ(text_of(exc, PRINT_EXC), std::string("ValueError: ") + c.message);
}

INSTANTIATE_TEST_SUITE_P(Holes, HeapHoleTest, ::testing::ValuesIn(heap_hole_cases), case_name<heap_hole_case_t>);

TEST_F(ExceptTest, TracebackGrowthStopsAtTheHeapLimit) {
    ks_obj_t exc = ks_obj_new_exception(&ks_type_ValueError);
    // Without this, a full heap would start a collection, the fillers would be freed as garbage,
    // and the array could grow after all.
    KS_STATE_MEM(gc_auto_collect_enabled) = 0;
    // Added before the heap is filled, so this entry gets its array; just the growth for later
    // ones is meant to fail.
    ks_obj_exception_add_traceback(exc, KS_QSTR__lt_module_gt_, 1, KS_QSTRnull);
    static void *blocks[HEAP_BYTES / 16];
    fill_heap(blocks, KS_ARRAY_SIZE(blocks));
    // The first entry's 3 words share their block with a fourth: the second entry needs 6.
    for (size_t line = 2; line <= 5; line++) {
        // Each of the four calls finds no room and has to return normally, leaving the existing
        // entry as it is: a failure to record a line must not replace the exception being
        // reported.
        ks_obj_exception_add_traceback(exc, KS_QSTR__lt_module_gt_, line, KS_QSTRnull);
    }
    size_t n;
    size_t *words;
    ks_obj_exception_get_traceback(exc, &n, &words);
    // Three words are one entry, and the line number 1 below shows that it is the first one, the
    // frame nearest to the raise, that was kept.
    EXPECT_EQ(n, 3u) << "later entries are dropped";
    EXPECT_EQ(words[1], 1u);
}

}  // namespace
