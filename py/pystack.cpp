// The Python stack's set-up and allocation; freeing is inline in pystack.h.
#include "py/pystack.h"

#include "py/runtime.h"

void ks_pystack_init(void *start, void *end) {
    uintptr_t s = KS_ALIGN_UP(uintptr_t(start), KS_PYSTACK_ALIGN);
    uintptr_t e = uintptr_t(end) & ~uintptr_t(KS_PYSTACK_ALIGN - 1);
    if (e < s) {
        e = s;
    }
    KS_STATE_THREAD(pystack_start) = reinterpret_cast<uint8_t *>(s);
    KS_STATE_THREAD(pystack_cur) = reinterpret_cast<uint8_t *>(s);
    KS_STATE_THREAD(pystack_end) = reinterpret_cast<uint8_t *>(e);
}

void *ks_pystack_alloc(size_t n_bytes) {
    // Compared before rounding, so that a huge request cannot wrap to a small one.
    size_t room = size_t(KS_STATE_THREAD(pystack_end) - KS_STATE_THREAD(pystack_cur));
    if (n_bytes > room || KS_ALIGN_UP(n_bytes, KS_PYSTACK_ALIGN) > room) {
        ks_raise_msg(&ks_type_RuntimeError, KS_ERROR_TEXT("pystack exhausted"));
    }
    uint8_t *p = KS_STATE_THREAD(pystack_cur);
    KS_STATE_THREAD(pystack_cur) = p + KS_ALIGN_UP(n_bytes, KS_PYSTACK_ALIGN);
    return p;
}
