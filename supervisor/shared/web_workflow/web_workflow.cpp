// Starting the web workflow from the settings file, its background pass, the status line's
// Wi-Fi part, and the send loop every reply goes through.
#include "supervisor/shared/web_workflow/web_workflow.h"

#include <stdio.h>
#include <string.h>

#include "py/print.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/serial_consoles.h"
#include "supervisor/shared/settings.h"
#include "supervisor/shared/tick.h"
#include "py/nlr.h"
#include "rtos.h"
#include "shared-bindings/microcontroller/Processor.h"
#include "shared-bindings/socketpool/SocketPool.h"
#include "shared-bindings/wifi/Radio.h"
#include "supervisor/shared/web_workflow/server.h"
#include "supervisor/shared/web_workflow/sockets.h"

namespace {

constexpr ks_int_t DEFAULT_PORT = 80;
constexpr uint32_t SEND_IDLE_MS = 10000;

uint64_t board_clock_ms() { return supervisor_ticks_ms64(); }
// A plain sleep: background work must not run inside a send (it would serve the connection
// being sent on).
void board_pause_ms(uint32_t ms) { (void)k_sleep(K_MSEC(ms)); }

// What the status line shows, and what it showed last.
struct wifi_view_t {
    bool enabled;
    uint8_t ip[4];
    uint16_t port;
    int join_result;
    bool operator!=(const wifi_view_t &o) const {
        return enabled != o.enabled || memcmp(ip, o.ip, 4) != 0 || port != o.port || join_result != o.join_result;
    }
};

uint16_t port = DEFAULT_PORT;
int last_join;  // the last join's result, WIFI_RADIO_ERROR_*
bool settings_read;
wifi_view_t shown = {false, {0, 0, 0, 0}, DEFAULT_PORT, WIFI_RADIO_ERROR_NONE};  // as before any start
char ip_text[16];

// QUILLON_WEB_API_PORT: 1 to 65535, else the settings report and port 80.
uint16_t configured_port() {
    ks_int_t value = DEFAULT_PORT;
    settings_err_t err = settings_get_int("QUILLON_WEB_API_PORT", &value);
    if (err == SETTINGS_OK && (value < 1 || value > 65535)) {
        ks_printf(&ks_plat_print, "An error occurred while retrieving '%s':\r\nInvalid format\n", "QUILLON_WEB_API_PORT");
        return DEFAULT_PORT;
    }
    return err == SETTINGS_OK ? uint16_t(value) : DEFAULT_PORT;
}

wifi_view_t current_view() {
    wifi_view_t v = {};
    wifi_radio_obj_t *radio = &common_hal_wifi_radio_obj;
    v.enabled = radio->sta_netif != nullptr && common_hal_wifi_radio_get_enabled(radio);
    net_if_ipv4_config config;
    if (v.enabled && net_if_ipv4_config_get(radio->sta_netif, &config) == 0) {
        memcpy(v.ip, config.address, 4);
    }
    v.port = port;
    v.join_result = last_join;
    return v;
}

// Joins the network of the settings unless the radio is joined already; false on failure.
bool join_network() {
    char ssid[SETTINGS_WIFI_SSID_LEN];
    if (settings_get_str("QUILLON_WIFI_SSID", ssid, sizeof ssid) != SETTINGS_OK || ssid[0] == '\0') {
        return false;
    }
    char password[SETTINGS_WIFI_PASSWORD_LEN];
    settings_err_t err = settings_get_str("QUILLON_WIFI_PASSWORD", password, sizeof password);
    if (err != SETTINGS_OK && err != SETTINGS_ERR_NOT_FOUND) {
        return false;
    }
    wifi_radio_obj_t *radio = &common_hal_wifi_radio_obj;
    bool joined = false;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        common_hal_wifi_init(false);
        if (!common_hal_wifi_radio_get_enabled(radio)) {
            common_hal_wifi_radio_set_enabled(radio, true);
        }
        joined = common_hal_wifi_radio_get_connected(radio);
        if (joined) {
            last_join = WIFI_RADIO_ERROR_NONE;
        } else {
            last_join = common_hal_wifi_radio_connect(radio, reinterpret_cast<const uint8_t *>(ssid), strlen(ssid),
                                                        reinterpret_cast<const uint8_t *>(password), strlen(password),
                                                        0, ks_float_t(8.0f), nullptr, 0);
            joined = last_join == WIFI_RADIO_ERROR_NONE;
            if (!joined) {
                common_hal_wifi_radio_set_enabled(radio, false);
            }
        }
        nlr_pop();
    }
    memset(password, 0, sizeof password);
    return joined;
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
    if (!join_network()) {
        return false;
    }
    // After a brown-out or a watchdog reset the board stays as quiet as it can.
    mcu_reset_reason_t reason = common_hal_mcu_processor_get_reset_reason();
    if (reason == RESET_REASON_BROWNOUT || reason == RESET_REASON_WATCHDOG) {
        return false;
    }
    if (!settings_read) {
        char password[SETTINGS_WEB_API_PASSWORD_LEN];
        if (settings_get_str("QUILLON_WEB_API_PASSWORD", password, sizeof password) != SETTINGS_OK ||
            password[0] == '\0') {
            return false;
        }
        port = configured_port();
        web_server_config_t config = {};
        config.port = port;
        config.ip = ip_text;
        bool started = web_server_start(&config, password);
        memset(password, 0, sizeof password);
        if (!started) {
            return false;
        }
        settings_read = true;
    }
    web_server_config_t config = {};
    config.port = port;
    config.ip = ip_text;
    if (!web_sockets_listen(port, &config.listener)) {
        return false;
    }
    web_server_restart(&config);
    socketpool_socket_poll_resume();
    return true;
}

void supervisor_web_workflow_background(void *data) {
    // The socket layer runs background work inside its calls, this pass included: the inner
    // call returns at once.
    static bool in_pass;
    if (!web_server_running() || in_pass) {
        return;
    }
    in_pass = true;
    wifi_view_t v = current_view();
    snprintf(ip_text, sizeof ip_text, "%u.%u.%u.%u", v.ip[0], v.ip[1], v.ip[2], v.ip[3]);
    web_server_poll();
    in_pass = false;
    socketpool_socket_poll_resume();
}

void supervisor_web_workflow_status(void) {
    shown = current_view();
    if (shown.enabled && (shown.ip[0] | shown.ip[1] | shown.ip[2] | shown.ip[3]) != 0) {
        char text[24];
        snprintf(text, sizeof text, shown.port == 80 ? "%u.%u.%u.%u" : "%u.%u.%u.%u:%u", shown.ip[0], shown.ip[1],
                 shown.ip[2], shown.ip[3], unsigned(shown.port));
        serial_write(text);
        return;
    }
    // A failed join switches the radio off; its reason is what a person needs to see.
    serial_write_compressed(KS_ERROR_TEXT("Wi-Fi: "));
    if (last_join == WIFI_RADIO_ERROR_AUTH_EXPIRE || last_join == WIFI_RADIO_ERROR_AUTH_FAIL) {
        serial_write_compressed(KS_ERROR_TEXT("Authentication failure"));
    } else if (last_join != WIFI_RADIO_ERROR_NONE) {
        char text[12];
        snprintf(text, sizeof text, "%d", last_join);
        serial_write(text);
    } else if (!shown.enabled) {
        serial_write_compressed(KS_ERROR_TEXT("off"));
    } else {
        serial_write_compressed(KS_ERROR_TEXT("No IP"));
    }
}

bool supervisor_web_workflow_status_dirty(void) { return current_view() != shown; }
