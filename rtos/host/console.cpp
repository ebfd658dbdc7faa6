// The board's two USB serial ports in the simulator: the console ("cdc_acm_0") on the
// process's standard input and output or on a pseudo-terminal (--console PTY, --usb DIR), and
// the data port ("cdc_acm_1") on a pseudo-terminal of its own when the cable is plugged in.
//
// A reader thread per port stands for the USB stack's receive path: it reads the terminal,
// keeps the bytes in a ring (the port's FIFO) and calls the firmware's interrupt callback. A
// full ring stops the reading (the terminal then holds the rest, as USB flow control holds a
// host back), and the firmware leaves bytes in the ring while its own queue is full: nothing
// sent is lost. When standard input is a terminal it is put in raw mode and restored on every
// way out of the process; Ctrl-] (0x1d) then ends the simulator, since Ctrl-C belongs to the
// firmware. A pseudo-terminal is connected (DTR) while some program holds its other side open,
// as a USB serial port is while a terminal has it open; output while nobody is attached is
// dropped.
#include "rtos.h"
#include "rtos/host/host.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <errno.h>
#include <unistd.h>

#include <initializer_list>

static const uint8_t QUIT_KEY = 0x1d;

static struct termios saved_termios;
static bool termios_saved;

void host_console_restore(void) {
    host_flush_console();
    if (termios_saved) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_termios);
        termios_saved = false;
    }
}

static void restore_on_signal(int sig) {
    host_console_restore();
    host_usb_unplug();
    signal(sig, SIG_DFL);
    raise(sig);
}

// ---- the ports ------------------------------------------------------------------------

struct host_port {
    pthread_mutex_t lock;        // the ring, the callback and the attachment
    uint8_t rx_ring[16384];
    unsigned rx_head, rx_tail;   // head: next to read; tail: next to write
    bool rx_irq_enabled;
    uart_irq_callback_user_data_t rx_callback;
    void *rx_callback_data;
    int watch_byte;              // -1: none
    uart_rx_watch_cb_t watch_cb;
    void *watch_data;
    bool input_ended;
    bool started;                // has a terminal (otherwise input never comes, output is dropped);
                                 // the console always has standard input and output
    int in_fd, out_fd;
    bool is_pty;
    bool attached;               // a program holds the pseudo-terminal's other side open
    char pty_path[128];
    pthread_mutex_t tx_lock;
    char tx_buf[1024];
    size_t tx_len;
};

static host_port ports[2] = {
    {.lock = PTHREAD_MUTEX_INITIALIZER, .watch_byte = -1, .started = true, .in_fd = STDIN_FILENO,
     .out_fd = STDOUT_FILENO, .tx_lock = PTHREAD_MUTEX_INITIALIZER},
    {.lock = PTHREAD_MUTEX_INITIALIZER, .watch_byte = -1, .in_fd = -1, .out_fd = -1,
     .tx_lock = PTHREAD_MUTEX_INITIALIZER},
};
constexpr int CONSOLE = 0, DATA = 1;

extern const device host_cdc_acm_devices[2];

static host_port &port_of(const device *dev) { return *static_cast<host_port *>(dev->data); }
static int index_of(const host_port &p) { return &p == &ports[0] ? CONSOLE : DATA; }

static unsigned rx_count(const host_port &p) { return (p.rx_tail - p.rx_head) % sizeof(p.rx_ring); }

static void deliver_interrupt(host_port &p) {
    pthread_mutex_lock(&p.lock);
    bool call = p.rx_irq_enabled && p.rx_callback && rx_count(p) > 0;
    uart_irq_callback_user_data_t cb = p.rx_callback;
    void *data = p.rx_callback_data;
    pthread_mutex_unlock(&p.lock);
    if (call) {
        cb(&host_cdc_acm_devices[index_of(p)], data);
    }
}

// Queues what was read and raises the receive interrupt, waiting while the ring is full. The
// watched byte is taken out as it arrives: what the ring held before it goes with it.
static void receive(host_port &p, const uint8_t *buf, ssize_t n) {
    ssize_t done = 0;
    while (done < n) {
        uart_rx_watch_cb_t watched = nullptr;
        void *watch_data = nullptr;
        pthread_mutex_lock(&p.lock);
        while (done < n && !watched) {
            uint8_t c = buf[done];
            if (p.watch_byte >= 0 && c == p.watch_byte && p.watch_cb) {
                p.rx_head = p.rx_tail;
                watched = p.watch_cb;
                watch_data = p.watch_data;
            } else if (rx_count(p) < sizeof(p.rx_ring) - 1) {
                p.rx_ring[p.rx_tail] = c;
                p.rx_tail = (p.rx_tail + 1) % sizeof(p.rx_ring);
            } else {
                break;  // full: wait below
            }
            done++;
        }
        pthread_mutex_unlock(&p.lock);
        if (watched) {
            watched(&host_cdc_acm_devices[index_of(p)], watch_data);
            continue;
        }
        deliver_interrupt(p);
        if (done < n) {
            usleep(1000);  // the firmware has not drained the ring yet
        }
    }
}

static void set_attached(host_port &p, bool attached) {
    pthread_mutex_lock(&p.lock);
    p.attached = attached;
    pthread_mutex_unlock(&p.lock);
}

// A pseudo-terminal reports a hang-up while nobody holds its other side open.
static bool pty_wait_readable(host_port &p) {
    struct pollfd pfd = {p.in_fd, POLLIN, 0};
    int r = poll(&pfd, 1, 50);
    if (r > 0 && (pfd.revents & POLLHUP)) {
        set_attached(p, false);
        usleep(20000);
        return false;
    }
    set_attached(p, true);
    return r > 0 && (pfd.revents & POLLIN);
}

// A tool command's program reads past the end of its piped input as a terminal's end-of-file
// key: Ctrl-D, each time the ring runs dry, so input() raises EOFError instead of waiting
// for a board that never gets more input. The board itself just sees the line disconnect.
static constexpr uint8_t END_OF_TRANSMISSION = 4;

[[noreturn]] static void offer_end_of_transmission(host_port &p) {
    for (;;) {
        pthread_mutex_lock(&p.lock);
        bool empty = rx_count(p) == 0;
        pthread_mutex_unlock(&p.lock);
        if (empty) {
            receive(p, &END_OF_TRANSMISSION, 1);
        }
        usleep(10000);
    }
}

static void *reader_thread(void *arg) {
    host_enter_isr_context();
    host_port &p = *static_cast<host_port *>(arg);
    bool console = index_of(p) == CONSOLE;
    uint8_t buf[256];
    for (;;) {
        if (p.is_pty && !pty_wait_readable(p)) {
            continue;
        }
        ssize_t n = read(p.in_fd, buf, sizeof(buf));
        if (n < 0 && errno == EAGAIN) {
            continue;
        }
        if (n <= 0 && p.is_pty) {
            set_attached(p, false);
            continue;
        }
        if (n <= 0) {
            pthread_mutex_lock(&p.lock);
            p.input_ended = true;
            pthread_mutex_unlock(&p.lock);
            if (host_opts.command_argv) {
                offer_end_of_transmission(p);
            }
            return nullptr;
        }
        for (ssize_t i = 0; console && i < n; i++) {
            if (host_opts.command_argv && buf[i] == '\n') {
                buf[i] = '\r';  // a tool's input comes in lines; the board's Enter key is CR
            }
            if (termios_saved && buf[i] == QUIT_KEY) {
                host_console_restore();
                host_bench_stop();
                host_usb_unplug();
                _exit(0);
            }
        }
        receive(p, buf, n);
    }
}

// A new pseudo-terminal in raw mode for the port.
static bool open_pty(host_port &p) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        perror("quillon: cannot create a pseudo-terminal");
        return false;
    }
    const char *path = ptsname(master);
    int slave = open(path, O_RDWR | O_NOCTTY);
    struct termios raw;
    if (slave < 0 || tcgetattr(slave, &raw) != 0) {
        perror("quillon: cannot set up the pseudo-terminal");
        return false;
    }
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    close(slave);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    p.in_fd = p.out_fd = master;
    p.is_pty = true;
    snprintf(p.pty_path, sizeof(p.pty_path), "%s", path);
    return true;
}

static void start_reader(host_port &p) {
    p.started = true;
    pthread_t t;
    pthread_create(&t, nullptr, reader_thread, &p);
    pthread_detach(t);
}

void host_console_start(bool raw_terminal) {
    host_port &p = ports[CONSOLE];
    if ((host_opts.console_pty || host_opts.usb_dir) && raw_terminal) {
        if (!open_pty(p)) {
            exit(1);
        }
        if (!host_opts.usb_dir) {
            printf("quillon: console on %s\n", p.pty_path);
            fflush(stdout);
        }
        raw_terminal = false;  // the process's own terminal stays as it is
    }
    if (raw_terminal && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_termios) == 0) {
        termios_saved = true;
        struct termios raw = saved_termios;
        cfmakeraw(&raw);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
        atexit(host_console_restore);
    }
    // The terminal is put back, and the cable unplugged (DIR unmounted), however the process ends.
    if (termios_saved || host_opts.usb_dir) {
        for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
            if (sig != SIGINT || !termios_saved) {  // a raw terminal sends Ctrl-C to the board
                signal(sig, restore_on_signal);
            }
        }
    }
    signal(SIGPIPE, SIG_IGN);
    start_reader(p);
}

const char *host_data_port_start(void) {
    host_port &p = ports[DATA];
    if (!p.started) {
        if (!open_pty(p)) {
            return nullptr;
        }
        start_reader(p);
    }
    return p.pty_path;
}

const char *host_console_pty_path(void) { return ports[CONSOLE].is_pty ? ports[CONSOLE].pty_path : nullptr; }

// ---- transmit: buffered, flushed at line ends, when full, whenever the board idles, and at
// the latest a millisecond after the first byte waits (as a USB host polls its IN endpoints
// every frame), so a prompt or an "OK" without a line end is on its way at once ----

// Asked at the moment of writing: the reader thread only notices a terminal coming after a poll.
static bool pty_attached_now(host_port &p) {
    struct pollfd pfd = {p.in_fd, 0, 0};
    return poll(&pfd, 1, 0) >= 0 && !(pfd.revents & POLLHUP);
}

static bool output_dropped(host_port &p) {
    if (!p.started) {
        return true;
    }
    return p.is_pty && !pty_attached_now(p);
}

static void tx_flush_locked(host_port &p) {
    size_t done = 0;
    int waits = 0;
    if (output_dropped(p)) {
        p.tx_len = 0;
        return;
    }
    while (done < p.tx_len) {
        ssize_t n = write(p.out_fd, p.tx_buf + done, p.tx_len - done);
        if (n < 0 && errno == EAGAIN && waits++ < 200) {
            // The terminal program is not reading: wait a little, as a full USB buffer would,
            // then drop the rest.
            usleep(1000);
            continue;
        }
        if (n <= 0) {
            break;  // nobody reads our output any more: drop it, as a UART would
        }
        done += size_t(n);
    }
    p.tx_len = 0;
}

void host_flush_console(void) {
    for (host_port &p : ports) {
        pthread_mutex_lock(&p.tx_lock);
        tx_flush_locked(p);
        pthread_mutex_unlock(&p.tx_lock);
    }
}

static pthread_mutex_t tx_waiting_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t tx_waiting = PTHREAD_COND_INITIALIZER;
static bool tx_pending, tx_flusher_started;

static void *tx_flusher(void *) {
    for (;;) {
        pthread_mutex_lock(&tx_waiting_lock);
        while (!tx_pending) {
            pthread_cond_wait(&tx_waiting, &tx_waiting_lock);
        }
        tx_pending = false;
        pthread_mutex_unlock(&tx_waiting_lock);
        usleep(1000);
        host_flush_console();
    }
}

// A byte waits in a buffer that was empty: the flusher sends it soon.
static void tx_wake_flusher(void) {
    pthread_mutex_lock(&tx_waiting_lock);
    if (!tx_flusher_started) {
        tx_flusher_started = true;
        pthread_t t;
        pthread_create(&t, nullptr, tx_flusher, nullptr);
        pthread_detach(t);
    }
    tx_pending = true;
    pthread_cond_signal(&tx_waiting);
    pthread_mutex_unlock(&tx_waiting_lock);
}

// ---- the UART calls -----------------------------------------------------------------------

static int port_irq_callback_set(const device *dev, uart_irq_callback_user_data_t cb, void *user_data) {
    host_port &p = port_of(dev);
    pthread_mutex_lock(&p.lock);
    p.rx_callback = cb;
    p.rx_callback_data = user_data;
    pthread_mutex_unlock(&p.lock);
    return 0;
}

static int port_rx_watch_set(const device *dev, int byte, uart_rx_watch_cb_t cb, void *user_data) {
    host_port &p = port_of(dev);
    pthread_mutex_lock(&p.lock);
    p.watch_byte = cb ? byte : -1;
    p.watch_cb = cb;
    p.watch_data = user_data;
    pthread_mutex_unlock(&p.lock);
    return 0;
}

static void port_irq_rx_enable(const device *dev) {
    host_port &p = port_of(dev);
    pthread_mutex_lock(&p.lock);
    p.rx_irq_enabled = true;
    pthread_mutex_unlock(&p.lock);
    deliver_interrupt(p);
}

static void port_irq_rx_disable(const device *dev) {
    host_port &p = port_of(dev);
    pthread_mutex_lock(&p.lock);
    p.rx_irq_enabled = false;
    pthread_mutex_unlock(&p.lock);
}

static int port_irq_update(const device *) { return 1; }

static int port_irq_rx_ready(const device *dev) {
    host_port &p = port_of(dev);
    pthread_mutex_lock(&p.lock);
    int ready = rx_count(p) > 0;
    pthread_mutex_unlock(&p.lock);
    return ready;
}

static int port_fifo_read(const device *dev, uint8_t *rx_data, int size) {
    host_port &p = port_of(dev);
    pthread_mutex_lock(&p.lock);
    int n = 0;
    while (n < size && rx_count(p) > 0) {
        rx_data[n++] = p.rx_ring[p.rx_head];
        p.rx_head = (p.rx_head + 1) % sizeof(p.rx_ring);
    }
    pthread_mutex_unlock(&p.lock);
    return n;
}

static void port_poll_out(const device *dev, unsigned char out_char) {
    host_port &p = port_of(dev);
    pthread_mutex_lock(&p.tx_lock);
    bool first = p.tx_len == 0;
    p.tx_buf[p.tx_len++] = char(out_char);
    if (p.tx_len == sizeof(p.tx_buf) || out_char == '\n') {
        tx_flush_locked(p);
    }
    bool waiting = first && p.tx_len > 0;
    pthread_mutex_unlock(&p.tx_lock);
    if (waiting) {
        tx_wake_flusher();
    }
}

// A terminal stays connected while standard input is open, and after it ends until the
// bytes it sent have been read; a pseudo-terminal while a program holds it open.
static bool port_line_connected(const device *dev) {
    host_port &p = port_of(dev);
    pthread_mutex_lock(&p.lock);
    bool waiting = rx_count(p) > 0;
    bool connected = p.started && (waiting || (p.is_pty ? p.attached : !p.input_ended));
    pthread_mutex_unlock(&p.lock);
    return connected || (p.started && p.is_pty && pty_attached_now(p));
}

static const uart_driver_api port_api = {
    port_irq_callback_set, port_irq_rx_enable, port_irq_rx_disable, port_irq_update, port_irq_rx_ready,
    port_fifo_read,        port_poll_out,      port_line_connected, nullptr,         nullptr,
    port_rx_watch_set,
};

const device host_cdc_acm_devices[2] = {
    {"cdc_acm_0", &port_api, &ports[CONSOLE]},
    {"cdc_acm_1", &port_api, &ports[DATA]},
};
