// The console fan-out: text goes to every console the board has (here the chip's serial
// port), input comes from the first console that has some. Line endings are never
// changed at this layer; the printers turn lone line feeds into "\r\n" before.
#include "supervisor/shared/serial.h"

#include <string.h>

#include "py/print.h"
#include "supervisor/port.h"

static bool serial_initialised;

void serial_early_init(void) {
    if (serial_initialised) {
        return;
    }
    serial_initialised = true;
    port_serial_early_init();
    port_serial_init();
}

void serial_init(void) {}

bool serial_connected(void) { return port_serial_connected(); }

uint32_t serial_bytes_available(void) { return port_serial_bytes_available(); }

char serial_read(void) {
    if (port_serial_bytes_available() > 0) {
        return port_serial_read();
    }
    return char(0xFF);
}

uint32_t serial_write_substring(const char *text, uint32_t len) {
    if (len == 0) {
        return 0;
    }
    port_serial_write_substring(text, len);
    return len;
}

void serial_write(const char *text) { serial_write_substring(text, uint32_t(strlen(text))); }

void serial_write_compressed(ks_rom_error_text_t msg) { ks_printf(&ks_sys_stdout_print, "%S", msg); }

// ---- boot output capture: at most 486 bytes, then a notice, in a 512-byte block ----------

static constexpr size_t BOOT_OUTPUT_SIZE = 512;
static const char TRUNCATED[] = "[truncated due to length]\n";
static constexpr size_t BOOT_OUTPUT_LIMIT = BOOT_OUTPUT_SIZE - (sizeof(TRUNCATED) - 1);

static char *boot_output;
static size_t boot_output_len;
static bool boot_output_capturing;

void boot_output_start(void) {
    boot_output = static_cast<char *>(port_malloc(BOOT_OUTPUT_SIZE, false));
    boot_output_len = 0;
    boot_output_capturing = boot_output != nullptr;
}

static void boot_output_append(const char *text, size_t len) {
    if (!boot_output_capturing) {
        return;
    }
    size_t room = BOOT_OUTPUT_LIMIT - boot_output_len;
    if (len <= room) {
        memcpy(boot_output + boot_output_len, text, len);
        boot_output_len += len;
        return;
    }
    memcpy(boot_output + boot_output_len, text, room);
    memcpy(boot_output + boot_output_len + room, TRUNCATED, sizeof(TRUNCATED) - 1);
    boot_output_len += room + sizeof(TRUNCATED) - 1;
    boot_output_capturing = false;  // the rest of the boot script is not kept
}

const char *boot_output_stop(size_t *len) {
    boot_output_capturing = false;
    *len = boot_output_len;
    return boot_output ? boot_output : "";
}

void boot_output_free(void) {
    port_free(boot_output);
    boot_output = nullptr;
    boot_output_len = 0;
}

uint32_t ks_hal_stdout_tx_strn(const char *text, size_t len) {
    boot_output_append(text, len);
    return serial_write_substring(text, uint32_t(len));
}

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
// Until sys.stdout is a stream of its own, it is the console.
const ks_print_t ks_sys_stdout_print = {nullptr, plat_print_strn};
