// The bindings' validators, enumeration helpers and the hardware context-manager exit, each a
// table of named cases with the exact messages.
#include <string>

#include "tests/unit/interp_fixture.h"

#include "py/argcheck.h"
#include "py/map.h"
#include "py/objstr.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/microcontroller/Pin.h"

// Runs the bindings' argument checks one call at a time and compares what each raises, as text,
// with an exact string. Calls pass through outcome(), which turns either result into a string
// while the case table is being built; a loop then compares the rows. A second test checks the
// printed form of static objects instead of exceptions.
extern const mcu_pin_obj_t pin_PGPIO0_03;

namespace {

using namespace interp;

class ArgcheckTest : public InterpTest {
protected:
    // GoogleTest constructs a new fixture for each TEST_F, so these options (8 * 1024 = 8192 bytes
    // of pystack, runtime on) are applied before each body.
    ArgcheckTest() : InterpTest({.pystack_bytes = 8 * 1024, .runtime = true}) {}
};

// A template lets each lambda, which has its own closure type, be passed directly. A null object
// from raised_by means nothing was raised; "passes" cannot be confused with an exception, whose
// expected text starts with its type name and a colon.
template <typename F>
std::string outcome(F f) {
    ks_obj_t exc = raised_by(f);
    return exc == KS_OBJ_NULL ? "passes" : exception_text(exc);
}

// The validators run in row order while the array is initialized, before the first comparison.
// Bounds are tried on both sides: with 0 to 5, 5 passes and 6 raises. NaN has its own row because
// every ordered comparison with it is false, so a bare "value < 0" test would let it through.
TEST_F(ArgcheckTest, ValidatorsPassOrNameTheParameter) {
    // Also serves as the str argument in the "type_int str" row.
    const qstr name = qstr_from_str("count");
    ks_obj_t pin = KS_OBJ_FROM_PTR(&pin_PGPIO0_03);
    struct Case {
        const char *what;
        // Owns its text, because outcome() returns a temporary; expected can stay a pointer since
        // it refers to a literal.
        std::string got;
        const char *expected;
    } cases[] = {
        {"int_min passes at the bound", outcome([&] { ks_arg_validate_int_min(0, 0, name); }), "passes"},
        {"int_min below", outcome([&] { ks_arg_validate_int_min(-1, 0, name); }), "ValueError: count must be >= 0"},
        {"int_range top", outcome([&] { ks_arg_validate_int_range(5, 0, 5, name); }), "passes"},
        {"int_range above", outcome([&] { ks_arg_validate_int_range(6, 0, 5, name); }),
         "ValueError: count must be 0-5"},
        {"length", outcome([&] { ks_arg_validate_length(3, 4, name); }), "ValueError: count length must be 4"},
        {"length_min", outcome([&] { ks_arg_validate_length_min(0, 1, name); }),
         "ValueError: count length must be >= 1"},
        {"length_range", outcome([&] { ks_arg_validate_length_range(9, 1, 8, name); }),
         "ValueError: count length must be 1-8"},
        {"index_range", outcome([&] { ks_arg_validate_index_range(-1, 0, 3, name); }),
         "IndexError: count out of range"},
        {"type exact", outcome([&] { ks_arg_validate_type(pin, &mcu_pin_type, name); }), "passes"},
        {"type other", outcome([&] { ks_arg_validate_type(KS_OBJ_NEW_SMALL_INT(1), &mcu_pin_type, name); }),
         "TypeError: count must be of type Pin, not int"},
        {"type_or_none None", outcome([&] { ks_arg_validate_type_or_none(ks_const_none, &mcu_pin_type, name); }),
         "passes"},
        {"type_or_none other", outcome([&] { ks_arg_validate_type_or_none(ks_const_true, &mcu_pin_type, name); }),
         "TypeError: count must be of type Pin or None, not bool"},
        {"type_int bool", outcome([&] { ks_arg_validate_type_int(ks_const_true, name); }), "passes"},
        {"type_int str", outcome([&] { ks_arg_validate_type_int(KS_OBJ_NEW_QSTR(name), name); }),
         "TypeError: count must be of type int, not str"},
        {"type_float int", outcome([&] { ks_arg_validate_type_float(KS_OBJ_NEW_SMALL_INT(2), name); }), "passes"},
        {"type_float None", outcome([&] { ks_arg_validate_type_float(ks_const_none, name); }),
         "TypeError: count must be of type float, not NoneType"},
        {"non-negative absent", outcome([&] { ks_arg_validate_obj_float_non_negative(KS_OBJ_NULL, 1.0f, name); }),
         "passes"},
        {"non-negative negative",
         outcome([&] { ks_arg_validate_obj_float_non_negative(ks_obj_new_float(-0.5f), 0.0f, name); }),
         "ValueError: count must be >= 0"},
        {"non-negative NaN",
         outcome([&] { ks_arg_validate_obj_float_non_negative(ks_obj_new_float(__builtin_nanf("")), 0.0f, name); }),
         "ValueError: count must be >= 0"},
        {"invalid", outcome([&] { ks_arg_error_invalid(name); }), "ValueError: Invalid count"},
        {"unimplemented keywords", outcome([] { ks_arg_error_unimpl_kw(); }),
         "NotImplementedError: keyword argument(s) not implemented - use normal args instead"},
        {"deinited", outcome([] { raise_deinited_error(); }),
         "ValueError: Object has been deinitialized and can no longer be used. Create a new object."},
    };
    // EXPECT_EQ does not stop the test, so one run reports each mismatching row, labelled by what.
    for (const Case &c : cases) {
        EXPECT_EQ(c.got, c.expected) << c.what;
    }
}

TEST_F(ArgcheckTest, SingletonEnumerationsPrintAsModuleClassMember) {
    EXPECT_EQ(text_of(KS_OBJ_FROM_PTR(&digitalio_pull_down_obj)), "digitalio.Pull.DOWN");
    EXPECT_EQ(text_of(KS_OBJ_FROM_PTR(&digitalio_direction_output_obj)), "digitalio.Direction.OUTPUT");
    // The pin prints under its board name, in two parts, not under its C symbol or class.
    EXPECT_EQ(text_of(KS_OBJ_FROM_PTR(&pin_PGPIO0_03)), "board.GP3");
}

}  // namespace
