// The m_malloc family, tracked allocations and the object allocators, over the
// collected heap of gc.cpp.
#include "py/malloc.h"

#include "py/gc.h"
#include "py/obj.h"
#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/state.h"

// While the heap is locked no part of an exception can be allocated, so the message would
// be lost: the interpreter's emergency exception carries it in a constant string instead.
static const uint8_t heap_locked_text[] = "memory allocation failed, heap is locked";
constinit static const ks_obj_str_t heap_locked_str = {
    {&ks_type_str}, 0, sizeof(heap_locked_text) - 1, heap_locked_text};
// Laid out like a tuple of one item, but static, so raising under a locked heap allocates nothing.
// It is not const because m_malloc_fail fills the item just before it raises.
static struct {
    ks_obj_base_t base;
    size_t len;
    ks_obj_t items[1];
} heap_locked_args = {{&ks_type_tuple}, 1, {KS_OBJ_NULL}};
// m_malloc_fail casts this struct to ks_obj_tuple_t, so the item must lie where readers of a tuple
// look for it.
static_assert(offsetof(decltype(heap_locked_args), items) == offsetof(ks_obj_tuple_t, items));

void m_malloc_fail(size_t num_bytes) {
    if (gc_is_locked()) {
        heap_locked_args.items[0] = KS_OBJ_FROM_PTR(&heap_locked_str);
        ks_obj_exception_t *exc = &KS_STATE_VM(ks_emergency_exception_obj);
        ks_obj_exception_initialize0(exc, &ks_type_MemoryError);
        // Set after the initialise call, so nothing that call stores in args can replace the
        // message.
        exc->args = reinterpret_cast<ks_obj_tuple_t *>(&heap_locked_args);
        ks_raise_o(KS_OBJ_FROM_PTR(exc));
    }
    ks_raise_msg_varg(&ks_type_MemoryError, KS_ERROR_TEXT("memory allocation failed, allocating %u bytes"),
                      unsigned(num_bytes));
}

void *m_malloc_helper(size_t num_bytes, unsigned flags) {
    unsigned gc_flags = 0;
    if (flags & M_MALLOC_WITH_FINALISER) {
        gc_flags |= GC_ALLOC_FLAG_HAS_FINALISER;
    }
    if (!(flags & M_MALLOC_SCANNED)) {
        gc_flags |= GC_ALLOC_FLAG_NO_SCAN;
    }
    void *ptr = gc_alloc(num_bytes, gc_flags);
    if (ptr == nullptr && num_bytes != 0 && (flags & M_MALLOC_RAISE_ERROR)) {
        m_malloc_fail(num_bytes);
    }
    return ptr;
}

void *m_realloc(void *ptr, size_t new_num_bytes) {
    void *new_ptr = gc_realloc(ptr, new_num_bytes, true);
    if (new_ptr == nullptr && new_num_bytes != 0) {
        m_malloc_fail(new_num_bytes);
    }
    return new_ptr;
}

void *m_realloc_maybe(void *ptr, size_t new_num_bytes, bool allow_move) {
    return gc_realloc(ptr, new_num_bytes, allow_move);
}

void m_free(void *ptr) { gc_free(ptr); }

// ---- tracked allocations -------------------------------------------------------------------

namespace {
// Header in front of each tracked block; callers hold the address just past it, and m_tracked_free
// steps back by one node to find it.
struct tracked_node_t {
    tracked_node_t *prev;
    tracked_node_t *next;
    // the caller's bytes follow
};
}  // namespace

void *m_tracked_calloc(size_t count, size_t size) {
    // With a 32-bit size_t, 0x10000 × 0x10001 would wrap to 0x10000 and give a block far too
    // small. Testing size first avoids dividing by zero.
    if (size != 0 && count > SIZE_MAX / size) {
        return nullptr;
    }
    size_t bytes = count * size;
    if (bytes > SIZE_MAX - sizeof(tracked_node_t)) {
        return nullptr;
    }
    // Scanned memory, so the collector can follow the links from the head to every later node. A
    // zero-byte request still gets a header, hence a non-null result.
    tracked_node_t *node = static_cast<tracked_node_t *>(m_malloc_maybe(sizeof(tracked_node_t) + bytes));
    if (node == nullptr) {
        return nullptr;
    }
    // Read only after the allocation, which may run finalisers that change the list.
    tracked_node_t *head = static_cast<tracked_node_t *>(KS_STATE_VM(m_tracked_head));
    node->prev = nullptr;
    node->next = head;
    if (head != nullptr) {
        head->prev = node;
    }
    KS_STATE_VM(m_tracked_head) = node;
    return node + 1;
}

void m_tracked_free(void *ptr) {
    if (ptr == nullptr) {
        return;
    }
    tracked_node_t *node = static_cast<tracked_node_t *>(ptr) - 1;
    if (node->next != nullptr) {
        node->next->prev = node->prev;
    }
    if (node->prev != nullptr) {
        // No predecessor means the node is the head, so the root must move on.
        node->prev->next = node->next;
    } else {
        KS_STATE_VM(m_tracked_head) = node->next;
    }
    m_free(node);
}

// ---- objects ----------------------------------------------------------------------

void *ks_obj_malloc_helper(size_t num_bytes, const ks_obj_type_t *type) {
    // Leaves room for the type word, and keeps the size above zero so that m_malloc raises rather
    // than returning null.
    if (num_bytes < sizeof(ks_obj_base_t)) {
        num_bytes = sizeof(ks_obj_base_t);
    }
    ks_obj_base_t *base = static_cast<ks_obj_base_t *>(m_malloc(num_bytes));
    base->type = type;
    return base;
}

void *ks_obj_malloc_with_finaliser_helper(size_t num_bytes, const ks_obj_type_t *type) {
    if (num_bytes < sizeof(ks_obj_base_t)) {
        num_bytes = sizeof(ks_obj_base_t);
    }
    ks_obj_base_t *base = static_cast<ks_obj_base_t *>(m_malloc_with_finaliser(num_bytes));
    base->type = type;
    return base;
}
