// The bytecode interpreter: runs one frame (a call, a generator resumption, a module body)
// until it returns, yields or lets an exception escape.
//
// One function, one short case per opcode of py/bc0.h; what is long or rare lives in the
// named helpers above it. The cases dispatch through one 256-entry table of label
// addresses (GCC's labels-as-values), or, with KS_VM_COMPUTED_GOTO 0, through a plain
// switch over the same case bodies; py/vm_switch.cpp builds that form for the tests.
//
// Invariants the loop keeps:
// - code_state->ip holds the start of the running instruction whenever anything can
//   raise: the handler search, the traceback line and the FOR_ITER/YIELD_FROM exits read
//   it there (SAVE_IP, before the operand is decoded).
// - code_state->exc_sp_idx always holds the number of active blocks: the blocks live in
//   the frame, so an exception arriving by non-local return finds them as they are.
// - a block whose handler address is at or before the running instruction is active: its
//   handler is the code running now (handler_active); a raise pops it, and a return or
//   break passing it drops what its handler had on the stack instead of running it again.
// - the value stack never holds anything a non-local jump must clean up: the frame is
//   plain memory, and nothing in this function's frame has a destructor.
#include "py/bc.h"
#include "py/emitglue.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objfun.h"
#include "py/objinstance.h"
#include "py/objlist.h"
#include "py/objset.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/vm.h"
#include "py/seam.h"

#include "py/objslice.h"

#ifndef KS_VM_COMPUTED_GOTO
#define KS_VM_COMPUTED_GOTO 1
#endif
#ifndef KS_VM_FUNCTION_NAME
#define KS_VM_FUNCTION_NAME ks_execute_bytecode
#define KS_VM_FORM_NAME ks_vm_dispatch_form
#endif

#if KS_VM_COMPUTED_GOTO
const char KS_VM_FORM_NAME[] = "computed goto";
#else
const char KS_VM_FORM_NAME[] = "switch";
#endif

namespace {

// ---- helpers for the cases ----------------------------------------------------------------------

[[noreturn, gnu::noinline]] void raise_unbound_local(void) {
    ks_raise_msg(&ks_type_NameError, KS_ERROR_TEXT("local variable referenced before assignment"));
}

inline bool handler_active(const ks_exc_stack_t *b, const uint8_t *ip) { return b->handler <= ip; }

// The exception being handled: the nearest block from the top whose handler caught one.
ks_obj_t handled_exception(ks_code_state_t *cs) {
    ks_exc_stack_t *blocks = ks_code_state_exc_stack(cs);
    for (size_t i = cs->exc_sp_idx; i > 0; i--) {
        if (blocks[i - 1].prev_exc != KS_OBJ_NULL) {
            return blocks[i - 1].prev_exc;
        }
    }
    return KS_OBJ_NULL;
}

// The handled exception, if any and other than `exc`, becomes exc.__context__.
void set_context(ks_code_state_t *cs, ks_obj_t exc, bool only_if_unset) {
    ks_obj_t prev = handled_exception(cs);
    ks_obj_exception_t *native = ks_obj_exception_get_native(exc);
    if (prev != KS_OBJ_NULL && prev != exc && native != nullptr && (!only_if_unset || native->context == KS_OBJ_NULL)) {
        native->context = prev;
    }
}

// One traceback entry for this frame at the instruction at `ip`.
void add_traceback(ks_code_state_t *cs, ks_obj_t exc, const uint8_t *ip) {
    ks_bc_prelude_t pr;
    ks_bc_decode_prelude(cs->fun_bc->bytecode, &pr);
    const uint16_t *qstr_table = cs->fun_bc->context->constants.qstr_table;
    size_t line = ks_bc_get_line(pr.line_info, pr.line_info_top, size_t(ip - pr.bytecode));
    ks_obj_exception_add_traceback(exc, qstr_table[0], line, qstr_table[pr.simple_name_index]);
}

// raise (exc) / raise exc from cause.
[[noreturn, gnu::noinline]] void raise_obj(ks_code_state_t *cs, ks_obj_t exc, bool has_cause, ks_obj_t cause) {
    exc = ks_make_raise_obj(exc);
    ks_obj_exception_t *native = ks_obj_exception_get_native(exc);
    if (has_cause && native != nullptr) {
        if (cause != ks_const_none && ks_obj_is_exception_type(cause)) {
            cause = ks_make_raise_obj(cause);
        }
        if (cause != ks_const_none && !ks_obj_is_exception_instance(cause)) {
            ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q or %q, not %q"), unsigned(KS_QSTR___cause__),
                                    unsigned(KS_QSTR_BaseException), unsigned(KS_QSTR_None),
                                    unsigned(ks_obj_get_type_qstr(cause)));
        }
        native->cause = cause == ks_const_none ? KS_OBJ_NULL : cause;
        native->suppress_context = true;
    }
    set_context(cs, exc, false);
    nlr_jump(reinterpret_cast<void *>(exc));
}

// A bare raise: the exception being handled, as it is (it keeps its traceback).
[[noreturn, gnu::noinline]] void raise_last(ks_code_state_t *cs) {
    ks_obj_t exc = handled_exception(cs);
    if (exc == KS_OBJ_NULL) {
        exc = ks_obj_new_exception_msg(&ks_type_RuntimeError, KS_ERROR_TEXT("no active exception to reraise"));
        add_traceback(cs, exc, cs->ip);  // the handler adds none for RAISE_LAST
    }
    nlr_jump(reinterpret_cast<void *>(exc));
}

// SETUP_WITH: the manager at *sp becomes __exit__ and its self; returns the new sp, at
// the self slot, with __enter__()'s value left in *entered. The call of __enter__ is made
// from this frame: the value stack has room for exit, self and the value only.
ks_obj_t *setup_with(ks_obj_t *sp, ks_obj_t *entered) {
    ks_obj_t mgr = *sp;
    ks_obj_t enter[2];
    ks_load_method(mgr, KS_QSTR___enter__, enter);
    ks_load_method(mgr, KS_QSTR___exit__, sp);
    *entered = ks_call_method_n_kw(0, 0, enter);
    return sp + 1;
}

// WITH_CLEANUP: exit, self and the block's state at sp[-2..]; calls __exit__ and returns
// the new sp with what END_FINALLY needs on top (see the unwinding rules).
ks_obj_t *with_cleanup(ks_obj_t *sp) {
    ks_obj_t x = *sp;
    if (x == ks_const_none) {  // normal exit: exit(None, None, None), leave None
        sp[1] = sp[2] = ks_const_none;
        ks_call_method_n_kw(3, 0, sp - 2);
        sp -= 2;
        *sp = ks_const_none;
        return sp;
    }
    if (ks_obj_is_small_int(x)) {  // a return or jump passing through: keep its two words
        ks_obj_t kept = sp[-1];
        sp[-1] = sp[0] = sp[1] = ks_const_none;
        ks_call_method_n_kw(3, 0, sp - 3);
        sp[-3] = kept;
        sp[-2] = x;
        return sp - 2;
    }
    // an exception: exit(type, exc, None); a true answer swallows it
    sp[0] = KS_OBJ_FROM_PTR(ks_obj_get_type(x));
    sp[1] = x;
    sp[2] = ks_const_none;
    ks_obj_t ret = ks_call_method_n_kw(3, 0, sp - 2);
    sp -= 2;
    *sp = ks_obj_is_true(ret) ? ks_const_none : x;
    return sp;
}

// The next item of the iterator in a for loop's four slots (the top slot at `top`), or
// the stop sentinel. An iterator built in the slots by a built-in type is stepped through
// its own iternext at once: it cannot recurse, so it needs no stack check or lookup.
inline ks_obj_t for_iter_next(ks_obj_t *top) {
    ks_obj_t *slots = top - (KS_BC_ITER_SLOTS - 1);
    if (slots[0] == KS_OBJ_NULL) {
        return ks_iternext(slots[1]);
    }
    const ks_obj_type_t *type = reinterpret_cast<const ks_obj_type_t *>(slots[0]);
    if ((type->flags & KS_TYPE_FLAG_ITER_IS_STREAM) == KS_TYPE_FLAG_ITER_SLOT_IS_ITERNEXT) {
        return KS_OBJ_TYPE_GET_ITER_SLOT_AS(type, iternext)(KS_OBJ_FROM_PTR(slots));
    }
    return ks_iternext(KS_OBJ_FROM_PTR(slots));
}

// The iterator in a for loop's four slots (the top slot at `top`).
inline ks_obj_t loop_iterator(ks_obj_t *top) {
    ks_obj_t *slots = top - (KS_BC_ITER_SLOTS - 1);
    return slots[0] == KS_OBJ_NULL ? slots[1] : KS_OBJ_FROM_PTR(slots);
}

// GET_ITER_STACK: the iterator built in the four slots from *sp when the type can.
ks_obj_t *get_iter_stack(ks_obj_t *sp) {
    ks_obj_iter_buf_t *buf = reinterpret_cast<ks_obj_iter_buf_t *>(sp);
    ks_obj_t it = ks_getiter(*sp, buf);
    if (it != KS_OBJ_FROM_PTR(buf)) {
        sp[0] = KS_OBJ_NULL;
        sp[1] = it;
    }
    return sp + (KS_BC_ITER_SLOTS - 1);
}

// STORE_COMP: adds the top one or two slots to the collection `arg >> 2` slots below.
ks_obj_t *store_comp(ks_obj_t *sp, size_t arg) {
    ks_obj_t coll = sp[-ks_int_t(arg >> 2)];
    switch (arg & 3) {
        case 0:
            ks_obj_list_append(coll, sp[0]);
            return sp - 1;
        case 1:
            ks_obj_dict_store(coll, sp[0], sp[-1]);
            return sp - 2;
        default:
            ks_obj_set_store(coll, sp[0]);
            return sp - 1;
    }
}

// BUILD_SLICE followed by a subscript of a type that takes a slice from the stack: the
// subscription is done here with the slice in this frame. Returns the new sp, or null when
// the fast form does not apply (then *sp holds start and the caller builds a heap slice).
ks_obj_t *subscr_stack_slice(ks_obj_t *sp, uint8_t next_op, ks_obj_t start, ks_obj_t stop, ks_obj_t step) {
    ks_obj_t obj = sp[-1];
    if (!ks_obj_is_obj(obj) || obj == KS_OBJ_NULL ||
        !(KS_OBJ_TO_PTR<ks_obj_base_t>(obj)->type->flags & KS_TYPE_FLAG_STACK_SLICE_OK)) {
        return nullptr;
    }
    ks_obj_slice_t slice = {{&ks_type_slice}, start, stop, step};
    if (next_op == KS_BC_LOAD_SUBSCR) {
        sp[-1] = ks_obj_subscr(obj, KS_OBJ_FROM_PTR(&slice), KS_OBJ_SENTINEL);
        return sp - 1;
    }
    ks_obj_subscr(obj, KS_OBJ_FROM_PTR(&slice), sp[-2]);
    return sp - 3;
}

ks_obj_t new_slice(ks_obj_t start, ks_obj_t stop, ks_obj_t step) {
    return ks_obj_new_slice(start, stop, step);
}

// YIELD_FROM: resumes the delegate at *sp with the sent value, or with the exception
// thrown into this generator. True when the delegate yielded (*value); when it returned,
// its value replaces it; when it raised, or this generator is being closed, that goes on.
bool yield_from(ks_obj_t *sp, ks_obj_t sent, ks_obj_t thrown, ks_obj_t *value) {
    ks_vm_return_kind_t kind = thrown != KS_OBJ_NULL ? ks_resume(*sp, KS_OBJ_NULL, thrown, value)
                                                     : ks_resume(*sp, sent, KS_OBJ_NULL, value);
    if (kind == KS_VM_RETURN_YIELD) {
        return true;
    }
    if (kind == KS_VM_RETURN_EXCEPTION) {
        nlr_jump(reinterpret_cast<void *>(*value));
    }
    *sp = *value;
    if (thrown != KS_OBJ_NULL && ks_obj_exception_match(thrown, &ks_type_GeneratorExit)) {
        nlr_jump(reinterpret_cast<void *>(thrown));  // closed while delegating
    }
    return false;
}

// ---- fast paths ---------------------------------------------------------------------------------

// Multiplication and floor division and modulo of small-integer values; null for a zero
// divisor (the general operation raises) and for results out of range.
inline ks_obj_t small_int_arith_op(unsigned op, ks_int_t a, ks_int_t b) {
    ks_int_t res;
    switch (op) {
        case KS_BINARY_OP_MULTIPLY:
        case KS_BINARY_OP_INPLACE_MULTIPLY:
            if (__builtin_mul_overflow(a, b, &res)) {
                return KS_OBJ_NULL;
            }
            break;
        case KS_BINARY_OP_FLOOR_DIVIDE:
        case KS_BINARY_OP_INPLACE_FLOOR_DIVIDE:
            if (b == 0) {
                return KS_OBJ_NULL;
            }
            res = a / b;
            if ((a % b != 0) && ((a < 0) != (b < 0))) {
                res -= 1;  // floor, not truncation
            }
            break;
        case KS_BINARY_OP_MODULO:
        case KS_BINARY_OP_INPLACE_MODULO:
            if (b == 0) {
                return KS_OBJ_NULL;
            }
            res = a % b;
            if (res != 0 && ((res < 0) != (b < 0))) {
                res += b;  // the sign of the divisor
            }
            break;
        default: return KS_OBJ_NULL;
    }
    return KS_SMALL_INT_FITS(res) ? KS_OBJ_NEW_SMALL_INT(res) : KS_OBJ_NULL;
}

// Small-integer operands of the common operators, on the words themselves; null when the
// result needs the general operation (another operator, or a result out of range).
inline ks_obj_t small_int_binary_op(unsigned op, ks_obj_t lhs, ks_obj_t rhs) {
    ks_int_t l = ks_int_t(lhs), r = ks_int_t(rhs), res;
    switch (op) {
        case KS_BINARY_OP_LESS: return ks_obj_new_bool(l < r);
        case KS_BINARY_OP_MORE: return ks_obj_new_bool(l > r);
        case KS_BINARY_OP_EQUAL: return ks_obj_new_bool(l == r);
        case KS_BINARY_OP_LESS_EQUAL: return ks_obj_new_bool(l <= r);
        case KS_BINARY_OP_MORE_EQUAL: return ks_obj_new_bool(l >= r);
        case KS_BINARY_OP_NOT_EQUAL: return ks_obj_new_bool(l != r);
        case KS_BINARY_OP_ADD:
        case KS_BINARY_OP_INPLACE_ADD:
            // (2a + 1) + (2b + 1) - 1 = 2(a + b) + 1; overflow of the word is overflow of the value
            return __builtin_add_overflow(l, r - 1, &res) ? KS_OBJ_NULL : ks_obj_t(res);
        case KS_BINARY_OP_SUBTRACT:
        case KS_BINARY_OP_INPLACE_SUBTRACT:
            return __builtin_sub_overflow(l, r - 1, &res) ? KS_OBJ_NULL : ks_obj_t(res);
        case KS_BINARY_OP_AND:
        case KS_BINARY_OP_INPLACE_AND: return lhs & rhs;
        case KS_BINARY_OP_OR:
        case KS_BINARY_OP_INPLACE_OR: return lhs | rhs;
        case KS_BINARY_OP_XOR:
        case KS_BINARY_OP_INPLACE_XOR: return (lhs ^ rhs) | 1;
        default: return small_int_arith_op(op, KS_OBJ_SMALL_INT_VALUE(lhs), KS_OBJ_SMALL_INT_VALUE(rhs));
    }
}

// Floats (or a float and a small integer): the arithmetic and comparisons that cannot
// fail, computed in place; null for everything else (division, powers, the in-place forms
// of other types' operators are the general operation's).
inline ks_obj_t float_binary_op(unsigned op, ks_obj_t lhs, ks_obj_t rhs) {
    ks_float_t a, b;
    if (ks_obj_is_float(lhs)) {
        a = ks_obj_float_get(lhs);
    } else if (ks_obj_is_small_int(lhs)) {
        a = ks_float_t(KS_OBJ_SMALL_INT_VALUE(lhs));
    } else {
        return KS_OBJ_NULL;
    }
    if (ks_obj_is_float(rhs)) {
        b = ks_obj_float_get(rhs);
    } else if (ks_obj_is_small_int(rhs)) {
        b = ks_float_t(KS_OBJ_SMALL_INT_VALUE(rhs));
    } else {
        return KS_OBJ_NULL;
    }
    switch (op) {
        case KS_BINARY_OP_LESS: return ks_obj_new_bool(a < b);
        case KS_BINARY_OP_MORE: return ks_obj_new_bool(a > b);
        case KS_BINARY_OP_LESS_EQUAL: return ks_obj_new_bool(a <= b);
        case KS_BINARY_OP_MORE_EQUAL: return ks_obj_new_bool(a >= b);
        case KS_BINARY_OP_ADD:
        case KS_BINARY_OP_INPLACE_ADD: return ks_obj_new_float(a + b);
        case KS_BINARY_OP_SUBTRACT:
        case KS_BINARY_OP_INPLACE_SUBTRACT: return ks_obj_new_float(a - b);
        case KS_BINARY_OP_MULTIPLY:
        case KS_BINARY_OP_INPLACE_MULTIPLY: return ks_obj_new_float(a * b);
        default: return KS_OBJ_NULL;
    }
}

// list[i] and tuple[i] with a small-integer index in range; null for anything else (the
// general subscript raises the errors).
inline ks_obj_t *sequence_item(ks_obj_t obj, ks_obj_t index) {
    if (!ks_obj_is_small_int(index) || !ks_obj_is_obj(obj) || obj == KS_OBJ_NULL) {
        return nullptr;
    }
    const ks_obj_type_t *type = KS_OBJ_TO_PTR<ks_obj_base_t>(obj)->type;
    size_t len;
    ks_obj_t *items;
    if (type == &ks_type_list) {
        len = KS_OBJ_TO_PTR<ks_obj_list_t>(obj)->len;
        items = KS_OBJ_TO_PTR<ks_obj_list_t>(obj)->items;
    } else if (type == &ks_type_tuple) {
        len = KS_OBJ_TO_PTR<ks_obj_tuple_t>(obj)->len;
        items = KS_OBJ_TO_PTR<ks_obj_tuple_t>(obj)->items;
    } else {
        return nullptr;
    }
    ks_int_t i = KS_OBJ_SMALL_INT_VALUE(index);
    if (i < 0) {
        i += ks_int_t(len);
    }
    return size_t(i) < len ? &items[i] : nullptr;
}

// Instances of user classes carry most attribute traffic. Their loads go straight to the
// instance's attr slot, which is where ks_load_method arrives for them after its checks
// (of those only `__class__` concerns an instance: the type answers it), and a store that
// replaces an existing member writes the member map at once unless the class has special
// accessors (properties, descriptors, __setattr__) that could claim it.
inline ks_obj_instance_t *user_instance(ks_obj_t o, qstr attr) {
    if (!ks_obj_is_obj(o) || o == KS_OBJ_NULL || attr == KS_QSTR___class__) {
        return nullptr;
    }
    ks_obj_instance_t *inst = KS_OBJ_TO_PTR<ks_obj_instance_t>(o);
    return (inst->base.type->flags & KS_TYPE_FLAG_USER_CLASS) ? inst : nullptr;
}

// dest[0]: the callable or value, dest[1]: the self to pass or null (LOAD_METHOD's pair).
void load_method(ks_obj_t obj, qstr attr, ks_obj_t *dest) {
    if (user_instance(obj, attr) != nullptr) {
        dest[0] = KS_OBJ_NULL;
        dest[1] = KS_OBJ_NULL;
        ks_obj_instance_attr(obj, attr, dest);
        if (KS_LIKELY(dest[0] != KS_OBJ_NULL)) {
            return;
        }
    }
    ks_load_method(obj, attr, dest);  // every other object, and the AttributeError
}

// Out of line: the pair must not stay behind in the interpreter's frame, where the
// collector, scanning the machine stack, would keep what it names alive.
[[gnu::noinline]] ks_obj_t load_attr(ks_obj_t obj, qstr attr) {
    ks_obj_t dest[2];
    load_method(obj, attr, dest);
    return dest[1] == KS_OBJ_NULL ? dest[0] : ks_obj_new_bound_meth(dest[0], dest[1]);
}

void store_attr(ks_obj_t obj, qstr attr, ks_obj_t value) {
    ks_obj_instance_t *inst = user_instance(obj, attr);
    if (inst != nullptr && value != KS_OBJ_NULL && !(inst->base.type->flags & KS_TYPE_FLAG_SPECIAL_ACCESSORS) &&
        inst->members.all_keys_are_qstrs) {
        ks_map_elem_t *member = ks_map_find_interned(&inst->members, KS_OBJ_NEW_QSTR(attr));
        if (member != nullptr) {
            member->value = value;
            return;
        }
    }
    ks_store_attr(obj, attr, value);
}

// Truth of a word without a call for the constants and small integers.
inline bool is_true(ks_obj_t v) {
    if (v == ks_const_true) {
        return true;
    }
    if (v == ks_const_false || v == ks_const_none) {
        return false;
    }
    if (ks_obj_is_small_int(v)) {
        return v != KS_OBJ_NEW_SMALL_INT(0);
    }
    return ks_obj_is_true(v);
}

// Check point: queued background work runs, then a pending exception (Ctrl-C, a reload)
// is raised here, at the instruction that just ran. Every jump and method call passes one,
// so every loop does at least once per iteration.
inline void check_point(void) {
    background_callback_run_all();
    ks_handle_pending(true);
}

// The end of an instruction: a check point when the opcode table marks the instruction with
// KS_BC_CHECK, then the next instruction. The table's flag alone places the check points
// (tests/seams/check_points.py holds every flagged instruction to ending this way).
#define NEXT_AFTER(name)                                                      \
    do {                                                                      \
        if constexpr (ks_bc_opcode_info(KS_BC_##name)->flags & KS_BC_CHECK) { \
            check_point();                                                    \
        }                                                                     \
        DISPATCH();                                                           \
    } while (0)

// ---- catching ------------------------------------------------------------------------------------

// The frame's handler received `exc`: sets the frame up to continue at the handler that
// takes it and returns true, or puts it in state[0] and returns false.
bool catch_exception(ks_code_state_t *cs, ks_obj_t exc) {
    const uint8_t *ip = cs->ip;
    uint8_t op = *ip;
    if ((op == KS_BC_FOR_ITER || op == KS_BC_YIELD_FROM) && ks_obj_exception_match(exc, &ks_type_StopIteration)) {
        if (op == KS_BC_FOR_ITER) {  // the loop ends: drop the iterator, go to the exit
            const uint8_t *p = ip + 1;
            size_t off = ks_bc_decode_jump_unsigned(&p);
            cs->ip = p + off;
            cs->sp -= KS_BC_ITER_SLOTS;
        } else {  // the delegate returned: its value replaces it
            *cs->sp = ks_obj_exception_get_value(exc);
            cs->ip = ip + 1;
        }
        return true;
    }
    if (op != KS_BC_END_FINALLY && op != KS_BC_RAISE_LAST) {
        add_traceback(cs, exc, ip);
    }
    set_context(cs, exc, true);
    ks_exc_stack_t *blocks = ks_code_state_exc_stack(cs);
    size_t n = cs->exc_sp_idx;
    while (n > 0 && handler_active(&blocks[n - 1], ip)) {
        n--;  // handlers already running, or lying before the fault
    }
    cs->exc_sp_idx = uint16_t(n);
    if (n == 0) {
        cs->state[0] = exc;
        return false;
    }
    ks_exc_stack_t *b = &blocks[n - 1];
    b->prev_exc = exc;
    cs->sp = ks_exc_stack_sp(b) + 1;
    *cs->sp = exc;
    cs->ip = b->handler;
    return true;
}

}  // namespace

// ---- the interpreter ---------------------------------------------------------------------------------

#if KS_VM_COMPUTED_GOTO
// The handler address of opcode value V: the entry of the opcode table covering it.
#define KS_VM_SELECT(V, name, value, count, form, stack, flags, meaning) \
    ((V) >= (value) && (V) < (value) + (count)) ? &&entry_##name:
#define KS_VM_ENTRY(V) (KS_BC_FOR_EACH_OPCODE_ARG(KS_VM_SELECT, V) && entry_invalid)
#define KS_VM_ENTRY4(V) KS_VM_ENTRY(V), KS_VM_ENTRY(V + 1), KS_VM_ENTRY(V + 2), KS_VM_ENTRY(V + 3)
#define KS_VM_ENTRY16(V) KS_VM_ENTRY4(V), KS_VM_ENTRY4(V + 4), KS_VM_ENTRY4(V + 8), KS_VM_ENTRY4(V + 12)
#define KS_VM_ENTRY64(V) KS_VM_ENTRY16(V), KS_VM_ENTRY16(V + 16), KS_VM_ENTRY16(V + 32), KS_VM_ENTRY16(V + 48)

#define DISPATCH()                  \
    do {                            \
        op = *ip++;                 \
        goto *entry_table[op];      \
    } while (0)
#define ENTRY(name) entry_##name:
#define ENTRY_INVALID entry_invalid:
#else
#define DISPATCH() goto dispatch
#define ENTRY(name) case KS_BC_##name ... KS_BC_LAST_##name:
#define ENTRY_INVALID default:
#endif

// The running instruction's start, for a raise; only before its operand is decoded.
#define SAVE_IP() (code_state->ip = ip - 1)
#define SAVE_SP() (code_state->sp = sp)
#define PUSH(v) (*++sp = (v))
#define POP() (*sp--)
#define TOP() (*sp)
#define SET_TOP(v) (*sp = (v))
#define DECODE_QSTR() qstr(qstr_table[ks_bc_decode_uint(&ip)])
#define TOP_BLOCK() (&exc_stack[code_state->exc_sp_idx - 1])

ks_vm_return_kind_t KS_VM_FUNCTION_NAME(ks_code_state_t *code_state, ks_obj_t inject_exc_in) {
#if KS_VM_COMPUTED_GOTO
    static const void *const entry_table[256] = {
        KS_VM_ENTRY64(0x00), KS_VM_ENTRY64(0x40), KS_VM_ENTRY64(0x80), KS_VM_ENTRY64(0xC0),
    };
#endif
    // Read afresh after every catch: cleared once raised or handed to the delegate.
    volatile ks_obj_t inject_exc = inject_exc_in;

    for (;;) {
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            const uint8_t *ip = code_state->ip;
            ks_obj_t *sp = code_state->sp;
            ks_obj_t *const fastn = &code_state->state[code_state->n_state - 1];  // local i is fastn[-i]
            ks_exc_stack_t *const exc_stack = ks_code_state_exc_stack(code_state);
            const ks_obj_fun_bc_t *const fun = code_state->fun_bc;
            const uint16_t *const qstr_table = fun->context->constants.qstr_table;
            const ks_obj_t *const obj_table = fun->context->constants.obj_table;
            // State that the unwinding code carries between the cases that share it.
            const uint8_t *unwind_target = nullptr;
            size_t unwind_count = 0;
            ks_obj_t ret_value = KS_OBJ_NULL;
            unsigned op = 0;

            if (inject_exc != KS_OBJ_NULL && *ip != KS_BC_YIELD_FROM) {
                ks_obj_t exc = inject_exc;
                inject_exc = KS_OBJ_NULL;
                raise_obj(code_state, exc, false, KS_OBJ_NULL);
            }
            // Entering the frame, resuming it and catching in it are check points too, so
            // that calls which only recurse or raise stay interruptible.
            check_point();

#if KS_VM_COMPUTED_GOTO
            DISPATCH();
            {
#else
        dispatch:
            op = *ip++;
            switch (op) {
#endif
                // ---- constants --------------------------------------------------------------------
                ENTRY(LOAD_CONST_FALSE) {
                    PUSH(ks_const_false);
                    DISPATCH();
                }
                ENTRY(LOAD_CONST_NONE) {
                    PUSH(ks_const_none);
                    DISPATCH();
                }
                ENTRY(LOAD_CONST_TRUE) {
                    PUSH(ks_const_true);
                    DISPATCH();
                }
                ENTRY(LOAD_NULL) {
                    PUSH(KS_OBJ_NULL);
                    DISPATCH();
                }
                ENTRY(LOAD_CONST_SMALL_INT_MULTI) {
                    PUSH(KS_OBJ_NEW_SMALL_INT(ks_int_t(op) - KS_BC_SMALL_INT_MULTI_BIAS));
                    DISPATCH();
                }
                ENTRY(LOAD_CONST_SMALL_INT) {
                    PUSH(KS_OBJ_NEW_SMALL_INT(ks_bc_decode_small_int(&ip)));
                    DISPATCH();
                }
                ENTRY(LOAD_CONST_STRING) {
                    PUSH(KS_OBJ_NEW_QSTR(DECODE_QSTR()));
                    DISPATCH();
                }
                ENTRY(LOAD_CONST_OBJ) {
                    PUSH(obj_table[ks_bc_decode_uint(&ip)]);
                    DISPATCH();
                }

                // ---- locals and cells -------------------------------------------------------------
                ENTRY(LOAD_FAST_MULTI) {
                    ks_obj_t v = fastn[-ks_int_t(op - KS_BC_LOAD_FAST_MULTI)];
                    if (KS_UNLIKELY(v == KS_OBJ_NULL)) {
                        SAVE_IP();
                        raise_unbound_local();
                    }
                    PUSH(v);
                    DISPATCH();
                }
                ENTRY(LOAD_FAST_N) {
                    SAVE_IP();
                    ks_obj_t v = fastn[-ks_int_t(ks_bc_decode_uint(&ip))];
                    if (KS_UNLIKELY(v == KS_OBJ_NULL)) {
                        raise_unbound_local();
                    }
                    PUSH(v);
                    DISPATCH();
                }
                ENTRY(STORE_FAST_MULTI) {
                    fastn[-ks_int_t(op - KS_BC_STORE_FAST_MULTI)] = POP();
                    DISPATCH();
                }
                ENTRY(STORE_FAST_N) {
                    fastn[-ks_int_t(ks_bc_decode_uint(&ip))] = POP();
                    DISPATCH();
                }
                ENTRY(DELETE_FAST) {
                    SAVE_IP();
                    ks_obj_t *slot = &fastn[-ks_int_t(ks_bc_decode_uint(&ip))];
                    if (*slot == KS_OBJ_NULL) {
                        raise_unbound_local();
                    }
                    *slot = KS_OBJ_NULL;
                    DISPATCH();
                }
                ENTRY(LOAD_DEREF) {
                    SAVE_IP();
                    ks_obj_t v = ks_obj_cell_get(fastn[-ks_int_t(ks_bc_decode_uint(&ip))]);
                    if (KS_UNLIKELY(v == KS_OBJ_NULL)) {
                        raise_unbound_local();
                    }
                    PUSH(v);
                    DISPATCH();
                }
                ENTRY(STORE_DEREF) {
                    ks_obj_cell_set(fastn[-ks_int_t(ks_bc_decode_uint(&ip))], POP());
                    DISPATCH();
                }
                ENTRY(DELETE_DEREF) {
                    SAVE_IP();
                    ks_obj_t cell = fastn[-ks_int_t(ks_bc_decode_uint(&ip))];
                    if (ks_obj_cell_get(cell) == KS_OBJ_NULL) {
                        raise_unbound_local();
                    }
                    ks_obj_cell_set(cell, KS_OBJ_NULL);
                    DISPATCH();
                }

                // ---- names and attributes -------------------------------------------------------------
                ENTRY(LOAD_NAME) {
                    SAVE_IP();
                    PUSH(ks_load_name(DECODE_QSTR()));
                    DISPATCH();
                }
                ENTRY(LOAD_GLOBAL) {
                    SAVE_IP();
                    PUSH(ks_load_global(DECODE_QSTR()));
                    DISPATCH();
                }
                ENTRY(STORE_NAME) {
                    SAVE_IP();
                    ks_store_name(DECODE_QSTR(), POP());
                    DISPATCH();
                }
                ENTRY(STORE_GLOBAL) {
                    SAVE_IP();
                    ks_store_global(DECODE_QSTR(), POP());
                    DISPATCH();
                }
                ENTRY(DELETE_NAME) {
                    SAVE_IP();
                    ks_delete_name(DECODE_QSTR());
                    DISPATCH();
                }
                ENTRY(DELETE_GLOBAL) {
                    SAVE_IP();
                    ks_delete_global(DECODE_QSTR());
                    DISPATCH();
                }
                ENTRY(LOAD_ATTR) {
                    SAVE_IP();
                    qstr q = DECODE_QSTR();
                    SET_TOP(load_attr(TOP(), q));
                    DISPATCH();
                }
                ENTRY(LOAD_METHOD) {
                    SAVE_IP();
                    qstr q = DECODE_QSTR();
                    load_method(TOP(), q, sp);
                    sp++;
                    DISPATCH();
                }
                ENTRY(LOAD_SUPER_METHOD) {
                    SAVE_IP();
                    qstr q = DECODE_QSTR();
                    sp--;
                    ks_load_super_method(q, sp - 1);
                    DISPATCH();
                }
                ENTRY(STORE_ATTR) {
                    SAVE_IP();
                    qstr q = DECODE_QSTR();
                    store_attr(sp[0], q, sp[-1]);
                    sp -= 2;
                    DISPATCH();
                }
                ENTRY(LOAD_SUBSCR) {
                    SAVE_IP();
                    ks_obj_t index = POP();
                    ks_obj_t *item = sequence_item(TOP(), index);
                    SET_TOP(item ? *item : ks_obj_subscr(TOP(), index, KS_OBJ_SENTINEL));
                    DISPATCH();
                }
                ENTRY(STORE_SUBSCR) {
                    SAVE_IP();
                    ks_obj_t *item = sp[-2] != KS_OBJ_NULL && ks_obj_is_exact_type(sp[-1], &ks_type_list)
                                         ? sequence_item(sp[-1], sp[0]) : nullptr;
                    if (item) {
                        *item = sp[-2];
                    } else {
                        ks_obj_subscr(sp[-1], sp[0], sp[-2]);
                    }
                    sp -= 3;
                    DISPATCH();
                }
                ENTRY(LOAD_BUILD_CLASS) {
                    SAVE_IP();
                    PUSH(ks_load_build_class());
                    DISPATCH();
                }

                // ---- stack shuffles ---------------------------------------------------------------------
                ENTRY(DUP_TOP) {
                    sp[1] = sp[0];
                    sp++;
                    DISPATCH();
                }
                ENTRY(DUP_TOP_TWO) {
                    sp[1] = sp[-1];
                    sp[2] = sp[0];
                    sp += 2;
                    DISPATCH();
                }
                ENTRY(POP_TOP) {
                    sp--;
                    DISPATCH();
                }
                ENTRY(ROT_TWO) {
                    ks_obj_t top = sp[0];
                    sp[0] = sp[-1];
                    sp[-1] = top;
                    DISPATCH();
                }
                ENTRY(ROT_THREE) {
                    ks_obj_t top = sp[0];
                    sp[0] = sp[-1];
                    sp[-1] = sp[-2];
                    sp[-2] = top;
                    DISPATCH();
                }

                // ---- building -------------------------------------------------------------------------
                ENTRY(BUILD_TUPLE) {
                    SAVE_IP();
                    size_t n = ks_bc_decode_uint(&ip);
                    sp = sp - n + 1;
                    *sp = ks_obj_new_tuple(n, sp);
                    DISPATCH();
                }
                ENTRY(BUILD_LIST) {
                    SAVE_IP();
                    size_t n = ks_bc_decode_uint(&ip);
                    sp = sp - n + 1;
                    *sp = ks_obj_new_list(n, sp);
                    DISPATCH();
                }
                ENTRY(BUILD_SET) {
                    SAVE_IP();
                    size_t n = ks_bc_decode_uint(&ip);
                    sp = sp - n + 1;
                    *sp = ks_obj_new_set(n, sp);
                    DISPATCH();
                }
                ENTRY(BUILD_MAP) {
                    SAVE_IP();
                    PUSH(ks_obj_new_dict(ks_bc_decode_uint(&ip)));
                    DISPATCH();
                }
                ENTRY(STORE_MAP) {
                    SAVE_IP();
                    ks_obj_dict_store(sp[-2], sp[0], sp[-1]);
                    sp -= 2;
                    DISPATCH();
                }
                ENTRY(BUILD_SLICE) {
                    SAVE_IP();
                    ks_obj_t step = ks_bc_decode_uint(&ip) == 3 ? POP() : ks_const_none;
                    ks_obj_t stop = POP();
                    if ((*ip == KS_BC_LOAD_SUBSCR || *ip == KS_BC_STORE_SUBSCR)) {
                        ks_obj_t *done = subscr_stack_slice(sp, *ip, TOP(), stop, step);
                        if (done) {
                            sp = done;
                            ip++;
                            DISPATCH();
                        }
                    }
                    SET_TOP(new_slice(TOP(), stop, step));
                    DISPATCH();
                }
                ENTRY(STORE_COMP) {
                    SAVE_IP();
                    sp = store_comp(sp, ks_bc_decode_uint(&ip));
                    DISPATCH();
                }
                ENTRY(UNPACK_SEQUENCE) {
                    SAVE_IP();
                    size_t n = ks_bc_decode_uint(&ip);
                    ks_unpack_sequence(TOP(), n, sp);
                    sp += ptrdiff_t(n) - 1;  // signed: an empty target ([] = x) drops the value
                    DISPATCH();
                }
                ENTRY(UNPACK_EX) {
                    SAVE_IP();
                    size_t arg = ks_bc_decode_uint(&ip);
                    ks_unpack_ex(TOP(), arg, sp);
                    sp += (arg & 0xFF) + (arg >> 8);
                    DISPATCH();
                }

                // ---- functions and calls -----------------------------------------------------------------
                ENTRY(MAKE_FUNCTION) {
                    SAVE_IP();
                    ks_proto_fun_t child = fun->child_table[ks_bc_decode_uint(&ip)];
                    PUSH(ks_make_function_from_proto_fun(child, fun->context, nullptr));
                    DISPATCH();
                }
                ENTRY(MAKE_FUNCTION_DEFARGS) {
                    SAVE_IP();
                    ks_proto_fun_t child = fun->child_table[ks_bc_decode_uint(&ip)];
                    sp--;
                    *sp = ks_make_function_from_proto_fun(child, fun->context, sp);
                    DISPATCH();
                }
                ENTRY(MAKE_CLOSURE) {
                    SAVE_IP();
                    ks_proto_fun_t child = fun->child_table[ks_bc_decode_uint(&ip)];
                    size_t n_closed = *ip++;
                    sp = sp - n_closed + 1;
                    *sp = ks_make_closure_from_proto_fun(child, fun->context, n_closed, sp);
                    DISPATCH();
                }
                ENTRY(MAKE_CLOSURE_DEFARGS) {
                    SAVE_IP();
                    ks_proto_fun_t child = fun->child_table[ks_bc_decode_uint(&ip)];
                    size_t n_closed = *ip++;
                    sp = sp - n_closed - 1;
                    *sp = ks_make_closure_from_proto_fun(child, fun->context, KS_CLOSURE_HAS_DEFARGS | n_closed, sp);
                    DISPATCH();
                }
                ENTRY(CALL_FUNCTION) {
                    SAVE_IP();
                    size_t arg = ks_bc_decode_uint(&ip);
                    sp -= (arg & 0xFF) + 2 * (arg >> 8);
                    *sp = ks_call_function_n_kw(*sp, arg & 0xFF, arg >> 8, sp + 1);
                    DISPATCH();
                }
                ENTRY(CALL_FUNCTION_VAR_KW) {
                    SAVE_IP();
                    size_t arg = ks_bc_decode_uint(&ip);
                    sp -= (arg & 0xFF) + 2 * (arg >> 8) + 1;
                    *sp = ks_call_method_n_kw_var(false, arg, sp);
                    DISPATCH();
                }
                ENTRY(CALL_METHOD) {
                    SAVE_IP();
                    size_t arg = ks_bc_decode_uint(&ip);
                    sp -= (arg & 0xFF) + 2 * (arg >> 8) + 1;
                    *sp = ks_call_method_n_kw(arg & 0xFF, arg >> 8, sp);
                    NEXT_AFTER(CALL_METHOD);
                }
                ENTRY(CALL_METHOD_VAR_KW) {
                    SAVE_IP();
                    size_t arg = ks_bc_decode_uint(&ip);
                    sp -= (arg & 0xFF) + 2 * (arg >> 8) + 2;
                    *sp = ks_call_method_n_kw_var(true, arg, sp);
                    DISPATCH();
                }

                // ---- operators --------------------------------------------------------------------------
                ENTRY(UNARY_OP_MULTI) {
                    SAVE_IP();
                    ks_unary_op_t uop = ks_unary_op_t(op - KS_BC_UNARY_OP_MULTI);
                    SET_TOP(uop == KS_UNARY_OP_NOT ? ks_obj_new_bool(!is_true(TOP())) : ks_unary_op(uop, TOP()));
                    DISPATCH();
                }
                ENTRY(BINARY_OP_MULTI) {
                    ks_obj_t rhs = POP();
                    ks_obj_t lhs = TOP();
                    unsigned bop = op - KS_BC_BINARY_OP_MULTI;
                    ks_obj_t r = ks_obj_is_small_int(lhs & rhs) ? small_int_binary_op(bop, lhs, rhs)
                                                                 : float_binary_op(bop, lhs, rhs);
                    if (r != KS_OBJ_NULL) {
                        SET_TOP(r);
                        DISPATCH();
                    }
                    SAVE_IP();
                    SET_TOP(ks_binary_op(ks_binary_op_t(bop), lhs, rhs));
                    DISPATCH();
                }

                // ---- jumps --------------------------------------------------------------------------------
                ENTRY(JUMP) {
                    SAVE_IP();
                    ptrdiff_t off = ks_bc_decode_jump_signed(&ip);
                    ip += off;
                    NEXT_AFTER(JUMP);
                }
                ENTRY(POP_JUMP_IF_TRUE) {
                    SAVE_IP();
                    ptrdiff_t off = ks_bc_decode_jump_signed(&ip);
                    if (is_true(POP())) {
                        ip += off;
                    }
                    NEXT_AFTER(POP_JUMP_IF_TRUE);
                }
                ENTRY(POP_JUMP_IF_FALSE) {
                    SAVE_IP();
                    ptrdiff_t off = ks_bc_decode_jump_signed(&ip);
                    if (!is_true(POP())) {
                        ip += off;
                    }
                    NEXT_AFTER(POP_JUMP_IF_FALSE);
                }
                ENTRY(JUMP_IF_TRUE_OR_POP) {
                    SAVE_IP();
                    size_t off = ks_bc_decode_jump_unsigned(&ip);
                    if (is_true(TOP())) {
                        ip += off;
                    } else {
                        sp--;
                    }
                    NEXT_AFTER(JUMP_IF_TRUE_OR_POP);
                }
                ENTRY(JUMP_IF_FALSE_OR_POP) {
                    SAVE_IP();
                    size_t off = ks_bc_decode_jump_unsigned(&ip);
                    if (!is_true(TOP())) {
                        ip += off;
                    } else {
                        sp--;
                    }
                    NEXT_AFTER(JUMP_IF_FALSE_OR_POP);
                }

                // ---- iteration ------------------------------------------------------------------------------
                ENTRY(GET_ITER) {
                    SAVE_IP();
                    SET_TOP(ks_getiter(TOP(), nullptr));
                    DISPATCH();
                }
                ENTRY(GET_ITER_STACK) {
                    SAVE_IP();
                    sp = get_iter_stack(sp);
                    DISPATCH();
                }
                ENTRY(FOR_ITER) {
                    SAVE_IP();
                    SAVE_SP();  // an escaping StopIteration ends the loop from here
                    size_t off = ks_bc_decode_jump_unsigned(&ip);
                    ks_iter_unpacked_t unpacked = KS_ITER_NOT_UNPACKED;
                    if (*ip == KS_BC_UNPACK_SEQUENCE) {  // `for a, b in ...`: the values without a tuple
                        const uint8_t *after = ip + 1;
                        size_t n = ks_bc_decode_uint(&after);
                        unpacked = ks_iternext_unpacked(loop_iterator(sp), n, sp + 1);
                        if (unpacked == KS_ITER_UNPACKED) {
                            sp += n;
                            ip = after;
                            DISPATCH();
                        }
                    }
                    ks_obj_t v = unpacked == KS_ITER_DONE ? KS_OBJ_STOP_ITERATION : for_iter_next(sp);
                    if (v == KS_OBJ_STOP_ITERATION) {
                        sp -= KS_BC_ITER_SLOTS;
                        ip += off;
                    } else {
                        PUSH(v);
                    }
                    DISPATCH();
                }

                // ---- blocks -------------------------------------------------------------------------------
                ENTRY(SETUP_EXCEPT) {
                    size_t off = ks_bc_decode_jump_unsigned(&ip);
                    ks_exc_stack_t *b = &exc_stack[code_state->exc_sp_idx++];
                    *b = {ip + off, uintptr_t(sp), KS_OBJ_NULL};
                    DISPATCH();
                }
                ENTRY(SETUP_FINALLY) {
                    size_t off = ks_bc_decode_jump_unsigned(&ip);
                    ks_exc_stack_t *b = &exc_stack[code_state->exc_sp_idx++];
                    *b = {ip + off, uintptr_t(sp) | KS_EXC_STACK_FINALLY, KS_OBJ_NULL};
                    DISPATCH();
                }
                ENTRY(SETUP_WITH) {
                    SAVE_IP();
                    size_t off = ks_bc_decode_jump_unsigned(&ip);
                    ks_obj_t entered;
                    sp = setup_with(sp, &entered);
                    exc_stack[code_state->exc_sp_idx++] = {ip + off, uintptr_t(sp) | KS_EXC_STACK_FINALLY, KS_OBJ_NULL};
                    PUSH(entered);
                    DISPATCH();
                }
                ENTRY(WITH_CLEANUP) {
                    SAVE_IP();
                    sp = with_cleanup(sp);
                    DISPATCH();
                }
                ENTRY(POP_EXCEPT_JUMP) {
                    SAVE_IP();
                    size_t off = ks_bc_decode_jump_unsigned(&ip);
                    code_state->exc_sp_idx--;
                    ip += off;
                    NEXT_AFTER(POP_EXCEPT_JUMP);
                }
                ENTRY(END_FINALLY) {
                    SAVE_IP();
                    code_state->exc_sp_idx--;
                    ks_obj_t x = POP();
                    if (x == ks_const_none) {
                        DISPATCH();
                    }
                    if (!ks_obj_is_small_int(x)) {
                        nlr_jump(reinterpret_cast<void *>(x));  // re-raise, as it is
                    }
                    if (KS_OBJ_SMALL_INT_VALUE(x) < 0) {  // a pending return
                        ret_value = TOP();
                        goto unwind_return;
                    }
                    unwind_count = size_t(KS_OBJ_SMALL_INT_VALUE(x));  // a pending break or continue
                    unwind_target = reinterpret_cast<const uint8_t *>(POP());
                    goto unwind_jump;
                }
                ENTRY(UNWIND_JUMP) {
                    SAVE_IP();
                    ptrdiff_t off = ks_bc_decode_jump_signed(&ip);
                    unwind_target = ip + off;  // from the end of the jump operand; the count follows
                    unwind_count = *ip;
                    goto unwind_jump;
                }
                ENTRY(RETURN_VALUE) {
                    SAVE_IP();
                    ret_value = TOP();
                    goto unwind_return;
                }

                // ---- raising ------------------------------------------------------------------------------
                ENTRY(RAISE_LAST) {
                    SAVE_IP();
                    raise_last(code_state);
                }
                ENTRY(RAISE_OBJ) {
                    SAVE_IP();
                    raise_obj(code_state, TOP(), false, KS_OBJ_NULL);
                }
                ENTRY(RAISE_FROM) {
                    SAVE_IP();
                    raise_obj(code_state, sp[-1], true, sp[0]);
                }

                // ---- generators -----------------------------------------------------------------------------
                ENTRY(YIELD_VALUE) {
                    code_state->ip = ip;
                    code_state->sp = sp;
                    nlr_pop();
                    return KS_VM_RETURN_YIELD;
                }
                ENTRY(YIELD_FROM) {
                    SAVE_IP();
                    ks_obj_t sent = POP();
                    SAVE_SP();  // an escaping StopIteration delivers its value here
                    ks_obj_t thrown = inject_exc;
                    inject_exc = KS_OBJ_NULL;
                    ks_obj_t value;
                    if (yield_from(sp, sent, thrown, &value)) {  // run this instruction again when resumed
                        PUSH(value);
                        code_state->ip = ip - 1;
                        code_state->sp = sp;
                        nlr_pop();
                        return KS_VM_RETURN_YIELD;
                    }
                    DISPATCH();
                }

                // ---- imports --------------------------------------------------------------------------------
                ENTRY(IMPORT_NAME) {
                    SAVE_IP();
                    qstr q = DECODE_QSTR();
                    ks_obj_t fromlist = POP();
                    SET_TOP(ks_import_name(q, fromlist, TOP()));
                    DISPATCH();
                }
                ENTRY(IMPORT_FROM) {
                    SAVE_IP();
                    qstr q = DECODE_QSTR();
                    ks_obj_t v = ks_import_from(TOP(), q);
                    PUSH(v);
                    DISPATCH();
                }
                ENTRY(IMPORT_STAR) {
                    SAVE_IP();
                    ks_import_all(POP());
                    DISPATCH();
                }

                ENTRY_INVALID {
                    code_state->state[0] = ks_obj_new_exception_msg(&ks_type_NotImplementedError, KS_ERROR_TEXT("opcode"));
                    nlr_pop();
                    return KS_VM_RETURN_EXCEPTION;
                }
            }

            // ---- unwinding through blocks -----------------------------------------------------------
            // break/continue: leave unwind_count's low 7 blocks, running each finally-type
            // handler that is not running yet (its END_FINALLY or WITH_CLEANUP comes back here
            // with the rest of the count), then drop the loop iterator if asked and jump.
        unwind_jump:
            while (unwind_count & 0x7F) {
                unwind_count--;
                ks_exc_stack_t *b = TOP_BLOCK();
                sp = ks_exc_stack_sp(b);
                if (ks_exc_stack_is_finally(b) && !handler_active(b, code_state->ip)) {
                    PUSH(ks_obj_t(unwind_target));
                    PUSH(KS_OBJ_NEW_SMALL_INT(ks_int_t(unwind_count)));
                    ip = b->handler;
                    DISPATCH();
                }
                code_state->exc_sp_idx--;  // an except block, or a finally whose handler is running
            }
            if (unwind_count & KS_BC_UNWIND_POP_ITER) {
                sp -= KS_BC_ITER_SLOTS;
            }
            ip = unwind_target;
            NEXT_AFTER(UNWIND_JUMP);

            // return: each finally-type handler not running yet runs first with the value and
            // -1 above its block (its END_FINALLY or WITH_CLEANUP comes back here).
        unwind_return:
            while (code_state->exc_sp_idx > 0) {
                ks_exc_stack_t *b = TOP_BLOCK();
                sp = ks_exc_stack_sp(b);
                if (ks_exc_stack_is_finally(b) && !handler_active(b, code_state->ip)) {
                    PUSH(ret_value);
                    PUSH(KS_OBJ_NEW_SMALL_INT(-1));
                    ip = b->handler;
                    DISPATCH();
                }
                code_state->exc_sp_idx--;
            }
            sp = code_state->state;
            *sp = ret_value;
            code_state->sp = sp;
            background_callback_run_all();
            nlr_pop();
            return KS_VM_RETURN_NORMAL;
        }

        // An exception arrived: continue at the handler that takes it, or leave the frame.
        if (!catch_exception(code_state, reinterpret_cast<ks_obj_t>(nlr.ret_val))) {
            return KS_VM_RETURN_EXCEPTION;
        }
    }
}
