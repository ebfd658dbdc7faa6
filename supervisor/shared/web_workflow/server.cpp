// The server's passes and routes. A pass reads what the connection holds: request bytes one
// at a time (so nothing past the headers is taken from the socket), then, for an upload, the
// body 64 bytes at a time into the file, and answers once the request is complete. A pass
// never waits for the peer: without bytes it returns and the next pass goes on where this one
// stopped. Every way a request ends (reply, refusal, close, time-out) goes through
// end_request(), which releases the drive and lets auto-reload run again.
//
// Routes: "/fs/..." is the file API and needs the password (except a CORS preflight);
// "/qln/..." the JSON documents and the console; everything else the built-in pages. A
// request with an Origin is served only when that origin is the board itself
// ("http://" + Host) or a page on localhost.
#include "supervisor/shared/web_workflow/server.h"

#include <stdio.h>
#include <string.h>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "psa/crypto.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/web_workflow/auth.h"
#include "supervisor/shared/web_workflow/file_ops.h"
#include "supervisor/shared/web_workflow/pages.h"
#include "supervisor/shared/web_workflow/reply.h"
#include "supervisor/shared/web_workflow/request.h"
#include "supervisor/shared/web_workflow/websocket.h"

namespace {

constexpr uint32_t BLOCK = 64;
// A body the server refuses is read and dropped up to this size, so that the client sees the
// reply; a larger one is cut off by closing.
constexpr uint32_t MAX_DROPPED_BODY = 65536;

enum body_phase_t : uint8_t { BODY_NONE, BODY_UPLOAD, BODY_DROP };

struct upload_t {
    FIL file;
    fs_user_mount_t *vfs;
    char path[256];  // below the mount point
    bool is_new;
    bool failed;
};

struct server_t {
    bool running;
    web_server_config_t config;
    web_conn_t active;
    web_request_t request;
    uint64_t last_progress_ms;
    body_phase_t body;
    uint32_t body_remaining;
    uint16_t status_after_body;
    bool files_changed;
    upload_t upload;
};

server_t server;

web_conn_t *conn() { return &server.active; }
web_request_t *req() { return &server.request; }

void touch() { server.last_progress_ms = web_clock_ms(); }

void release_upload() {
    if (server.upload.vfs != nullptr) {
        override_fattime(0);
        filesystem_unlock(server.upload.vfs);
        server.upload.vfs = nullptr;
    }
}

// Every request ends here: the connection closes (unless the console took it), the drive and
// auto-reload are free again, and changed files reload the program.
void end_request() {
    if (server.body == BODY_UPLOAD) {
        (void)f_close(&server.upload.file);  // keeps what arrived
    }
    release_upload();
    server.body = BODY_NONE;
    web_request_reset(req());
    web_conn_close(conn());
    autoreload_resume(AUTORELOAD_SUSPEND_WEB);
    if (server.files_changed) {
        server.files_changed = false;
        autoreload_trigger();
    }
}

void reply(uint16_t status) { web_send_status(conn(), req(), status); }

// Reads and drops the rest of the body, then answers `status`.
void drop_body_then(uint16_t status) {
    if (req()->content_length == 0 || req()->content_length > MAX_DROPPED_BODY || req()->expect) {
        reply(status);
        end_request();
        return;
    }
    server.body = BODY_DROP;
    server.body_remaining = req()->content_length;
    server.status_after_body = status;
}

bool path_is(const char *path, const char *prefix) { return strncmp(path, prefix, strlen(prefix)) == 0; }

// "http://" + the Host value, or "http://localhost" with any port.
bool origin_allowed(const web_request_t *r) {
    if (!r->has_origin) {
        return true;
    }
    const char *o = r->origin;
    if (!path_is(o, "http://")) {
        return false;
    }
    o += 7;
    if (r->host[0] != '\0' && strcmp(o, r->host) == 0) {
        return true;
    }
    if (!path_is(o, "localhost")) {
        return false;
    }
    o += 9;
    if (*o == '\0') {
        return true;
    }
    if (*o++ != ':' || *o == '\0') {
        return false;
    }
    for (; *o; o++) {
        if (*o < '0' || *o > '9') {
            return false;
        }
    }
    return true;
}

bool require_auth() {
    if (req()->authenticated) {
        return true;
    }
    drop_body_then(web_auth_has_password() ? 401 : 403);
    return false;
}

// ---- the file API ------------------------------------------------------------------------

uint16_t status_of(FRESULT res, uint16_t ok) {
    switch (res) {
        case FR_OK: return ok;
        case FR_EXIST: return 412;
        case FR_WRITE_PROTECTED: case FR_LOCKED: return 409;
        case FR_NO_FILE: case FR_NO_PATH: case FR_INVALID_NAME: return 404;
        default: return 500;
    }
}

uint32_t cluster_bytes(const FATFS *fs) { return uint32_t(fs->csize) * 512; }

void send_volume_numbers(fs_user_mount_t *vfs, const char *fmt_head) {
    DWORD free_clusters = 0;
    if (f_getfree(&vfs->fatfs, &free_clusters) != FR_OK) {
        free_clusters = 0;
    }
    bool writable = filesystem_lock(vfs);
    if (writable) {
        filesystem_unlock(vfs);
    }
    char buf[128];
    snprintf(buf, sizeof buf, "%s\"free\": %lu, \"total\": %lu, \"block_size\": %lu, \"writable\": %s", fmt_head,
             (unsigned long)free_clusters, (unsigned long)(vfs->fatfs.n_fatent - 2),
             (unsigned long)cluster_bytes(&vfs->fatfs), writable ? "true" : "false");
    web_send_chunk_str(conn(), buf);
}

void list_directory(fs_user_mount_t *vfs, const char *path) {
    DIR dir;
    if (f_opendir(&vfs->fatfs, &dir, path) != FR_OK) {
        reply(404);
        return;
    }
    web_send_json_start(conn(), req());
    send_volume_numbers(vfs, "{");
    web_send_chunk_str(conn(), ", \"files\": [");
    FILINFO fno;
    bool first = true;
    while (f_readdir(&dir, &fno) == FR_OK && fno.fname[0] != '\0') {
        web_send_chunk_str(conn(), first ? "{\"name\": \"" : ",{\"name\": \"");
        first = false;
        web_send_json_escaped_chunk(conn(), fno.fname);
        bool is_dir = (fno.fattrib & AM_DIR) != 0;
        char buf[128];
        snprintf(buf, sizeof buf, "\", \"directory\": %s, \"modified_ns\": %llu000000000, \"file_size\": %lu}",
                 is_dir ? "true" : "false", (unsigned long long)web_seconds_from_fat(fno.fdate, fno.ftime),
                 (unsigned long)(is_dir ? 0 : fno.fsize));
        web_send_chunk_str(conn(), buf);
    }
    (void)f_closedir(&dir);
    web_send_chunk_str(conn(), "]}");
    web_send_final_chunk(conn());
}

const char *content_type(const char *path) {
    static const struct { const char *ext, *type; } TYPES[] = {
        {".txt", "text/plain"}, {".py", "text/plain"}, {".toml", "text/plain"}, {".js", "text/javascript"},
        {".html", "text/html"}, {".css", "text/css"}, {".json", "application/json"},
    };
    const char *dot = strrchr(path, '.');
    for (const auto &t : TYPES) {
        if (dot && strcmp(dot, t.ext) == 0) {
            return t.type;
        }
    }
    return nullptr;
}

void send_file(fs_user_mount_t *vfs, const char *path) {
    FIL f;
    if (f_open(&vfs->fatfs, &f, path, FA_READ) != FR_OK) {
        reply(404);
        return;
    }
    char buf[BLOCK + 16];
    snprintf(buf, sizeof buf, "HTTP/1.1 200 OK\r\nContent-Length: %lu\r\n", (unsigned long)f_size(&f));
    web_send_str(conn(), buf);
    const char *type = content_type(path);
    web_send_str(conn(), "Content-Type: ");
    web_send_str(conn(), type ? type : "application/octet-stream");
    web_send_str(conn(), type ? ";charset=UTF-8\r\n" : "\r\n");
    web_send_cors(conn(), req());
    web_send_str(conn(), "\r\n");
    UINT n = 0;
    bool ok = true;
    while (ok && f_read(&f, buf, BLOCK, &n) == FR_OK && n > 0) {
        ok = web_workflow_send_raw(conn(), n < BLOCK || f_eof(&f), buf, n);
    }
    (void)f_close(&f);
}

// Opens the upload; answers and returns false when it cannot go ahead.
bool start_upload(fs_user_mount_t *vfs, const char *path) {
    upload_t *u = &server.upload;
    if (!filesystem_lock(vfs)) {
        drop_body_then(409);
        return false;
    }
    u->vfs = vfs;
    u->failed = false;
    snprintf(u->path, sizeof u->path, "%s", path);
    if (req()->timestamp_ms != 0) {
        override_fattime(web_fattime_from_ms(req()->timestamp_ms));
    }
    server.files_changed = true;
    FRESULT res = f_open(&vfs->fatfs, &u->file, path, FA_WRITE | FA_OPEN_EXISTING);
    u->is_new = res == FR_NO_FILE;
    if (u->is_new) {
        res = f_open(&vfs->fatfs, &u->file, path, FA_WRITE | FA_CREATE_NEW);
    }
    if (res != FR_OK) {
        release_upload();
        drop_body_then(res == FR_NO_PATH || res == FR_INVALID_NAME ? 404 : res == FR_LOCKED ? 409 : 500);
        return false;
    }
    // Reserve the space first, so a full disk is known before any byte is read.
    FSIZE_t old_size = f_size(&u->file);
    uint32_t len = req()->content_length;
    bool reserved = f_lseek(&u->file, len) == FR_OK && f_tell(&u->file) == len;
    if (!reserved) {
        if (u->is_new) {
            (void)f_close(&u->file);
            (void)f_unlink(&vfs->fatfs, path);
        } else {
            (void)f_lseek(&u->file, old_size);
            (void)f_truncate(&u->file);
            (void)f_close(&u->file);
        }
        release_upload();
        drop_body_then(req()->expect ? 417 : 413);
        return false;
    }
    if (f_truncate(&u->file) != FR_OK || f_lseek(&u->file, 0) != FR_OK) {
        u->failed = true;
    }
    if (req()->expect) {
        web_send_str(conn(), "HTTP/1.1 100 Continue\r\n");
        web_send_cors(conn(), req());
        web_send_str_flush(conn(), "\r\n");
    }
    server.body = BODY_UPLOAD;
    server.body_remaining = len;
    return true;
}

void finish_upload() {
    upload_t *u = &server.upload;
    server.body = BODY_NONE;
    if (f_close(&u->file) != FR_OK) {
        u->failed = true;
    }
    if (u->failed && u->is_new) {
        (void)f_unlink(&u->vfs->fatfs, u->path);
    }
    release_upload();
    reply(u->failed ? 500 : u->is_new ? 201 : 204);
    end_request();
}

// The file API below "/fs", the path already without that prefix and decoded.
void file_api(char *path) {
    web_request_t *r = req();
    size_t len = strlen(path);
    bool directory = len > 1 && path[len - 1] == '/';
    if (directory) {
        path[len - 1] = '\0';
    }
    if (strcmp(r->method, "DELETE") == 0) {
        if (strcmp(path, "/") == 0) {
            drop_body_then(405);  // the drive itself stays
            return;
        }
        FRESULT res = supervisor_workflow_delete_recursive(path);
        server.files_changed = res == FR_OK;
        drop_body_then(res == FR_EXIST ? 500 : status_of(res, 204));
        return;
    }
    if (strcmp(r->method, "MOVE") == 0) {
        char *dest = r->destination;
        if (!path_is(dest, "/fs/") || !web_percent_decode(dest)) {
            drop_body_then(400);
            return;
        }
        dest += 3;
        size_t dl = strlen(dest);
        if (dl > 1 && dest[dl - 1] == '/') {
            dest[dl - 1] = '\0';
        }
        FRESULT res = supervisor_workflow_move(path, dest);
        server.files_changed = res == FR_OK;
        drop_body_then(status_of(res, 201));
        return;
    }
    if (strcmp(r->method, "PUT") == 0 && directory) {
        uint32_t fattime = r->timestamp_ms ? web_fattime_from_ms(r->timestamp_ms) : 0;
        FRESULT res = supervisor_workflow_mkdir_parents(fattime, path);
        server.files_changed = res == FR_OK;
        drop_body_then(res == FR_EXIST ? 204 : res == FR_NO_PATH ? 404 : status_of(res, 201));
        return;
    }
    if (strcmp(r->method, "GET") != 0 && strcmp(r->method, "PUT") != 0) {
        drop_body_then(405);
        return;
    }
    const char *under = nullptr;
    fs_user_mount_t *vfs = filesystem_for_path(path, &under);
    if (vfs == nullptr || !filesystem_native_fatfs(vfs)) {
        drop_body_then(404);
        return;
    }
    if (strcmp(r->method, "PUT") == 0) {
        start_upload(vfs, under);
        return;
    }
    if (directory || strcmp(path, "/") == 0) {
        if (r->json) {
            list_directory(vfs, under);
        } else if (strcmp(path, "/") == 0) {
            web_send_page(conn(), WEB_PAGE_DIRECTORY);
        } else {
            reply(404);
        }
    } else {
        send_file(vfs, under);
    }
    end_request();
}

// ---- the JSON documents and the console -----------------------------------------------------

void send_version() {
    web_send_json_start(conn(), req());
    char buf[256];
    snprintf(buf, sizeof buf,
             "{\"web_api_version\": 4, \"version\": \"%s\", \"build_date\": \"%s\", \"board_name\": \"\", "
             "\"mcu_name\": \"rp2040\", \"board_id\": \"raspberrypi_rpi_pico_w_zephyr\", \"creator_id\": %u, "
             "\"creation_id\": %u, \"hostname\": \"\", \"port\": %u, \"UID\": \"",
             QLN_VERSION, QLN_BUILD_DATE, 0x2E8Au, 0x1000u, unsigned(server.config.port));
    web_send_chunk_str(conn(), buf);
    uint8_t uid[32];
    web_board_uid(uid);
    char hex[65];
    for (int i = 0; i < 32; i++) {
        snprintf(hex + 2 * i, 3, "%02X", uid[i]);
    }
    web_send_chunk_str(conn(), hex);
    snprintf(buf, sizeof buf, "\", \"ip\": \"%s\"}", server.config.ip ? server.config.ip : "");
    web_send_chunk_str(conn(), buf);
    web_send_final_chunk(conn());
}

void send_diskinfo() {
    web_send_json_start(conn(), req());
    web_send_chunk_str(conn(), "[");
    bool first = true;
    for (ks_vfs_mount_t *m = ks_vfs_state.vfs_mount_table; m; m = m->next) {
        fs_user_mount_t *vfs = m->len ? static_cast<fs_user_mount_t *>(KS_OBJ_TO_PTR(m->obj)) : nullptr;
        if (!filesystem_native_fatfs(vfs)) {
            continue;
        }
        web_send_chunk_str(conn(), first ? "{\"root\": \"" : ",{\"root\": \"");
        first = false;
        web_send_json_escaped_chunk(conn(), m->str);
        send_volume_numbers(vfs, "\", ");
        web_send_chunk_str(conn(), "}");
    }
    web_send_chunk_str(conn(), "]");
    web_send_final_chunk(conn());
}

void upgrade_console() {
    web_request_t *r = req();
    if (r->websocket_key[0] == '\0') {
        reply(400);
        return;
    }
    if (r->websocket_version != 13) {
        reply(426);
        return;
    }
    static const char GUID[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    uint8_t joined[24 + sizeof GUID - 1];
    memcpy(joined, r->websocket_key, 24);
    memcpy(joined + 24, GUID, sizeof GUID - 1);
    uint8_t digest[20];
    size_t digest_len = 0;
    (void)psa_hash_compute(PSA_ALG_SHA_1, joined, sizeof joined, digest, sizeof digest, &digest_len);
    char accept[29];
    web_base64_encode(digest, sizeof digest, accept);
    web_send_str(conn(), "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Accept: ");
    web_send_str(conn(), accept);
    web_send_str_flush(conn(), "\r\n\r\n");
    websocket_handoff(conn());
}

void qln_route(const char *path) {
    web_request_t *r = req();
    if (strcmp(r->method, "OPTIONS") == 0) {
        web_send_access_control(conn(), r);
    } else if (strcmp(r->method, "GET") != 0) {
        drop_body_then(405);
        return;
    } else if (strcmp(path, "/qln/devices.json") == 0) {
        web_send_json_start(conn(), r);
        web_send_chunk_str(conn(), "{\"total\": 0, \"devices\": [");
        web_send_chunk_str(conn(), "]}");
        web_send_final_chunk(conn());
    } else if (strcmp(path, "/qln/version.json") == 0) {
        send_version();
    } else if (strcmp(path, "/qln/diskinfo.json") == 0) {
        send_diskinfo();
    } else if (strcmp(path, "/qln/serial/") == 0) {
        if (!require_auth()) {
            return;
        }
        if (r->websocket) {
            upgrade_console();
        } else {
            web_send_page(conn(), WEB_PAGE_SERIAL);
        }
    } else {
        reply(404);
    }
    end_request();
}

void page_route(const char *path) {
    web_request_t *r = req();
    if (strcmp(path, "/edit/") == 0) {
        if (!require_auth()) {
            return;
        }
        web_send_page(conn(), WEB_PAGE_EDIT);
    } else if (strcmp(path, "/code/") == 0) {
        web_send_page(conn(), WEB_PAGE_CODE);
    } else if (strcmp(r->method, "GET") != 0) {
        drop_body_then(405);
        return;
    } else if (!web_send_page_at(conn(), path)) {
        reply(404);
    }
    end_request();
}

// The request is complete (or refused): answer it, or start reading its body.
void route() {
    web_request_t *r = req();
    if (r->error != 0) {
        reply(r->error);
        end_request();
        return;
    }
    if (r->redirect) {
        drop_body_then(404);
        return;
    }
    if (!origin_allowed(r)) {
        drop_body_then(403);
        return;
    }
    if (r->has_body_coding) {
        reply(501);  // bodies come with a Content-Length only
        end_request();
        return;
    }
    char *path = r->path;
    char *query = strchr(path, '?');
    if (query) {
        *query = '\0';
    }
    if (path_is(path, "/fs/")) {
        if (strcmp(r->method, "OPTIONS") == 0) {
            web_send_access_control(conn(), r);
            end_request();
            return;
        }
        if (!require_auth()) {
            return;
        }
        if (!web_percent_decode(path)) {
            drop_body_then(400);
            return;
        }
        file_api(path + 3);
    } else if (path_is(path, "/qln/")) {
        qln_route(path);
    } else {
        page_route(path);
    }
}

// ---- reading ----------------------------------------------------------------------------------

// Copies what has arrived of the body into the file (or drops it); true while it goes on.
void continue_body() {
    uint8_t buf[BLOCK];
    while (server.body_remaining > 0) {
        size_t want = server.body_remaining < BLOCK ? server.body_remaining : BLOCK;
        int n = conn()->ops->recv(conn()->ctx, buf, want);
        if (n == WEB_CONN_AGAIN) {
            return;
        }
        if (n <= 0) {
            // The sender went away: the reply would be lost with the connection.
            end_request();
            return;
        }
        touch();
        server.body_remaining -= uint32_t(n);
        if (server.body == BODY_UPLOAD && !server.upload.failed) {
            UINT written = 0;
            if (f_write(&server.upload.file, buf, UINT(n), &written) != FR_OK || written != UINT(n)) {
                server.upload.failed = true;  // the rest is read and dropped
            }
        }
    }
    if (server.body == BODY_UPLOAD) {
        finish_upload();
    } else {
        server.body = BODY_NONE;
        reply(server.status_after_body);
        end_request();
    }
}

void continue_request() {
    web_request_t *r = req();
    while (!r->done && r->error == 0) {
        uint8_t c;
        int n = conn()->ops->recv(conn()->ctx, &c, 1);
        if (n == WEB_CONN_AGAIN) {
            return;
        }
        if (n <= 0) {
            end_request();
            return;
        }
        if (!r->in_progress) {
            autoreload_suspend(AUTORELOAD_SUSPEND_WEB);
            r->in_progress = true;
            r->new_socket = false;
        }
        touch();
        web_request_feed(r, c);
    }
    route();
    if (server.body != BODY_NONE) {
        continue_body();
    }
}

void serve_active() {
    if (!web_conn_open(conn())) {
        end_request();
        return;
    }
    uint32_t limit = server.body != BODY_NONE ? WEB_BODY_IDLE_MS : WEB_REQUEST_IDLE_MS;
    if (web_clock_ms() - server.last_progress_ms > limit) {
        if (server.body == BODY_NONE && req()->in_progress) {
            reply(408);
        }
        end_request();
        return;
    }
    if (server.body != BODY_NONE) {
        continue_body();
    } else {
        continue_request();
    }
}

}  // namespace

bool web_server_start(const web_server_config_t *config, const char *password) {
    web_auth_set_password(password);
    if (!web_auth_has_password()) {
        return false;
    }
    if (server.active.ops != nullptr) {
        end_request();
    }
    if (!server.running) {
        websocket_init();
    }
    server.config = *config;
    server.running = true;
    return true;
}

void web_server_restart(const web_server_config_t *config) {
    if (server.active.ops != nullptr) {
        end_request();
    }
    server.config = *config;
}

void web_server_stop(void) {
    if (server.active.ops != nullptr) {
        end_request();
    }
    server.running = false;
}

bool web_server_running(void) { return server.running; }

void web_server_poll(void) {
    if (!server.running) {
        return;
    }
    for (int accepted = 0; accepted < 4; accepted++) {
        if (server.active.ops != nullptr) {
            serve_active();
        }
        if (server.active.ops != nullptr || !server.config.listener.accept(server.config.listener.ctx, conn())) {
            break;
        }
        web_request_reset(req());
        req()->new_socket = true;
        touch();
    }
    websocket_background();
}
