// The board's console UART in the simulator: the process's standard input and output, or
// a pseudo-terminal (--console PTY) that a serial terminal program attaches to.
//
// A reader thread stands for the receive interrupt: it reads the console, keeps the bytes
// in a small ring and calls the firmware's interrupt callback. When standard input is a
// terminal it is put in raw mode and restored on every way out of the process; Ctrl-]
// (0x1d) then ends the simulator, since Ctrl-C belongs to the firmware. A pseudo-terminal
// is connected while some program holds its other side open, as a USB serial port is while
// a terminal has it open; output while nobody is attached is dropped.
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
    signal(sig, SIG_DFL);
    raise(sig);
}

// ---- receive ring ---------------------------------------------------------------------

static pthread_mutex_t rx_lock = PTHREAD_MUTEX_INITIALIZER;
static uint8_t rx_ring[4096];
static unsigned rx_head, rx_tail;  // head: next to read; tail: next to write
static bool rx_irq_enabled;
static uart_irq_callback_user_data_t rx_callback;
static void *rx_callback_data;
static bool input_ended;

// Where the console is: standard input and output, or both ends of one pseudo-terminal.
static int console_in = STDIN_FILENO;
static int console_out = STDOUT_FILENO;
static bool console_is_pty;
static bool pty_attached;  // under rx_lock

static unsigned rx_count(void) { return (rx_tail - rx_head) % sizeof(rx_ring); }

extern const device host_console_device;

static void deliver_interrupt(void) {
    pthread_mutex_lock(&rx_lock);
    bool call = rx_irq_enabled && rx_callback;
    uart_irq_callback_user_data_t cb = rx_callback;
    void *data = rx_callback_data;
    pthread_mutex_unlock(&rx_lock);
    if (call) {
        cb(&host_console_device, data);
    }
}

// Queues what was read and raises the receive interrupt, waiting while the ring is full.
static void receive(const uint8_t *buf, ssize_t n) {
    ssize_t done = 0;
    while (done < n) {
        pthread_mutex_lock(&rx_lock);
        while (done < n && rx_count() < sizeof(rx_ring) - 1) {
            rx_ring[rx_tail] = buf[done++];
            rx_tail = (rx_tail + 1) % sizeof(rx_ring);
        }
        pthread_mutex_unlock(&rx_lock);
        deliver_interrupt();
        if (done < n) {
            usleep(1000);  // the firmware has not drained the ring yet
        }
    }
}

static void set_attached(bool attached) {
    pthread_mutex_lock(&rx_lock);
    pty_attached = attached;
    pthread_mutex_unlock(&rx_lock);
}

// A pseudo-terminal reports a hang-up while nobody holds its other side open.
static bool pty_wait_readable(void) {
    struct pollfd pfd = {console_in, POLLIN, 0};
    int r = poll(&pfd, 1, 50);
    if (r > 0 && (pfd.revents & POLLHUP)) {
        set_attached(false);
        usleep(20000);
        return false;
    }
    set_attached(true);
    return r > 0 && (pfd.revents & POLLIN);
}

// A tool command's program reads past the end of its piped input as a terminal's end-of-file
// key: Ctrl-D, each time the ring runs dry, so input() raises EOFError instead of waiting
// for a board that never gets more input. The board itself just sees the line disconnect.
static constexpr uint8_t END_OF_TRANSMISSION = 4;

[[noreturn]] static void offer_end_of_transmission(void) {
    for (;;) {
        pthread_mutex_lock(&rx_lock);
        bool empty = rx_count() == 0;
        pthread_mutex_unlock(&rx_lock);
        if (empty) {
            receive(&END_OF_TRANSMISSION, 1);
        }
        usleep(10000);
    }
}

static void *reader_thread(void *) {
    host_enter_isr_context();
    uint8_t buf[256];
    for (;;) {
        if (console_is_pty && !pty_wait_readable()) {
            continue;
        }
        ssize_t n = read(console_in, buf, sizeof(buf));
        if (n <= 0 && console_is_pty) {
            set_attached(false);
            continue;
        }
        if (n <= 0) {
            pthread_mutex_lock(&rx_lock);
            input_ended = true;
            pthread_mutex_unlock(&rx_lock);
            if (host_opts.command_argv) {
                offer_end_of_transmission();
            }
            return nullptr;
        }
        for (ssize_t i = 0; i < n; i++) {
            if (host_opts.command_argv && buf[i] == '\n') {
                buf[i] = '\r';  // a tool's input comes in lines; the board's Enter key is CR
            }
            if (termios_saved && buf[i] == QUIT_KEY) {
                host_console_restore();
                host_bench_stop();
                _exit(0);
            }
        }
        receive(buf, n);
    }
}

// A new pseudo-terminal in raw mode; prints the path of the side to attach to.
static bool open_pty(void) {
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
    console_in = console_out = master;
    console_is_pty = true;
    printf("quillon: console on %s\n", path);
    fflush(stdout);
    return true;
}

void host_console_start(bool raw_terminal) {
    if (host_opts.console_pty && raw_terminal) {
        if (!open_pty()) {
            exit(1);
        }
        raw_terminal = false;  // the process's own terminal stays as it is
    }
    if (raw_terminal && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_termios) == 0) {
        termios_saved = true;
        struct termios raw = saved_termios;
        cfmakeraw(&raw);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
        atexit(host_console_restore);
        for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
            signal(sig, restore_on_signal);
        }
    }
    signal(SIGPIPE, SIG_IGN);
    pthread_t t;
    pthread_create(&t, nullptr, reader_thread, nullptr);
    pthread_detach(t);
}

// ---- transmit: buffered, flushed at line ends, when full and whenever the board idles ----

static pthread_mutex_t tx_lock = PTHREAD_MUTEX_INITIALIZER;
static char tx_buf[1024];
static size_t tx_len;

static bool output_dropped(void) {
    if (!console_is_pty) {
        return false;
    }
    pthread_mutex_lock(&rx_lock);
    bool attached = pty_attached;
    pthread_mutex_unlock(&rx_lock);
    return !attached;
}

static void tx_flush_locked(void) {
    size_t done = 0;
    int waits = 0;
    if (output_dropped()) {
        tx_len = 0;
        return;
    }
    while (done < tx_len) {
        ssize_t n = write(console_out, tx_buf + done, tx_len - done);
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
    tx_len = 0;
}

void host_flush_console(void) {
    pthread_mutex_lock(&tx_lock);
    tx_flush_locked();
    pthread_mutex_unlock(&tx_lock);
}

// ---- the UART calls -----------------------------------------------------------------------

static int console_irq_callback_user_data_set(const device *, uart_irq_callback_user_data_t cb, void *user_data) {
    pthread_mutex_lock(&rx_lock);
    rx_callback = cb;
    rx_callback_data = user_data;
    pthread_mutex_unlock(&rx_lock);
    return 0;
}

static void console_irq_rx_enable(const device *) {
    pthread_mutex_lock(&rx_lock);
    rx_irq_enabled = true;
    bool pending = rx_count() > 0;
    pthread_mutex_unlock(&rx_lock);
    if (pending) {
        deliver_interrupt();
    }
}

static void console_irq_rx_disable(const device *) {
    pthread_mutex_lock(&rx_lock);
    rx_irq_enabled = false;
    pthread_mutex_unlock(&rx_lock);
}

static int console_irq_update(const device *) { return 1; }

static int console_irq_rx_ready(const device *) {
    pthread_mutex_lock(&rx_lock);
    int ready = rx_count() > 0;
    pthread_mutex_unlock(&rx_lock);
    return ready;
}

static int console_fifo_read(const device *, uint8_t *rx_data, int size) {
    pthread_mutex_lock(&rx_lock);
    int n = 0;
    while (n < size && rx_count() > 0) {
        rx_data[n++] = rx_ring[rx_head];
        rx_head = (rx_head + 1) % sizeof(rx_ring);
    }
    pthread_mutex_unlock(&rx_lock);
    return n;
}

static void console_poll_out(const device *, unsigned char out_char) {
    pthread_mutex_lock(&tx_lock);
    tx_buf[tx_len++] = char(out_char);
    if (tx_len == sizeof(tx_buf) || out_char == '\n') {
        tx_flush_locked();
    }
    pthread_mutex_unlock(&tx_lock);
}

// A terminal stays connected while standard input is open, and after it ends until the
// bytes it sent have been read.
static bool console_line_connected(const device *) {
    pthread_mutex_lock(&rx_lock);
    bool connected = console_is_pty ? pty_attached || rx_count() > 0 : !input_ended || rx_count() > 0;
    pthread_mutex_unlock(&rx_lock);
    return connected;
}

static const uart_driver_api console_api = {
    console_irq_callback_user_data_set, console_irq_rx_enable, console_irq_rx_disable, console_irq_update,
    console_irq_rx_ready, console_fifo_read, console_poll_out, console_line_connected, nullptr, nullptr,
};

const device host_console_device = {"console", &console_api, nullptr};
