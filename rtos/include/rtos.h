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
enum : int {
    RTOS_EPERM = 1, RTOS_ENOENT = 2, RTOS_EIO = 5, RTOS_EBADF = 9, RTOS_EAGAIN = 11,
    RTOS_ENOMEM = 12, RTOS_EACCES = 13, RTOS_EFAULT = 14, RTOS_EBUSY = 16, RTOS_EEXIST = 17,
    RTOS_ENODEV = 19, RTOS_EINVAL = 22, RTOS_ENOSPC = 28, RTOS_ENOMSG = 35, RTOS_ENOSYS = 88,
    RTOS_ETIMEDOUT = 116, RTOS_EINPROGRESS = 119, RTOS_EALREADY = 120, RTOS_ENOTCONN = 128,
    RTOS_ENOTSUP = 134,
};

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

// Interrupt masking: irq_lock masks interrupts (on the host, holds off the threads that stand
// for them) and returns a key; irq_unlock(key) restores the state from before, so pairs nest.
// For a few instructions at a time: nothing may block or wait while it is held.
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

// UART: interrupt-driven receive, polled transmit.
typedef void (*uart_irq_callback_user_data_t)(const device *dev, void *user_data);
int uart_irq_callback_user_data_set(const device *dev, uart_irq_callback_user_data_t cb, void *user_data);
void uart_irq_rx_enable(const device *dev);
void uart_irq_rx_disable(const device *dev);
int uart_irq_update(const device *dev);
int uart_irq_rx_ready(const device *dev);
int uart_fifo_read(const device *dev, uint8_t *rx_data, int size);
void uart_poll_out(const device *dev, unsigned char out_char);
// Whether a terminal is attached to the UART's far end (the host of a USB serial port).
bool uart_line_connected(const device *dev);

// GPIO: pins of a port device, with the RTOS's configuration flags.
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
    GPIO_INT_EDGE_BOTH = 1u << 24 | 1u << 26 | 1u << 27,
    GPIO_INT_DISABLE = 1u << 21,
};
struct gpio_callback;
typedef void (*gpio_callback_handler_t)(const device *port, gpio_callback *cb, gpio_port_pins_t pins);
struct gpio_callback {
    gpio_callback *next;
    gpio_callback_handler_t handler;
    gpio_port_pins_t pin_mask;
};
int gpio_pin_configure(const device *port, gpio_pin_t pin, gpio_flags_t flags);
int gpio_port_get(const device *port, gpio_port_value_t *value);
int gpio_port_set_bits(const device *port, gpio_port_pins_t pins);
int gpio_port_clear_bits(const device *port, gpio_port_pins_t pins);
int gpio_pin_interrupt_configure(const device *port, gpio_pin_t pin, gpio_flags_t flags);
void gpio_init_callback(gpio_callback *cb, gpio_callback_handler_t handler, gpio_port_pins_t pin_mask);
int gpio_add_callback(const device *port, gpio_callback *cb);
int gpio_remove_callback(const device *port, gpio_callback *cb);

// I2C: one transfer of several messages to a 7-bit address.
struct i2c_msg {
    uint8_t *buf;
    uint32_t len;
    uint8_t flags;
};
enum : uint8_t { I2C_MSG_WRITE = 0, I2C_MSG_READ = 1, I2C_MSG_STOP = 2, I2C_MSG_RESTART = 4 };
int i2c_transfer(const device *dev, i2c_msg *msgs, uint8_t num_msgs, uint16_t addr);
int i2c_configure(const device *dev, uint32_t dev_config);

// SPI: asynchronous transceive completing through a poll signal.
struct spi_config {
    uint32_t frequency;
    uint16_t operation;  // word size, clock polarity and phase
    uint16_t slave;
};
struct spi_buf {
    void *buf;
    size_t len;
};
struct spi_buf_set {
    const spi_buf *buffers;
    size_t count;
};
int spi_transceive_signal(const device *dev, const spi_config *config, const spi_buf_set *tx_bufs,
                          const spi_buf_set *rx_bufs, k_poll_signal *sig);
int spi_release(const device *dev, const spi_config *config);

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

// A CDC ACM port looks out for one byte as it comes from the host, ahead of the firmware's
// reads: the moment it arrives (also while the receive interrupt is off and earlier bytes wait
// in the port) the port drops what it holds before it, drops the byte too, and calls `cb` in
// interrupt context. The console watches its interrupt character this way, so Ctrl-C stops a
// program that does not read its input. -1 watches nothing; -ENOTSUP from ports that cannot.
typedef void (*uart_rx_watch_cb_t)(const device *dev, void *user_data);
int uart_rx_watch_set(const device *dev, int byte, uart_rx_watch_cb_t cb, void *user_data);

// Network interfaces and Wi-Fi management.
struct net_if;
struct net_mgmt_event_callback;
typedef void (*net_mgmt_event_handler_t)(net_mgmt_event_callback *cb, uint32_t mgmt_event, net_if *iface);
struct net_mgmt_event_callback {
    net_mgmt_event_callback *next;
    net_mgmt_event_handler_t handler;
    uint32_t event_mask;
    const void *info;
    size_t info_length;
};
net_if *net_if_get_wifi_sta(void);
net_if *net_if_get_wifi_sap(void);
int net_if_up(net_if *iface);
int net_if_down(net_if *iface);
bool net_if_is_up(net_if *iface);
int net_mgmt(uint32_t mgmt_request, net_if *iface, void *data, size_t len);
void net_mgmt_init_event_callback(net_mgmt_event_callback *cb, net_mgmt_event_handler_t handler, uint32_t mask);
void net_mgmt_add_event_callback(net_mgmt_event_callback *cb);
const char *net_hostname_get(void);
int net_hostname_set(const char *host, size_t len);
char *net_addr_ntop(int family, const void *src, char *dst, size_t size);

// Sockets and name resolution; errors are left in the calling thread's errno.
struct zsock_addrinfo;
struct zsock_pollfd {
    int fd;
    short events;
    short revents;
};
struct sockaddr;
typedef uint32_t socklen_t_rtos;
int zsock_socket(int family, int type, int proto);
int zsock_bind(int sock, const sockaddr *addr, socklen_t_rtos addrlen);
int zsock_listen(int sock, int backlog);
int zsock_accept(int sock, sockaddr *addr, socklen_t_rtos *addrlen);
int zsock_connect(int sock, const sockaddr *addr, socklen_t_rtos addrlen);
ssize_t zsock_sendto(int sock, const void *buf, size_t len, int flags, const sockaddr *dest_addr,
                     socklen_t_rtos addrlen);
ssize_t zsock_recvfrom(int sock, void *buf, size_t max_len, int flags, sockaddr *src_addr, socklen_t_rtos *addrlen);
int zsock_setsockopt(int sock, int level, int optname, const void *optval, socklen_t_rtos optlen);
int zsock_getsockopt(int sock, int level, int optname, void *optval, socklen_t_rtos *optlen);
int zsock_fcntl(int sock, int cmd, int flags);
int zsock_shutdown(int sock, int how);
int zsock_close(int sock);
int zsock_poll(zsock_pollfd *fds, int nfds, int timeout);
int zsock_getaddrinfo(const char *host, const char *service, const zsock_addrinfo *hints, zsock_addrinfo **res);
void zsock_freeaddrinfo(zsock_addrinfo *ai);
int *rtos_errno(void);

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
