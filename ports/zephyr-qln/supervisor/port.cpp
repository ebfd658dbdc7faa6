// The port layer over the RTOS: thread priority, the tick timer, the general allocator,
// the main thread's stack, and idling until something wakes the main thread.
#include "supervisor/port.h"

#include "lib/tlsf/tlsf.h"
#include "rtos.h"
#include "shared-bindings/rotaryio/IncrementalEncoder.h"
#include "supervisor/shared/tick.h"
#include "supervisor/replaceable.h"

// ---- start and the tick -----------------------------------------------------------------------

static constexpr int MAIN_THREAD_PRIORITY = CONFIG_NUM_PREEMPT_PRIORITIES - 1;
static constexpr uint32_t WAKE_EVENT = 1u << 1;

static k_event main_needed;
static k_timer tick_timer;

static void tick_expired(k_timer *) { supervisor_tick(); }

safe_mode_t port_init(void) {
    k_thread_priority_set(k_current_get(), MAIN_THREAD_PRIORITY);
    k_event_init(&main_needed);
    k_timer_init(&tick_timer, tick_expired, nullptr);
    return SAFE_MODE_NONE;
}

void port_enable_tick(void) { k_timer_start(&tick_timer, K_TICKS(10), K_TICKS(10)); }
void port_disable_tick(void) { k_timer_stop(&tick_timer); }

// Supervisor ticks are 1/1024 s: uptime × 32768 / 10000 gives them with 5 sub-tick bits.
uint64_t port_get_raw_ticks(uint8_t *subticks) {
    uint64_t t = uint64_t(k_uptime_ticks()) * 32768 / 10000;
    if (subticks) {
        *subticks = uint8_t(t & 0x1F);
    }
    return t >> 5;
}

// ---- the general allocator ---------------------------------------------------------------------

// The RAM regions the general allocator may use: on this board one, from the end of the
// firmware's static data to the end of RAM, which is exactly the RTOS allocator's arena.
struct ram_region_t {
    uintptr_t start;
    size_t size;
};

static size_t board_ram_regions(ram_region_t *regions) {
    k_heap_arena_bounds(&regions[0].start, &regions[0].size);
    return 1;
}

static constexpr size_t MAX_POOLS = 2;
static tlsf_t heap_control;
static pool_t heap_pools[MAX_POOLS];
static ram_region_t pool_regions[MAX_POOLS];
static uint8_t valid_pool_count;
static size_t tlsf_heap_used;
static ram_region_t rtos_arena;

void port_heap_init(void) {
    // Where the RTOS's own allocator lives: a small block taken and given back at once.
    void *probe = k_malloc(32);
    k_free(probe);
    uintptr_t probe_addr = uintptr_t(probe);
    ram_region_t regions[MAX_POOLS];
    size_t count = board_ram_regions(regions);
    for (size_t i = 0; i < count && valid_pool_count < MAX_POOLS; i++) {
        uintptr_t start = regions[i].start;
        size_t size = regions[i].size;
        if (size < 1024) {
            printk("Skipping region because the linker filled it up.\n");
            continue;
        }
        if (probe_addr >= start && probe_addr < start + size) {
            rtos_arena = regions[i];
            printk("Skipping region because Zephyr malloc is within bounds\n");
            continue;
        }
        printk("Init heap at %p - %p with size %d\n", reinterpret_cast<void *>(start),
               reinterpret_cast<void *>(start + size), int(size));
        if (!heap_control) {
            heap_control = tlsf_create_with_pool(reinterpret_cast<void *>(start), size, 0x42000);
            heap_pools[valid_pool_count] = tlsf_get_pool(heap_control);
        } else {
            heap_pools[valid_pool_count] = tlsf_add_pool(heap_control, reinterpret_cast<void *>(start + 4), size - 4);
        }
        pool_regions[valid_pool_count] = regions[i];
        valid_pool_count++;
    }
}

// A block that TLSF handed out lies inside one of its pools' regions.
static bool from_tlsf(const void *ptr) {
    for (size_t i = 0; i < valid_pool_count; i++) {
        if (uintptr_t(ptr) >= pool_regions[i].start && uintptr_t(ptr) < pool_regions[i].start + pool_regions[i].size) {
            return true;
        }
    }
    return false;
}

void *port_malloc(size_t size, bool) {
    if (heap_control) {
        void *p = tlsf_malloc(heap_control, size);
        if (p) {
            tlsf_heap_used += tlsf_block_size(p);
            return p;
        }
    }
    return k_malloc(size);
}

void port_free(void *ptr) {
    if (!ptr) {
        return;
    }
    if (from_tlsf(ptr)) {
        tlsf_heap_used -= tlsf_block_size(ptr);
        tlsf_free(heap_control, ptr);
    } else {
        k_free(ptr);
    }
}

void *port_realloc(void *ptr, size_t size, bool dma_capable) {
    if (!ptr) {
        return port_malloc(size, dma_capable);
    }
    if (from_tlsf(ptr)) {
        size_t before = tlsf_block_size(ptr);
        void *p = tlsf_realloc(heap_control, ptr, size);
        if (p) {
            tlsf_heap_used = tlsf_heap_used - before + tlsf_block_size(p);
        }
        return p;
    }
    return k_realloc(ptr, size);
}

static void largest_free_walker(void *, size_t size, int used, void *user) {
    size_t *largest = static_cast<size_t *>(user);
    if (!used && size > *largest) {
        *largest = size;
    }
}

size_t port_heap_get_used(void) { return tlsf_heap_used; }

size_t port_heap_get_largest_free_size(void) {
    if (!heap_control || valid_pool_count == 0) {
        return 65536;
    }
    size_t largest = 0;
    tlsf_walk_pool(heap_pools[0], largest_free_walker, &largest);
    return tlsf_fit_size(heap_control, largest);
}

// ---- the main thread's stack -------------------------------------------------------------------

static constexpr size_t STACK_RESERVED_DELTA = 0;

uint32_t *port_stack_get_limit(void) {
    uintptr_t start;
    size_t size;
    k_thread_stack_bounds(&start, &size);
    return reinterpret_cast<uint32_t *>(start);
}

uint32_t *port_stack_get_top(void) {
    uintptr_t start;
    size_t size;
    k_thread_stack_bounds(&start, &size);
    return reinterpret_cast<uint32_t *>(start + size - STACK_RESERVED_DELTA);
}

// ---- reset and the saved word: this board keeps nothing across a reset ---------------------------

uint32_t port_get_saved_word(void) { return 0; }
void port_set_saved_word(uint32_t) {}
bool port_boot_button_pressed(void) { return false; }

void reset_cpu(void) { sys_reboot(SYS_REBOOT_WARM); }

// ---- waking and idling ---------------------------------------------------------------------------

static constexpr int64_t NEVER = INT64_MAX;
static volatile int64_t wake_deadline = NEVER;  // absolute RTOS tick

void port_wake_main_task(void) { k_event_set(&main_needed, WAKE_EVENT); }
void port_wake_main_task_from_isr(void) { k_event_set(&main_needed, WAKE_EVENT); }

// The heap's thread is the one that first asks: the main thread, which makes the heap before
// anything else could use it.
bool port_on_heap_thread(void) {
    static const k_tid_t heap_thread = k_current_get();
    return !k_is_in_isr() && k_current_get() == heap_thread;
}

void port_interrupt_after_ticks(uint32_t ticks) {
    int64_t deadline = sys_timepoint_calc(K_TICKS(int64_t(ticks) * 10000 / 1024)).tick;
    if (deadline < wake_deadline) {
        wake_deadline = deadline;
    }
}

QLN_REPLACEABLE void port_idle_until_interrupt(void) {
    k_event_clear(&main_needed, WAKE_EVENT);
    k_timeout_t timeout = sys_timepoint_timeout(k_timepoint_t{wake_deadline});
    k_event_wait(&main_needed, WAKE_EVENT, false, timeout);
    wake_deadline = NEVER;
}

void port_task_sleep_ms(int ms) { k_sleep(K_TICKS(ms < 0 ? 0 : int64_t(ms) * 10)); }

// Hardware that Python code set up and the heap's end would leave dangling: encoders' interrupts.
void reset_port(void) { common_hal_rotaryio_reset(); }

// ---- empty on this board ---------------------------------------------------------------------------

void reset_board(void) {}
void board_init(void) {}
void stack_init(void) {}
bool stack_ok(void) { return true; }
void assert_heap_ok(void) {}
void reset_all_pins(void) {}
void init_rxtx_leds(void) {}
void port_boot_info(void) {}
void port_gc_collect(void) {}
