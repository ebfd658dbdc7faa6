// The console fan-out: every write goes to the display terminal, the WebSocket client and
// the USB console (each unless switched off or absent); input comes from the WebSocket
// client first, then the board's own console, then the USB console. The board's UART port
// layer stands for the USB console here. Also the boot capture for boot_out.txt and the
// console printer, which both work without an interpreter or heap.
#include "supervisor/shared/serial.h"

#include <string.h>

#include "py/print.h"
#include "supervisor/port.h"
#include "supervisor/shared/serial_consoles.h"
#include "supervisor/shared/status_leds.h"

static bool serial_console_early_inited;
static bool serial_console_write_disabled;
static bool serial_display_write_disabled;
static bool usb_console;  // the USB console is up (port_serial_init has run)

void serial_early_init(void) {
    if (serial_console_early_inited) {
        return;
    }
    serial_console_early_inited = true;
    board_serial_early_init();
    port_serial_early_init();
    // The board's console is a UART that exists from reset, so it is brought up now and
    // start-up texts reach it; serial_init then has nothing left to do for it.
    serial_init();
}

void serial_init(void) {
    if (usb_console) {
        return;
    }
    board_serial_init();
    port_serial_init();
    usb_console = true;
}

bool serial_connected(void) {
    return websocket_connected() || supervisor_terminal_started() || board_serial_connected() ||
           (usb_console && port_serial_connected());
}

uint32_t serial_bytes_available(void) {
    return websocket_available() + board_serial_bytes_available() +
           (usb_console ? port_serial_bytes_available() : 0);
}

char serial_read(void) {
    if (websocket_available()) {
        return websocket_read_char();
    }
    if (board_serial_bytes_available()) {
        return board_serial_read();
    }
    if (usb_console && port_serial_bytes_available()) {
        return port_serial_read();
    }
    return char(0xFF);
}

uint32_t serial_write_substring(const char *text, uint32_t len) {
    if (len == 0) {
        return 0;
    }
    uint32_t count = len;
    if (!serial_display_write_disabled) {
        count = supervisor_terminal_write(text, len);
    }
    if (serial_console_write_disabled) {
        return count;
    }
    websocket_write(text, len);
    if (!usb_cdc_console_enabled()) {
        return len;
    }
    board_serial_write_substring(text, len);
    if (usb_console) {
        port_serial_write_substring(text, len);
    }
    return count;
}

void serial_write(const char *text) { serial_write_substring(text, uint32_t(strlen(text))); }

bool serial_console_write_disable(bool disabled) {
    bool was = serial_console_write_disabled;
    serial_console_write_disabled = disabled;
    return was;
}

bool serial_display_write_disable(bool disabled) {
    bool was = serial_display_write_disabled;
    serial_display_write_disabled = disabled;
    return was;
}

void serial_write_compressed(ks_rom_error_text_t msg) { ks_printf(&ks_sys_stdout_print, "%S", msg); }

// ---- boot output capture -------------------------------------------------------------------

static constexpr size_t BOOT_OUTPUT_SIZE = 512;

static char *boot_output;  // set only while boot.py runs and capture goes on
static char *boot_output_block;
static size_t boot_output_len;

void boot_output_start(void) {
    boot_output_block = static_cast<char *>(port_malloc(BOOT_OUTPUT_SIZE, false));
    boot_output = boot_output_block;
    boot_output_len = 0;
}

// Keeps what fits before the notice; the write that would pass the limit ends the capture
// with the notice, so the file says that it was cut.
static void boot_output_append(const char *text, size_t len) {
    ks_rom_error_text_t notice = KS_ERROR_TEXT("[truncated due to length]");
    size_t m = decompress_length(notice);
    size_t limit = BOOT_OUTPUT_SIZE - m;
    if (boot_output_len + len <= limit) {
        memcpy(boot_output + boot_output_len, text, len);
        boot_output_len += len;
        return;
    }
    size_t room = limit - boot_output_len;
    memcpy(boot_output + boot_output_len, text, room);
    boot_output_len += room;
    char expanded[KS_COMPRESSED_MAX_LENGTH];
    decompress(notice, expanded);
    memcpy(boot_output + boot_output_len, expanded, m - 1);
    boot_output_len += m - 1;
    boot_output[boot_output_len++] = '\n';
    boot_output = nullptr;  // capture stops for the rest of the boot script
}

const char *boot_output_stop(size_t *len) {
    boot_output = nullptr;
    *len = boot_output_len;
    return boot_output_block ? boot_output_block : "";
}

void boot_output_free(void) {
    port_free(boot_output_block);
    boot_output_block = nullptr;
    boot_output_len = 0;
}

// ---- the interpreter's console writes ------------------------------------------------------------

uint32_t ks_hal_stdout_tx_strn(const char *text, size_t len) {
    toggle_tx_led();
    if (boot_output) {
        boot_output_append(text, len);
    }
    return serial_write_substring(text, uint32_t(len));
}

void ks_hal_stdout_tx_str(const char *text) { ks_hal_stdout_tx_strn(text, strlen(text)); }

void ks_hal_stdout_tx_strn_cooked(const char *text, size_t len) {
    const char *start = text;
    for (size_t i = 0; i < len; i++) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            ks_hal_stdout_tx_strn(start, size_t(text + i - start));
            ks_hal_stdout_tx_strn("\r\n", 2);
            start = text + i + 1;
        }
    }
    ks_hal_stdout_tx_strn(start, size_t(text + len - start));
}

static void plat_print_strn(void *, const char *str, size_t len) { ks_hal_stdout_tx_strn_cooked(str, len); }

const ks_print_t ks_plat_print = {nullptr, plat_print_strn};
