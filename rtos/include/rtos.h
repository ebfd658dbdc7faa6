// The RTOS services the firmware relies on, under the operating system's own names.
//
// The firmware reaches the chip and the kernel only through this header. Two layers
// implement it: rtos/host (POSIX threads, clocks and files, for the board simulator) and
// rtos/bare (a minimal single-threaded stand-in for the board image). Errors are negative
// errno values in the RTOS's numbering, below.
//
// Time runs at 10 000 kernel ticks a second; timeouts are counted in those ticks.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdbool.h>
#include <sys/types.h>

// ---- error numbers -----------------------------------------------------------------
#include "rtos_errno.h"

// ---- time ----------------------------------------------------------------------------
constexpr int64_t CONFIG_SYS_CLOCK_TICKS_PER_SEC = 10000;

struct k_timeout_t {
    int64_t ticks;  // relative ticks; K_FOREVER_TICKS waits for ever, 0 does not wait
};
constexpr int64_t K_FOREVER_TICKS = -1;
constexpr k_timeout_t K_NO_WAIT = {0};
constexpr k_timeout_t K_FOREVER = {K_FOREVER_TICKS};
constexpr k_timeout_t K_TICKS(int64_t t) { return {t < 0 ? 0 : t}; }
constexpr k_timeout_t K_MSEC(int64_t ms) { return K_TICKS(ms * (CONFIG_SYS_CLOCK_TICKS_PER_SEC / 1000)); }

// An absolute point in kernel time.
struct k_timepoint_t {
    int64_t tick;  // INT64_MAX is never
};

int64_t k_uptime_ticks(void);
int64_t k_uptime_get(void);  // milliseconds
int32_t k_sleep(k_timeout_t timeout);
k_timepoint_t sys_timepoint_calc(k_timeout_t timeout);
k_timeout_t sys_timepoint_timeout(k_timepoint_t timepoint);
bool k_is_in_isr(void);

// ---- threads -------------------------------------------------------------------------
struct k_thread;
typedef struct k_thread *k_tid_t;
typedef void (*k_thread_entry_t)(void *p1, void *p2, void *p3);
constexpr int CONFIG_NUM_PREEMPT_PRIORITIES = 15;

k_tid_t k_current_get(void);
void k_thread_priority_set(k_tid_t thread, int priority);
int k_thread_priority_get(k_tid_t thread);
// Bounds of the calling thread's stack: start (lowest address) and size in bytes.
void k_thread_stack_bounds(uintptr_t *start, size_t *size);
// Starts a thread of the RTOS (USB stack, network management and the like).
k_tid_t k_thread_create(k_thread_entry_t entry, void *p1, size_t stack_size, int priority);
void k_sched_lock(void);
void k_sched_unlock(void);

// Critical sections against interrupts: irq_lock masks interrupts and returns a key; irq_unlock
// (key) restores the state from before, so pairs nest. On the board it is the processor's mask;
// in the simulator, whose interrupts are threads, it also holds off those
// threads' callbacks. For a few instructions at a time: nothing may block or wait while it is held.
unsigned int irq_lock(void);
void irq_unlock(unsigned int key);

// ---- events --------------------------------------------------------------------------
struct k_event {
    void *impl;
    uint32_t events;
};
void k_event_init(k_event *event);
uint32_t k_event_set(k_event *event, uint32_t events);  // ORs the bits in, wakes waiters
uint32_t k_event_clear(k_event *event, uint32_t events);
// Waits until any of `events` is set (after clearing all bits first when `reset`);
// returns the matching bits, 0 on timeout.
uint32_t k_event_wait(k_event *event, uint32_t events, bool reset, k_timeout_t timeout);

// ---- timers --------------------------------------------------------------------------
struct k_timer;
typedef void (*k_timer_expiry_t)(k_timer *timer);
struct k_timer {
    void *impl;
    k_timer_expiry_t expiry;
    void *user_data;
};
void k_timer_init(k_timer *timer, k_timer_expiry_t expiry, k_timer_expiry_t stop);
void k_timer_start(k_timer *timer, k_timeout_t duration, k_timeout_t period);
void k_timer_stop(k_timer *timer);

// ---- locks and queues ------------------------------------------------------------------
struct k_mutex {
    void *impl;
};
int k_mutex_init(k_mutex *mutex);
int k_mutex_lock(k_mutex *mutex, k_timeout_t timeout);  // 0, or -EAGAIN on timeout
int k_mutex_unlock(k_mutex *mutex);

// A queue of fixed-size messages in a caller-given ring buffer.
struct k_msgq {
    void *impl;
    char *buffer;
    size_t msg_size;
    uint32_t max_msgs;
    uint32_t read_index, write_index, used;
};
void k_msgq_init(k_msgq *q, char *buffer, size_t msg_size, uint32_t max_msgs);
// -ENOMSG when full (or empty) and not waiting, -EAGAIN when the wait timed out.
int k_msgq_put(k_msgq *q, const void *data, k_timeout_t timeout);
int k_msgq_get(k_msgq *q, void *data, k_timeout_t timeout);
uint32_t k_msgq_num_used_get(k_msgq *q);
void k_msgq_purge(k_msgq *q);

// A queue of caller-owned items whose first word is reserved for the link.
struct k_queue {
    void *impl;
    void *head, *tail;
};
void k_queue_init(k_queue *q);
void k_queue_append(k_queue *q, void *data);
void *k_queue_get(k_queue *q, k_timeout_t timeout);
bool k_queue_is_empty(k_queue *q);

// Poll signals: raised by a callback, waited on by the main thread.
struct k_poll_signal {
    void *impl;
    unsigned int signaled;
    int result;
};
void k_poll_signal_init(k_poll_signal *sig);
int k_poll_signal_raise(k_poll_signal *sig, int result);
void k_poll_signal_check(k_poll_signal *sig, unsigned int *signaled, int *result);
void k_poll_signal_reset(k_poll_signal *sig);
// Waits until one of the signals is raised; 0, or -EAGAIN on timeout.
int k_poll(k_poll_signal **signals, int count, k_timeout_t timeout);

// ---- work queue ------------------------------------------------------------------------
struct k_work;
typedef void (*k_work_handler_t)(k_work *work);
struct k_work {
    k_work_handler_t handler;
    void *impl;
};
struct k_work_delayable {
    k_work work;
    int64_t due_tick;
    bool pending;
};
void k_work_init(k_work *work, k_work_handler_t handler);
int k_work_submit(k_work *work);
void k_work_init_delayable(k_work_delayable *dwork, k_work_handler_t handler);
int k_work_schedule(k_work_delayable *dwork, k_timeout_t delay);  // 1 newly scheduled, 0 already
int k_work_cancel_delayable(k_work_delayable *dwork);
k_work_delayable *k_work_delayable_from_work(k_work *work);

// ---- devices ---------------------------------------------------------------------------
// Drivers below are declared as the firmware calls them; each RTOS layer implements the
// ones its board has.
// Devices come from the board's device table, found by name ("console", "i2c0", ...).
struct device {
    const char *name;
    const void *api;
    void *data;
};
const device *device_get_binding(const char *name);
bool device_is_ready(const device *dev);

// A busy wait of some microseconds, for the timing of pulses.
void k_busy_wait(uint32_t usec_to_wait);

// Bus and pin drivers: each device's `api` points to its driver's table of functions (below),
// and the calls the firmware makes dispatch through it, so each RTOS layer supplies only the
// tables of the devices its board has.

// UART: interrupt-driven receive, polled transmit.
typedef void (*uart_irq_callback_user_data_t)(const device *dev, void *user_data);
enum uart_config_parity : uint8_t { UART_CFG_PARITY_NONE = 0, UART_CFG_PARITY_ODD = 1, UART_CFG_PARITY_EVEN = 2 };
enum uart_config_stop_bits : uint8_t { UART_CFG_STOP_BITS_1 = 1, UART_CFG_STOP_BITS_2 = 3 };
enum uart_config_data_bits : uint8_t { UART_CFG_DATA_BITS_7 = 2, UART_CFG_DATA_BITS_8 = 3 };
struct uart_config {
    uint32_t baudrate;
    uint8_t parity;     // uart_config_parity
    uint8_t stop_bits;  // uart_config_stop_bits
    uint8_t data_bits;  // uart_config_data_bits
    uint8_t flow_ctrl;  // 0: none
};
// A CDC ACM port looks out for one byte as it comes from the host, ahead of the firmware's
// reads: the moment it arrives (also while the receive interrupt is off and earlier bytes wait
// in the port) the port drops what it holds before it, drops the byte too, and calls `cb` in
// interrupt context. The console watches its interrupt character this way, so Ctrl-C stops a
// program that does not read its input. -1 watches nothing.
typedef void (*uart_rx_watch_cb_t)(const device *dev, void *user_data);
struct uart_driver_api {
    int (*irq_callback_set)(const device *dev, uart_irq_callback_user_data_t cb, void *user_data);
    void (*irq_rx_enable)(const device *dev);
    void (*irq_rx_disable)(const device *dev);
    int (*irq_update)(const device *dev);
    int (*irq_rx_ready)(const device *dev);
    int (*fifo_read)(const device *dev, uint8_t *rx_data, int size);
    void (*poll_out)(const device *dev, unsigned char out_char);
    bool (*line_connected)(const device *dev);
    int (*configure)(const device *dev, const uart_config *cfg);  // may be null: -ENOSYS
    int (*config_get)(const device *dev, uart_config *cfg);       // may be null: -ENOSYS
    int (*rx_watch_set)(const device *dev, int byte, uart_rx_watch_cb_t cb, void *user_data);  // null: -ENOTSUP
};
inline const uart_driver_api *uart_api(const device *dev) { return static_cast<const uart_driver_api *>(dev->api); }
inline int uart_irq_callback_user_data_set(const device *dev, uart_irq_callback_user_data_t cb, void *user_data) {
    return uart_api(dev)->irq_callback_set(dev, cb, user_data);
}
inline void uart_irq_rx_enable(const device *dev) { uart_api(dev)->irq_rx_enable(dev); }
inline void uart_irq_rx_disable(const device *dev) { uart_api(dev)->irq_rx_disable(dev); }
inline int uart_irq_update(const device *dev) { return uart_api(dev)->irq_update(dev); }
inline int uart_irq_rx_ready(const device *dev) { return uart_api(dev)->irq_rx_ready(dev); }
inline int uart_fifo_read(const device *dev, uint8_t *rx_data, int size) {
    return uart_api(dev)->fifo_read(dev, rx_data, size);
}
inline void uart_poll_out(const device *dev, unsigned char out_char) { uart_api(dev)->poll_out(dev, out_char); }
// Whether a terminal is attached to the UART's far end (the host of a USB serial port).
inline bool uart_line_connected(const device *dev) { return uart_api(dev)->line_connected(dev); }
inline int uart_configure(const device *dev, const uart_config *cfg) {
    return uart_api(dev)->configure ? uart_api(dev)->configure(dev, cfg) : -RTOS_ENOSYS;
}
inline int uart_rx_watch_set(const device *dev, int byte, uart_rx_watch_cb_t cb, void *user_data) {
    return uart_api(dev)->rx_watch_set ? uart_api(dev)->rx_watch_set(dev, byte, cb, user_data) : -RTOS_ENOTSUP;
}
inline int uart_config_get(const device *dev, uart_config *cfg) {
    return uart_api(dev)->config_get ? uart_api(dev)->config_get(dev, cfg) : -RTOS_ENOSYS;
}

// GPIO: pins of a port device, with the RTOS's configuration flags. A port's `data` starts
// with its gpio_driver_data: the pins the device tree marks active-low.
typedef uint8_t gpio_pin_t;
typedef uint32_t gpio_flags_t;
typedef uint32_t gpio_port_value_t;
typedef uint32_t gpio_port_pins_t;
enum : gpio_flags_t {
    GPIO_INPUT = 1u << 16,
    GPIO_OUTPUT = 1u << 17,
    GPIO_OUTPUT_INIT_LOW = 1u << 18,
    GPIO_OUTPUT_INIT_HIGH = 1u << 19,
    GPIO_PULL_UP = 1u << 4,
    GPIO_PULL_DOWN = 1u << 5,
    GPIO_OPEN_DRAIN = 1u << 1 | 1u << 2,
    GPIO_INT_DISABLE = 1u << 21,
    GPIO_INT_ENABLE = 1u << 22,
    GPIO_INT_EDGE = 1u << 24,
    GPIO_INT_LOW_0 = 1u << 26,   // with GPIO_INT_EDGE: falling edges
    GPIO_INT_HIGH_1 = 1u << 27,  // with GPIO_INT_EDGE: rising edges
    GPIO_INT_EDGE_RISING = GPIO_INT_ENABLE | GPIO_INT_EDGE | GPIO_INT_HIGH_1,
    GPIO_INT_EDGE_FALLING = GPIO_INT_ENABLE | GPIO_INT_EDGE | GPIO_INT_LOW_0,
    GPIO_INT_EDGE_BOTH = GPIO_INT_ENABLE | GPIO_INT_EDGE | GPIO_INT_LOW_0 | GPIO_INT_HIGH_1,
};
struct gpio_callback;
typedef void (*gpio_callback_handler_t)(const device *port, gpio_callback *cb, gpio_port_pins_t pins);
struct gpio_callback {
    gpio_callback *next;
    gpio_callback_handler_t handler;
    gpio_port_pins_t pin_mask;
};
struct gpio_driver_data {
    gpio_port_pins_t invert;  // active-low pins
};
struct gpio_driver_api {
    int (*pin_configure)(const device *port, gpio_pin_t pin, gpio_flags_t flags);
    int (*port_get_raw)(const device *port, gpio_port_value_t *value);
    int (*port_set_bits_raw)(const device *port, gpio_port_pins_t pins);
    int (*port_clear_bits_raw)(const device *port, gpio_port_pins_t pins);
    int (*pin_interrupt_configure)(const device *port, gpio_pin_t pin, gpio_flags_t flags);
    int (*manage_callback)(const device *port, gpio_callback *cb, bool set);  // may be null: -ENOSYS
};
inline const gpio_driver_api *gpio_api(const device *port) { return static_cast<const gpio_driver_api *>(port->api); }
inline int gpio_pin_configure(const device *port, gpio_pin_t pin, gpio_flags_t flags) {
    return gpio_api(port)->pin_configure(port, pin, flags);
}
// The raw levels of the port's pins (bit n: pin n is high).
inline int gpio_port_get(const device *port, gpio_port_value_t *value) { return gpio_api(port)->port_get_raw(port, value); }
inline int gpio_port_set_bits(const device *port, gpio_port_pins_t pins) {
    return gpio_api(port)->port_set_bits_raw(port, pins);
}
inline int gpio_port_clear_bits(const device *port, gpio_port_pins_t pins) {
    return gpio_api(port)->port_clear_bits_raw(port, pins);
}
inline gpio_port_pins_t gpio_port_invert_mask(const device *port) {
    return static_cast<const gpio_driver_data *>(port->data)->invert;
}
inline int gpio_pin_interrupt_configure(const device *port, gpio_pin_t pin, gpio_flags_t flags) {
    return gpio_api(port)->pin_interrupt_configure(port, pin, flags);
}
inline void gpio_init_callback(gpio_callback *cb, gpio_callback_handler_t handler, gpio_port_pins_t pin_mask) {
    cb->next = nullptr;
    cb->handler = handler;
    cb->pin_mask = pin_mask;
}
inline int gpio_add_callback(const device *port, gpio_callback *cb) {
    return gpio_api(port)->manage_callback ? gpio_api(port)->manage_callback(port, cb, true) : -RTOS_ENOSYS;
}
inline int gpio_remove_callback(const device *port, gpio_callback *cb) {
    return gpio_api(port)->manage_callback ? gpio_api(port)->manage_callback(port, cb, false) : -RTOS_ENOSYS;
}
// For drivers: calls every callback of `list` whose mask meets `pins` (interrupt context).
inline void gpio_fire_callbacks(gpio_callback *list, const device *port, gpio_port_pins_t pins) {
    for (gpio_callback *cb = list, *next; cb; cb = next) {
        next = cb->next;
        if (cb->pin_mask & pins) {
            cb->handler(port, cb, cb->pin_mask & pins);
        }
    }
}
// For drivers: adds or removes `cb` in a singly linked callback list.
inline int gpio_manage_callback_list(gpio_callback **list, gpio_callback *cb, bool set) {
    for (gpio_callback **p = list; *p; p = &(*p)->next) {
        if (*p == cb) {
            *p = cb->next;
            break;
        }
    }
    if (set) {
        cb->next = *list;
        *list = cb;
    }
    return 0;
}

// I2C: one transfer of several messages to a 7-bit address. Errors: -EIO (no acknowledge or
// a bus fault), -EBUSY, -ENOTSUP.
struct i2c_msg {
    uint8_t *buf;
    uint32_t len;
    uint8_t flags;
};
enum : uint8_t { I2C_MSG_WRITE = 0, I2C_MSG_READ = 1, I2C_MSG_STOP = 2, I2C_MSG_RESTART = 4 };
enum : uint32_t { I2C_SPEED_STANDARD = 1u << 1, I2C_SPEED_FAST = 2u << 1, I2C_MODE_CONTROLLER = 1u << 4 };
struct i2c_driver_api {
    int (*transfer)(const device *dev, i2c_msg *msgs, uint8_t num_msgs, uint16_t addr);
    int (*configure)(const device *dev, uint32_t dev_config);
};
inline const i2c_driver_api *i2c_api(const device *dev) { return static_cast<const i2c_driver_api *>(dev->api); }
inline int i2c_transfer(const device *dev, i2c_msg *msgs, uint8_t num_msgs, uint16_t addr) {
    return i2c_api(dev)->transfer(dev, msgs, num_msgs, addr);
}
inline int i2c_configure(const device *dev, uint32_t dev_config) { return i2c_api(dev)->configure(dev, dev_config); }

// SPI: asynchronous transceive completing through a poll signal (raised with the result: 0 or a
// negative error). A null buffer in a set sends the idle value (0) or discards what comes in.
// The buffers must stay valid until the signal is raised.
struct spi_config {
    uint32_t frequency;
    uint16_t operation;  // word size × 32, SPI_MODE_CPOL, SPI_MODE_CPHA
    uint16_t slave;
};
enum : uint16_t { SPI_MODE_CPOL = 1u << 1, SPI_MODE_CPHA = 1u << 2 };
constexpr uint16_t SPI_WORD_SET(unsigned bits) { return uint16_t(bits << 5); }
constexpr unsigned SPI_WORD_SIZE_GET(uint16_t operation) { return (operation >> 5) & 0x3F; }
struct spi_buf {
    void *buf;
    size_t len;
};
struct spi_buf_set {
    const spi_buf *buffers;
    size_t count;
};
struct spi_driver_api {
    int (*transceive_signal)(const device *dev, const spi_config *config, const spi_buf_set *tx_bufs,
                             const spi_buf_set *rx_bufs, k_poll_signal *sig);
    int (*release)(const device *dev, const spi_config *config);
};
inline const spi_driver_api *spi_api(const device *dev) { return static_cast<const spi_driver_api *>(dev->api); }
inline int spi_transceive_signal(const device *dev, const spi_config *config, const spi_buf_set *tx_bufs,
                                 const spi_buf_set *rx_bufs, k_poll_signal *sig) {
    return spi_api(dev)->transceive_signal(dev, config, tx_bufs, rx_bufs, sig);
}
inline int spi_release(const device *dev, const spi_config *config) { return spi_api(dev)->release(dev, config); }

// Flash areas: 2 holds the non-volatile bytes, 3 the filesystem.
struct flash_area {
    uint8_t fa_id;
    uint32_t fa_off;
    size_t fa_size;
    const device *fa_dev;
};
struct flash_pages_info {
    uint32_t start_offset;
    size_t size;
    uint32_t index;
};
int flash_area_open(uint8_t id, const flash_area **fa);
void flash_area_close(const flash_area *fa);
int flash_area_read(const flash_area *fa, uint32_t off, void *dst, size_t len);
int flash_area_write(const flash_area *fa, uint32_t off, const void *src, size_t len);
int flash_area_erase(const flash_area *fa, uint32_t off, size_t len);
uint32_t flash_area_erased_val(const flash_area *fa);
int flash_get_page_info_by_offs(const device *dev, uint32_t offset, flash_pages_info *info);

// Disk access: drives registered by name (the USB mass-storage class reaches the one named
// "QUILLON" through the disk_access_* calls). Results are 0 or a negative error number; status
// answers are the DISK_STATUS_* bits.
enum : int {
    DISK_STATUS_OK = 0x00,
    DISK_STATUS_UNINIT = 0x01,
    DISK_STATUS_NOMEDIA = 0x02,
    DISK_STATUS_WR_PROTECT = 0x04,
};
enum : uint8_t {
    DISK_IOCTL_GET_SECTOR_COUNT = 1,    // buf: uint32_t
    DISK_IOCTL_GET_SECTOR_SIZE = 2,     // buf: uint32_t
    DISK_IOCTL_GET_ERASE_BLOCK_SZ = 4,  // buf: uint32_t, in sectors
    DISK_IOCTL_CTRL_SYNC = 5,           // write back whatever is cached
    DISK_IOCTL_CTRL_INIT = 6,
    DISK_IOCTL_CTRL_DEINIT = 7,
};
struct disk_info;
struct disk_operations {
    int (*init)(disk_info *disk);
    int (*status)(disk_info *disk);
    int (*read)(disk_info *disk, uint8_t *buf, uint32_t start_sector, uint32_t num_sector);
    int (*write)(disk_info *disk, const uint8_t *buf, uint32_t start_sector, uint32_t num_sector);
    int (*ioctl)(disk_info *disk, uint8_t cmd, void *buf);
};
struct disk_info {
    disk_info *next;
    const char *name;
    const disk_operations *ops;
    const device *dev;
};
int disk_access_register(disk_info *disk);  // -EINVAL without name or operations, -EALREADY twice
int disk_access_init(const char *name);     // -ENODEV for a name nobody registered
int disk_access_status(const char *name);   // DISK_STATUS_NOMEDIA for an unknown name
int disk_access_read(const char *name, uint8_t *buf, uint32_t start_sector, uint32_t num_sector);
int disk_access_write(const char *name, const uint8_t *buf, uint32_t start_sector, uint32_t num_sector);
int disk_access_ioctl(const char *name, uint8_t cmd, void *buf);

// ---- USB device ------------------------------------------------------------------------
// One device context, which the firmware defines with its identity (USBD_CONTEXT below). The
// firmware adds the string descriptors and one full-speed configuration, registers class
// instances by name, then initialises and enables the stack; enabling presents the device to
// the USB host (the computer), which configures it. Classes:
//   "cdc_acm_0", "cdc_acm_1"  serial ports (CDC ACM); each is also the UART device of the same
//                             name (device_get_binding), its far end the host's terminal;
//                             uart_line_connected tells the host's DTR (a terminal has it open)
//   "msc_0"                   mass storage: one logical unit per usbd_msc_register_lun, over
//                             the disk of that name; write-protected while the disk's status
//                             says so
// Both RTOS layers build the descriptors and answer the class requests and SCSI commands with
// the shared code in rtos/usbd/; each layer carries the bytes to its host. The stack runs in
// RTOS threads and work items, never in the firmware's main thread.
enum usbd_speed { USBD_SPEED_FS = 1 };

enum usbd_str_desc_utype : uint8_t {
    USBD_DUT_STRING_LANG,
    USBD_DUT_STRING_MANUFACTURER,
    USBD_DUT_STRING_PRODUCT,
    USBD_DUT_STRING_SERIAL_NUMBER,
};
// A string descriptor; the firmware owns the record (static), the stack links it.
struct usbd_desc_node {
    usbd_desc_node *next;
    usbd_str_desc_utype str_type;
    uint16_t lang_id;    // USBD_DUT_STRING_LANG: the language, 0x0409 for US English
    const char *string;  // the others: ASCII text, sent as UTF-16LE
    uint8_t index;       // string index, given by usbd_add_descriptor
};
// The configuration; attributes 0x80 is bus powered (0x40 self powered, 0x20 remote wake-up),
// max_power in units of 2 mA.
struct usbd_config_node {
    uint8_t value;
    uint8_t attributes;
    uint8_t max_power;
};

// Messages to the firmware's callback, from the stack's thread.
enum usbd_msg_type {
    USBD_MSG_VBUS_READY,     // a host supplies power: the firmware may enable the device
    USBD_MSG_VBUS_REMOVED,   // unplugged
    USBD_MSG_RESET,
    USBD_MSG_SUSPEND,
    USBD_MSG_RESUME,
    USBD_MSG_CONFIGURATION,  // status: the configuration value the host set, 0 for none
    USBD_MSG_CDC_ACM_LINE_CODING,         // dev: the port
    USBD_MSG_CDC_ACM_CONTROL_LINE_STATE,  // dev: the port; see uart_line_connected
};
struct usbd_msg {
    usbd_msg_type type;
    int status;
    const device *dev;
};
struct usbd_context;
typedef void (*usbd_msg_cb_t)(usbd_context *ctx, const usbd_msg *msg);

constexpr int USBD_MAX_CLASSES = 4;
struct usbd_context {
    const char *name;
    uint16_t vid, pid;      // the board build's identifiers
    uint16_t bcd_usb;       // 0x0200
    uint16_t bcd_device;    // device release, BCD
    uint8_t mps0;           // control endpoint packet size
    uint8_t code_triple[3]; // device class, subclass, protocol
    bool self_powered;
    usbd_desc_node *strings;
    const usbd_config_node *config;
    const char *classes[USBD_MAX_CLASSES];  // registered class instances, in order
    uint8_t class_count;
    usbd_msg_cb_t msg_cb;
    bool initialized, enabled;
    uint8_t configuration;  // set by the host; 0 while not configured
};
// The context record with its identity, for the firmware's static definition.
constexpr usbd_context USBD_CONTEXT(const char *name, uint16_t vid, uint16_t pid, uint16_t bcd_device) {
    return usbd_context{name, vid, pid, 0x0200, bcd_device, 64, {0, 0, 0}, false, nullptr, nullptr, {}, 0,
                        nullptr, false, false, 0};
}

// Registration, before usbd_init: 0, -EALREADY once initialised, -EINVAL for a bad record,
// -ENOMEM when the class table is full, -ENOENT for a class name the stack does not have.
int usbd_add_descriptor(usbd_context *ctx, usbd_desc_node *desc);
int usbd_add_configuration(usbd_context *ctx, usbd_speed speed, const usbd_config_node *config);
int usbd_register_class(usbd_context *ctx, const char *name, usbd_speed speed, uint8_t config);
int usbd_device_set_code_triple(usbd_context *ctx, usbd_speed speed, uint8_t base_class, uint8_t subclass,
                                uint8_t protocol);
int usbd_self_powered(usbd_context *ctx, bool self_powered);
int usbd_msg_register_cb(usbd_context *ctx, usbd_msg_cb_t cb);
int usbd_init(usbd_context *ctx);
bool usbd_can_detect_vbus(usbd_context *ctx);
int usbd_enable(usbd_context *ctx);
int usbd_disable(usbd_context *ctx);

// The mass-storage class's logical units, in the order registered (before usbd_init); the
// SCSI identification is ASCII, cut to 8, 16 and 4 characters.
struct usbd_msc_lun {
    const char *disk;
    const char *vendor;
    const char *product;
    const char *revision;
};
int usbd_msc_register_lun(const usbd_msc_lun *lun);

// ---- network: interfaces and Wi-Fi management ------------------------------------------
// The radio's two interfaces (station, access point). Management requests are synchronous
// calls that return 0 or a negative error; what happens later (a scan result, a finished
// channel, an association, a lost network) arrives as events in the RTOS's management thread,
// delivered to every registered callback whose mask holds the event.
struct net_if;
struct net_mgmt_event_callback;
typedef void (*net_mgmt_event_handler_t)(net_mgmt_event_callback *cb, uint32_t mgmt_event, net_if *iface);
struct net_mgmt_event_callback {
    net_mgmt_event_callback *next;
    net_mgmt_event_handler_t handler;
    uint32_t event_mask;
    const void *info;    // the event's record while the handler runs
    size_t info_length;
};

enum : uint32_t {
    NET_REQUEST_WIFI_SCAN = 1,          // wifi_scan_params: one channel, results as events
    NET_REQUEST_WIFI_SCAN_CANCEL = 2,   // no data: the scan in progress ends without a done event
    NET_REQUEST_WIFI_CONNECT = 3,       // wifi_connect_req_params: waits for the association
    NET_REQUEST_WIFI_DISCONNECT = 4,    // no data; -EALREADY when not associated
    NET_REQUEST_WIFI_IFACE_STATUS = 5,  // fills wifi_iface_status
    NET_REQUEST_WIFI_AP_ENABLE = 6,     // wifi_connect_req_params of the network to offer
    NET_REQUEST_WIFI_AP_DISABLE = 7,
};
enum : uint32_t {
    NET_EVENT_WIFI_SCAN_RESULT = 1u << 0,        // info: wifi_scan_result
    NET_EVENT_WIFI_SCAN_DONE = 1u << 1,          // info: wifi_status
    NET_EVENT_WIFI_CONNECT_RESULT = 1u << 2,     // info: wifi_status (0, or a wifi_conn_status)
    NET_EVENT_WIFI_DISCONNECT_RESULT = 1u << 3,  // info: wifi_status (the reason)
    NET_EVENT_WIFI_AP_ENABLE_RESULT = 1u << 4,
    NET_EVENT_WIFI_AP_STA_CONNECTED = 1u << 5,
    NET_EVENT_IPV4_ADDR_ADD = 1u << 8,
    NET_EVENT_IPV4_ADDR_DEL = 1u << 9,
};
// Security of a network, as scans report it and joins ask for it.
enum wifi_security_type : uint8_t {
    WIFI_SECURITY_TYPE_NONE = 0,
    WIFI_SECURITY_TYPE_WEP = 1,
    WIFI_SECURITY_TYPE_WPA_PSK = 2,
    WIFI_SECURITY_TYPE_PSK = 3,  // WPA2
    WIFI_SECURITY_TYPE_SAE = 4,  // WPA3
    WIFI_SECURITY_TYPE_EAP = 5,
};
// Why a join failed (wifi_status.status of a connect result; the negative of a connect
// request's error is one of these or an errno).
enum wifi_conn_status : int {
    WIFI_STATUS_CONN_SUCCESS = 0,
    WIFI_STATUS_CONN_FAIL = 1,
    WIFI_STATUS_CONN_WRONG_PASSWORD = 2,
    WIFI_STATUS_CONN_TIMEOUT = 3,
    WIFI_STATUS_CONN_AP_NOT_FOUND = 4,
};
constexpr size_t WIFI_SSID_MAX_LEN = 32;
constexpr size_t WIFI_MAC_ADDR_LEN = 6;
constexpr size_t WIFI_PSK_MAX_LEN = 64;

struct wifi_scan_params {
    uint8_t channel;  // 1-14
};
// One network heard on a channel: 47 bytes, copied into queues as they are.
struct wifi_scan_result {
    uint8_t ssid[WIFI_SSID_MAX_LEN];
    uint8_t ssid_length;
    uint8_t mac[WIFI_MAC_ADDR_LEN];
    uint8_t mac_length;
    int8_t rssi;  // dBm
    uint8_t channel;
    uint8_t security;  // wifi_security_type
    uint8_t reserved[4];
};
static_assert(sizeof(wifi_scan_result) == 47, "scan results are 47-byte records");
struct wifi_connect_req_params {
    const uint8_t *ssid;
    uint8_t ssid_length;
    const uint8_t *psk;  // null with psk_length 0 for an open network
    uint8_t psk_length;
    uint8_t channel;     // 0: any
    const uint8_t *bssid;  // null: any
    uint8_t security;      // wifi_security_type
    int32_t timeout_ms;    // 0: the driver's own limit
};
struct wifi_status {
    int status;
};
enum wifi_iface_state : uint8_t { WIFI_STATE_DISCONNECTED = 0, WIFI_STATE_SCANNING = 1, WIFI_STATE_COMPLETED = 2 };
struct wifi_iface_status {
    uint8_t state;  // wifi_iface_state
    uint8_t ssid[WIFI_SSID_MAX_LEN];
    uint8_t ssid_length;
    uint8_t bssid[WIFI_MAC_ADDR_LEN];
    uint8_t channel;
    int8_t rssi;
    uint8_t security;
};
// The IPv4 set-up an interface holds (address, netmask, gateway, DNS server), in network order;
// all zero while it has none.
struct net_if_ipv4_config {
    uint8_t address[4], netmask[4], gateway[4], dns[4];
};

net_if *net_if_get_wifi_sta(void);
net_if *net_if_get_wifi_sap(void);
int net_if_up(net_if *iface);    // -EALREADY when up
int net_if_down(net_if *iface);  // -EALREADY when down
bool net_if_is_up(net_if *iface);
bool net_if_is_carrier_ok(net_if *iface);  // associated (station) or offering a network (access point)
bool net_if_is_dormant(net_if *iface);
// The interface's link (MAC) address: its length, and the bytes in *addr.
size_t net_if_get_link_addr(net_if *iface, const uint8_t **addr);
int net_if_ipv4_config_get(net_if *iface, net_if_ipv4_config *config);
int net_mgmt(uint32_t mgmt_request, net_if *iface, void *data, size_t len);
void net_mgmt_init_event_callback(net_mgmt_event_callback *cb, net_mgmt_event_handler_t handler, uint32_t mask);
void net_mgmt_add_event_callback(net_mgmt_event_callback *cb);
void net_mgmt_del_event_callback(net_mgmt_event_callback *cb);
constexpr size_t NET_HOSTNAME_MAX_LEN = 63;
const char *net_hostname_get(void);
int net_hostname_set(const char *host, size_t len);  // -ENOMEM past NET_HOSTNAME_MAX_LEN
// An ICMP echo to an IPv4 address (network order): the round trip in ms, or -ETIMEDOUT.
int net_icmp_ping(net_if *iface, const uint8_t address[4], int32_t timeout_ms);
// The wall-clock time the network has learnt (SNTP), in seconds since 1970: 0, or -EAGAIN while
// it is unknown.
int net_time_get(int64_t *unix_seconds);

// ---- sockets ---------------------------------------------------------------------------------
// The RTOS's socket numbering, which differs from the Python constants (AF_INET is 1 here).
// Failing calls return -1 and leave the error in the calling thread's errno.
enum : int { NET_AF_UNSPEC = 0, NET_AF_INET = 1, NET_AF_INET6 = 2 };
enum : int { NET_SOCK_STREAM = 1, NET_SOCK_DGRAM = 2, NET_SOCK_RAW = 3 };
enum : int { NET_IPPROTO_IP = 0, NET_IPPROTO_ICMP = 1, NET_IPPROTO_TCP = 6, NET_IPPROTO_UDP = 17 };
enum : int { ZSOCK_SOL_SOCKET = 1, ZSOCK_SO_REUSEADDR = 2, ZSOCK_SO_ERROR = 4, ZSOCK_TCP_NODELAY = 1 };
enum : int { ZSOCK_F_GETFL = 3, ZSOCK_F_SETFL = 4, ZSOCK_O_NONBLOCK = 0x4000 };
enum : int { ZSOCK_SHUT_RD = 0, ZSOCK_SHUT_WR = 1, ZSOCK_SHUT_RDWR = 2 };
enum : short { ZSOCK_POLLIN = 1, ZSOCK_POLLOUT = 4, ZSOCK_POLLERR = 8, ZSOCK_POLLHUP = 0x10, ZSOCK_POLLNVAL = 0x20 };
// The resolver's results (not errno values).
enum : int { DNS_EAI_NONAME = -2, DNS_EAI_AGAIN = -3, DNS_EAI_FAIL = -4, DNS_EAI_FAMILY = -6, DNS_EAI_SYSTEM = -11 };
constexpr int CONFIG_NET_MAX_CONTEXTS = 6;  // sockets open at once

typedef uint32_t socklen_t_rtos;
struct net_sockaddr {
    uint16_t sa_family;
    uint8_t data[14];
};
struct net_sockaddr_in {
    uint16_t sin_family;  // NET_AF_INET
    uint8_t sin_port[2];  // network order
    uint8_t sin_addr[4];  // network order
    uint8_t zero[8];
};
static_assert(sizeof(net_sockaddr_in) == sizeof(net_sockaddr), "IPv4 addresses fill a socket address");
struct zsock_addrinfo {
    zsock_addrinfo *ai_next;
    int ai_flags, ai_family, ai_socktype, ai_protocol;
    socklen_t_rtos ai_addrlen;
    net_sockaddr *ai_addr;  // points to ai_storage
    char *ai_canonname;     // null, or points to ai_name
    net_sockaddr_in ai_storage;
    char ai_name[64];
};
struct zsock_pollfd {
    int fd;
    short events;
    short revents;
};
int zsock_socket(int family, int type, int proto);
int zsock_bind(int sock, const net_sockaddr *addr, socklen_t_rtos addrlen);
int zsock_listen(int sock, int backlog);
int zsock_accept(int sock, net_sockaddr *addr, socklen_t_rtos *addrlen);
int zsock_connect(int sock, const net_sockaddr *addr, socklen_t_rtos addrlen);
ssize_t zsock_sendto(int sock, const void *buf, size_t len, int flags, const net_sockaddr *dest_addr,
                     socklen_t_rtos addrlen);
ssize_t zsock_recvfrom(int sock, void *buf, size_t max_len, int flags, net_sockaddr *src_addr,
                       socklen_t_rtos *addrlen);
int zsock_setsockopt(int sock, int level, int optname, const void *optval, socklen_t_rtos optlen);
int zsock_getsockopt(int sock, int level, int optname, void *optval, socklen_t_rtos *optlen);
int zsock_fcntl(int sock, int cmd, int flags);
int zsock_shutdown(int sock, int how);
int zsock_close(int sock);
// Waits up to `timeout` ms (-1: no limit) for an event; the count of descriptors with events.
int zsock_poll(zsock_pollfd *fds, int nfds, int timeout);
// 0, or a DNS_EAI_ code; results are freed with zsock_freeaddrinfo.
int zsock_getaddrinfo(const char *host, const char *service, const zsock_addrinfo *hints, zsock_addrinfo **res);
void zsock_freeaddrinfo(zsock_addrinfo *ai);
// Dotted text of an address (network order); null when it does not fit.
char *net_addr_ntop(int family, const void *src, char *dst, size_t size);
int *rtos_errno(void);

// ---- random numbers ------------------------------------------------------------------------
// Fills `dst` with `len` bytes from a cryptographically secure source: 0, -ENOTSUP where the
// board has none, or -EIO when its source fails a health check (nothing is ever filled with
// predictable bytes instead).
int sys_csrand_get(void *dst, size_t len);

// ---- system ----------------------------------------------------------------------------
// The RTOS's own allocator over its arena.
void *k_malloc(size_t size);
void *k_calloc(size_t count, size_t size);
void *k_realloc(void *ptr, size_t size);
void k_free(void *ptr);
// Bounds of the RTOS allocator's arena.
void k_heap_arena_bounds(uintptr_t *start, size_t *size);

enum sys_reboot_type { SYS_REBOOT_WARM = 0, SYS_REBOOT_COLD = 1 };
[[noreturn]] void sys_reboot(int type);
// The chip's unique identifier; returns the bytes written.
ssize_t hwinfo_get_device_id(uint8_t *buffer, size_t length);
// The debug log; not user output.
void printk(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// ---- the application's entry ----------------------------------------------------------
// The RTOS calls this once in its main thread after its own drivers are up.
extern "C" int rtos_app_main(void);
