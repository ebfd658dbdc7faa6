// Replies. Every reply but a page carries the CORS lines, so a page served from the board can
// read what the file API answers.
#include "supervisor/shared/web_workflow/reply.h"

#include <stdio.h>
#include <string.h>

namespace {

struct status_text_t {
    uint16_t status;
    const char *line;
};

constexpr status_text_t STATUS_LINES[] = {
    {201, "HTTP/1.1 201 Created\r\n"},
    {204, "HTTP/1.1 204 No Content\r\n"},
    {400, "HTTP/1.1 400 Bad Request\r\n"},
    {401, "HTTP/1.1 401 Unauthorized\r\n"},
    {403, "HTTP/1.1 403 Forbidden\r\n"},
    {404, "HTTP/1.1 404 Not Found\r\n"},
    {405, "HTTP/1.1 405 Method Not Allowed\r\n"},
    {408, "HTTP/1.1 408 Request Timeout\r\n"},
    {409, "HTTP/1.1 409 Conflict\r\n"},
    {412, "HTTP/1.1 412 Precondition Failed\r\n"},
    {413, "HTTP/1.1 413 Payload Too Large\r\n"},
    {414, "HTTP/1.1 414 URI Too Long\r\n"},
    {417, "HTTP/1.1 417 Expectation Failed\r\n"},
    {426, "HTTP/1.1 426 Upgrade Required\r\n"},
    {431, "HTTP/1.1 431 Request Header Fields Too Large\r\n"},
    {500, "HTTP/1.1 500 Internal Server Error\r\n"},
    {501, "HTTP/1.1 501 Not Implemented\r\n"},
};

constexpr const char USB_ACTIVE[] = "USB storage active.";

}  // namespace

void web_send_str(web_conn_t *c, const char *s) { web_workflow_send_raw(c, false, s, strlen(s)); }
void web_send_str_flush(web_conn_t *c, const char *s) { web_workflow_send_raw(c, true, s, strlen(s)); }

void web_send_cors(web_conn_t *c, const web_request_t *r) {
    web_send_str(c, "Access-Control-Allow-Credentials: true\r\nVary: Origin, Accept, Upgrade\r\n"
                    "Access-Control-Allow-Origin: ");
    web_send_str(c, r->origin[0] ? r->origin : "*");
    web_send_str(c, "\r\n");
}

void web_send_chunk(web_conn_t *c, const char *data, size_t len) {
    char head[12];
    snprintf(head, sizeof head, "%X\r\n", unsigned(len));
    web_send_str(c, head);
    web_workflow_send_raw(c, false, data, len);
    web_send_str(c, "\r\n");
}

void web_send_chunk_str(web_conn_t *c, const char *s) { web_send_chunk(c, s, strlen(s)); }

void web_send_final_chunk(web_conn_t *c) { web_send_str_flush(c, "0\r\n\r\n"); }

void web_send_json_start(web_conn_t *c, const web_request_t *r) {
    web_send_str(c, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: application/json\r\n");
    web_send_cors(c, r);
    web_send_str(c, "\r\n");
}

void web_send_status(web_conn_t *c, const web_request_t *r, uint16_t status) {
    const char *line = "HTTP/1.1 500 Internal Server Error\r\n";
    for (const status_text_t &s : STATUS_LINES) {
        if (s.status == status) {
            line = s.line;
        }
    }
    web_send_str(c, line);
    web_send_str(c, status == 409 ? "Content-Length: 19\r\n" : "Content-Length: 0\r\n");
    if (status == 401) {
        web_send_str(c, "WWW-Authenticate: Basic realm=\"Quillon\"\r\n");
    } else if (status == 426) {
        web_send_str(c, "Sec-WebSocket-Version: 13\r\n");
    }
    if (status >= 400 && r->error != 0) {
        web_send_str(c, "Connection: close\r\n");
    }
    web_send_cors(c, r);
    web_send_str_flush(c, status == 409 ? "\r\nUSB storage active." : "\r\n");
    static_assert(sizeof USB_ACTIVE - 1 == 19, "the 409 body's length");
}

void web_send_access_control(web_conn_t *c, const web_request_t *r) {
    web_send_str(c, "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n"
                    "Access-Control-Allow-Headers: X-Timestamp, X-Destination, Content-Type, Authorization\r\n"
                    "Access-Control-Allow-Methods: GET, OPTIONS, PUT, DELETE, MOVE\r\n"
                    "Access-Control-Expose-Headers: Access-Control-Allow-Methods\r\n");
    web_send_cors(c, r);
    web_send_str_flush(c, "\r\n");
}

void web_send_json_escaped_chunk(web_conn_t *c, const char *s) {
    char out[64];
    size_t n = 0;
    for (; *s; s++) {
        if (n + 7 > sizeof out) {
            web_send_chunk(c, out, n);
            n = 0;
        }
        uint8_t b = uint8_t(*s);
        if (b == '"' || b == '\\') {
            out[n++] = '\\';
            out[n++] = char(b);
        } else if (b < 0x20) {
            n += size_t(snprintf(out + n, 7, "\\u%04x", b));
        } else {
            out[n++] = char(b);
        }
    }
    if (n > 0) {
        web_send_chunk(c, out, n);
    }
}
