// Starting the web workflow from the settings file, its background pass, the status line's
// Wi-Fi part, and the send loop every reply goes through.
#include "supervisor/shared/web_workflow/web_workflow.h"

#include <string.h>

#include "py/print.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/serial_consoles.h"
#include "supervisor/shared/settings.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/web_workflow/server.h"

namespace {

constexpr ks_int_t DEFAULT_PORT = 80;
constexpr uint32_t SEND_IDLE_MS = 10000;

uint64_t board_clock_ms() { return supervisor_ticks_ms64(); }
void board_pause_ms(uint32_t ms) {
    uint64_t until = supervisor_ticks_ms64() + ms;
    while (supervisor_ticks_ms64() < until) {
    }
}

struct {
    bool running;
    uint16_t port;
    const char *ip;
    bool last_running;
    uint16_t last_port;
    const char *last_ip;
} status;

// QUILLON_WEB_API_PORT: 1 to 65535, else the settings report and port 80.
uint16_t configured_port() {
    ks_int_t port = DEFAULT_PORT;
    settings_err_t err = settings_get_int("QUILLON_WEB_API_PORT", &port);
    if (err == SETTINGS_OK && (port < 1 || port > 65535)) {
        ks_printf(&ks_plat_print, "An error occurred while retrieving '%s':\r\nInvalid format\n", "QUILLON_WEB_API_PORT");
        port = DEFAULT_PORT;
    } else if (err != SETTINGS_OK) {
        port = DEFAULT_PORT;
    }
    return uint16_t(port);
}

}  // namespace

uint64_t (*web_clock_ms)(void) = board_clock_ms;
void (*web_pause_ms)(uint32_t ms) = board_pause_ms;

bool web_workflow_send_raw(web_conn_t *conn, bool flush, const void *buf, size_t len) {
    const uint8_t *p = static_cast<const uint8_t *>(buf);
    if (conn->ops == nullptr) {
        return false;
    }
    if (flush) {
        conn->ops->set_nodelay(conn->ctx, true);
    }
    uint64_t last_progress = web_clock_ms();
    while (len > 0 && conn->ops->connected(conn->ctx)) {
        int n = conn->ops->send(conn->ctx, p, len);
        if (n > 0) {
            p += n;
            len -= size_t(n);
            last_progress = web_clock_ms();
        } else if (n != WEB_CONN_AGAIN || web_clock_ms() - last_progress > SEND_IDLE_MS) {
            break;
        } else {
            web_pause_ms(1);
        }
    }
    if (flush) {
        conn->ops->set_nodelay(conn->ctx, false);
    }
    return len == 0;
}

bool supervisor_start_web_workflow(void) {
    char ssid[SETTINGS_WIFI_SSID_LEN];
    if (settings_get_str("QUILLON_WIFI_SSID", ssid, sizeof ssid) != SETTINGS_OK || ssid[0] == '\0') {
        return false;
    }
    char password[SETTINGS_WEB_API_PASSWORD_LEN];
    if (settings_get_str("QUILLON_WEB_API_PASSWORD", password, sizeof password) != SETTINGS_OK || password[0] == '\0') {
        return false;
    }
    web_server_config_t config = {};
    config.port = configured_port();
    if (!web_network_listen(config.port, &config.listener, &config.ip)) {
        memset(password, 0, sizeof password);
        return false;
    }
    bool started = web_server_start(&config, password);
    memset(password, 0, sizeof password);
    status.running = started;
    status.port = config.port;
    status.ip = config.ip;
    return started;
}

void supervisor_web_workflow_background(void *data) { web_server_poll(); }

void supervisor_web_workflow_status(void) {
    status.last_running = status.running;
    status.last_port = status.port;
    status.last_ip = status.ip;
    if (!status.running || status.ip == nullptr) {
        serial_write_compressed(KS_ERROR_TEXT("Wi-Fi: off"));
        return;
    }
    serial_write(status.ip);
    if (status.port != 80) {
        char buf[8];
        size_t n = 0;
        buf[n++] = ':';
        char digits[6];
        size_t d = 0;
        for (uint16_t p = status.port; p > 0; p /= 10) {
            digits[d++] = char('0' + p % 10);
        }
        while (d > 0) {
            buf[n++] = digits[--d];
        }
        buf[n] = '\0';
        serial_write(buf);
    }
}

bool supervisor_web_workflow_status_dirty(void) {
    return status.running != status.last_running || status.port != status.last_port || status.ip != status.last_ip;
}
