// The UART "uart0" (TX on GP0, RX on GP1) and what its far end is: nothing (the default: what
// is sent is lost), a loop from TX back to RX, or a new pseudo-terminal that a serial terminal
// program or a tool opens, chosen by a [[uart]] section of the wiring file:
//
//     [[uart]]
//     name = "serial"
//     device = "uart0"
//     connect = "pty"         # or "loopback"
//     link = "serial.tty"     # optional: a symbolic link to the terminal, beside the wiring file
//
// Received bytes wait in a ring until the firmware's receive interrupt callback takes them; a
// reader thread stands for the interrupt. Frames are traced at the configured baud rate, 8N1.
#include "rtos/host/bench/bench.h"
#include "rtos/host/host.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

namespace bench {

extern const device uart0_device;

namespace {

constexpr int TX = 0, RX = 1;

enum Far : uint8_t { FAR_NONE, FAR_LOOPBACK, FAR_PTY };

struct Uart {
    Far far = FAR_NONE;
    int master = -1;
    char pty_path[64];
    uart_config config = {115200, UART_CFG_PARITY_NONE, UART_CFG_STOP_BITS_1, UART_CFG_DATA_BITS_8, 0};
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t room = PTHREAD_COND_INITIALIZER;
    uint8_t ring[1024];
    unsigned head, tail;  // head: next to read; tail: next to write
    bool rx_enabled;
    uart_irq_callback_user_data_t callback;
    void *user_data;
    unsigned long sent, received;
};
Uart uart0;

unsigned count() { return (uart0.tail - uart0.head) % sizeof(uart0.ring); }

void trace_frame(int pin, uint8_t byte) {
    if (!trace_enabled()) return;
    BenchLock lock;
    uint64_t bit = 1000000000u / uart0.config.baudrate;
    uint64_t t = trace_now();
    trace_pin(pin, true, t);
    trace_pin(pin, false, t += bit);  // start bit
    for (int i = 0; i < 8; i++) trace_pin(pin, (byte >> i) & 1, t += bit);
    trace_pin(pin, true, t += bit);  // stop bit
    trace_advance(t + bit);
}

void deliver() {
    pthread_mutex_lock(&uart0.lock);
    bool call = uart0.rx_enabled && uart0.callback && count() > 0;
    uart_irq_callback_user_data_t cb = uart0.callback;
    void *data = uart0.user_data;
    pthread_mutex_unlock(&uart0.lock);
    if (call) cb(&uart0_device, data);
}

// Queues bytes that arrived on RX, waiting while the ring is full (a real UART would overrun;
// the firmware's callback drains the ring into its own queue, which drops instead).
void receive(const uint8_t *buf, size_t n) {
    for (size_t i = 0; i < n; i++) {
        trace_frame(RX, buf[i]);
        pthread_mutex_lock(&uart0.lock);
        while (count() == sizeof(uart0.ring) - 1) pthread_cond_wait(&uart0.room, &uart0.lock);
        uart0.ring[uart0.tail] = buf[i];
        uart0.tail = (uart0.tail + 1) % sizeof(uart0.ring);
        uart0.received++;
        pthread_mutex_unlock(&uart0.lock);
        deliver();
    }
}

void *reader(void *) {
    host_enter_isr_context();
    uint8_t buf[256];
    for (;;) {
        ssize_t n = read(uart0.master, buf, sizeof(buf));
        if (n > 0) {
            receive(buf, size_t(n));
        } else {
            // The terminal program closed its side: wait until one opens it again.
            pollfd p = {uart0.master, POLLIN, 0};
            poll(&p, 1, 100);
            if (n < 0) usleep(20000);
        }
    }
    return nullptr;
}

// Applies the baud rate to the terminal's settings, so a program that asks sees it.
void apply_termios() {
    if (uart0.master < 0) return;
    termios t;
    if (tcgetattr(uart0.master, &t) != 0) return;
    cfmakeraw(&t);
    speed_t speed = uart0.config.baudrate >= 230400 ? B230400
                    : uart0.config.baudrate >= 115200 ? B115200
                    : uart0.config.baudrate >= 57600  ? B57600
                    : uart0.config.baudrate >= 38400  ? B38400
                    : uart0.config.baudrate >= 19200  ? B19200
                    : uart0.config.baudrate >= 9600   ? B9600
                                                      : B1200;
    cfsetspeed(&t, speed);
    tcsetattr(uart0.master, TCSANOW, &t);
}

bool open_pty(const char *link) {
    int fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) return false;
    snprintf(uart0.pty_path, sizeof(uart0.pty_path), "%s", ptsname(fd));
    uart0.master = fd;
    // Keep the far side open ourselves, so output written before a program attaches is kept
    // by the terminal and a program that closes it does not end the reader.
    int keep = open(uart0.pty_path, O_RDWR | O_NOCTTY);
    if (keep >= 0) {
        termios t;
        tcgetattr(keep, &t);
        cfmakeraw(&t);
        tcsetattr(keep, TCSANOW, &t);
    }
    apply_termios();
    if (link) {
        unlink(link);
        if (symlink(uart0.pty_path, link) != 0) return false;
    } else {
        fprintf(stderr, "quillon: uart0 on %s\n", uart0.pty_path);
    }
    pthread_t thread;
    pthread_create(&thread, nullptr, reader, nullptr);
    pthread_detach(thread);
    return true;
}

// ---- the driver -----------------------------------------------------------------------------

int irq_callback_set(const device *, uart_irq_callback_user_data_t cb, void *user_data) {
    pthread_mutex_lock(&uart0.lock);
    uart0.callback = cb;
    uart0.user_data = user_data;
    pthread_mutex_unlock(&uart0.lock);
    return 0;
}

void irq_rx_enable(const device *) {
    pthread_mutex_lock(&uart0.lock);
    uart0.rx_enabled = true;
    pthread_mutex_unlock(&uart0.lock);
    deliver();
}

void irq_rx_disable(const device *) {
    pthread_mutex_lock(&uart0.lock);
    uart0.rx_enabled = false;
    pthread_mutex_unlock(&uart0.lock);
}

int irq_update(const device *) { return 1; }

int irq_rx_ready(const device *) {
    pthread_mutex_lock(&uart0.lock);
    int ready = count() > 0;
    pthread_mutex_unlock(&uart0.lock);
    return ready;
}

int fifo_read(const device *, uint8_t *rx_data, int size) {
    pthread_mutex_lock(&uart0.lock);
    int n = 0;
    while (n < size && count() > 0) {
        rx_data[n++] = uart0.ring[uart0.head];
        uart0.head = (uart0.head + 1) % sizeof(uart0.ring);
    }
    pthread_cond_broadcast(&uart0.room);
    pthread_mutex_unlock(&uart0.lock);
    return n;
}

void poll_out(const device *, unsigned char c) {
    trace_frame(TX, c);
    uart0.sent++;
    if (uart0.far == FAR_LOOPBACK) {
        receive(&c, 1);
    } else if (uart0.far == FAR_PTY) {
        ssize_t n = write(uart0.master, &c, 1);
        (void)n;  // the terminal's buffer is full: the byte is lost, as on a wire nobody reads
    }
}

bool line_connected(const device *) { return uart0.far != FAR_NONE; }

int configure(const device *, const uart_config *cfg) {
    if (cfg->baudrate < 300 || cfg->baudrate > 4000000 || cfg->data_bits != UART_CFG_DATA_BITS_8) {
        return -RTOS_ENOTSUP;
    }
    uart0.config = *cfg;
    apply_termios();
    return 0;
}

int config_get(const device *, uart_config *cfg) {
    *cfg = uart0.config;
    return 0;
}

const uart_driver_api api = {
    irq_callback_set, irq_rx_enable, irq_rx_disable, irq_update, irq_rx_ready, fifo_read, poll_out,
    line_connected, configure, config_get,
};

// ---- the wiring file's [[uart]] --------------------------------------------------------------

struct UartDevice {
    Device base;
};

Device *create(const Section &s) {
    const char *dev = get_string(s, "device", "uart0", false);
    const char *connect = get_string(s, "connect", nullptr, true);
    const char *link = get_path(s, "link", false);
    int64_t baud = get_int(s, "baudrate", 115200, false);
    if (strcmp(dev, "uart0") != 0) {
        fail(s, "no UART named %s (the board has uart0)", dev);
        return nullptr;
    }
    if (uart0.far != FAR_NONE) {
        fail(s, "uart0 is connected twice");
        return nullptr;
    }
    uart0.config.baudrate = uint32_t(baud);
    if (connect && strcmp(connect, "loopback") == 0) {
        uart0.far = FAR_LOOPBACK;
    } else if (connect && strcmp(connect, "pty") == 0) {
        uart0.far = FAR_PTY;
        if (!open_pty(link)) {
            fail(s, "cannot make a pseudo-terminal for uart0");
            return nullptr;
        }
    } else if (connect) {
        fail(s, "connect must be \"pty\" or \"loopback\"");
        return nullptr;
    }
    UartDevice *u = static_cast<UartDevice *>(calloc(1, sizeof(UartDevice)));
    snprintf(u->base.name, sizeof(u->base.name), "%s", get_string(s, "name", "uart0", false));
    return &u->base;
}

void describe(Device *, Reply &r) {
    r.printf("%s baudrate=%u sent=%lu received=%lu%s%s",
             uart0.far == FAR_PTY ? "pty" : uart0.far == FAR_LOOPBACK ? "loopback" : "unconnected",
             unsigned(uart0.config.baudrate), uart0.sent, uart0.received, uart0.far == FAR_PTY ? " path=" : "",
             uart0.far == FAR_PTY ? uart0.pty_path : "");
}

}  // namespace

extern const device uart0_device = {"uart0", &api, nullptr};

extern const DeviceKind uart_kind = {
    "uart", create, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, describe, nullptr,
};

}  // namespace bench
