// The request parser. A request line "METHOD PATH HTTP/1.1\r\n", then header lines up to a
// blank line; any other version is 501. Limits: a method of 7 characters (else 501), a path
// of 255 bytes (else 414), header names of 63 and values of 255 bytes (else 431). A header's
// value is looked at when its line ends; the body is not the parser's: the routes read it.
#include "supervisor/shared/web_workflow/request.h"

#include <string.h>

#include "supervisor/shared/web_workflow/auth.h"

namespace {

constexpr const char VERSION_LINE[] = "HTTP/1.1\r";

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

bool equals_nocase(const char *a, const char *b) {
    for (; *a && *b; a++, b++) {
        if (lower(*a) != lower(*b)) {
            return false;
        }
    }
    return *a == *b;
}

// Digits only, at most `max`.
bool parse_decimal(const char *s, uint64_t max, uint64_t *out) {
    if (*s == '\0') {
        return false;
    }
    uint64_t v = 0;
    for (; *s; s++) {
        if (*s < '0' || *s > '9') {
            return false;
        }
        uint64_t d = uint64_t(*s - '0');
        if (v > (max - d) / 10) {
            return false;
        }
        v = v * 10 + d;
    }
    *out = v;
    return true;
}

void fail(web_request_t *r, uint16_t status) {
    if (r->error == 0) {
        r->error = status;
    }
}

// "quillon.local", alone or with ":port".
bool is_default_host(const char *v) {
    size_t n = strlen(WEB_DEFAULT_HOSTNAME);
    for (size_t i = 0; i < n; i++) {
        if (lower(v[i]) != WEB_DEFAULT_HOSTNAME[i]) {
            return false;
        }
    }
    return v[n] == '\0' || v[n] == ':';
}

// A header the routes need longer than its field is refused, never cut short.
void keep(web_request_t *r, char *dest, size_t size, const char *v) {
    size_t n = strlen(v);
    if (n >= size) {
        fail(r, 431);
        return;
    }
    memcpy(dest, v, n + 1);
}

void interpret_header(web_request_t *r) {
    const char *k = r->header_key, *v = r->header_value;
    uint64_t n;
    if (equals_nocase(k, "Authorization")) {
        r->authenticated = strncmp(v, "Basic ", 6) == 0 && web_auth_check(v + 6);
    } else if (equals_nocase(k, "Host")) {
        r->redirect = is_default_host(v);
        keep(r, r->host, sizeof r->host, v);
    } else if (equals_nocase(k, "Content-Length")) {
        if (parse_decimal(v, UINT32_MAX, &n)) {
            r->content_length = uint32_t(n);
        } else {
            fail(r, 400);
        }
    } else if (equals_nocase(k, "Transfer-Encoding")) {
        r->has_body_coding = true;
    } else if (equals_nocase(k, "Expect")) {
        r->expect = strcmp(v, "100-continue") == 0;
    } else if (equals_nocase(k, "Accept")) {
        r->json = equals_nocase(v, "application/json");
    } else if (equals_nocase(k, "Origin")) {
        r->has_origin = true;
        keep(r, r->origin, sizeof r->origin, v);
    } else if (equals_nocase(k, "X-Timestamp")) {
        if (parse_decimal(v, UINT64_MAX, &n)) {
            r->timestamp_ms = n;
        } else {
            fail(r, 400);
        }
    } else if (equals_nocase(k, "Upgrade")) {
        r->websocket = strcmp(v, "websocket") == 0;
    } else if (equals_nocase(k, "Sec-WebSocket-Version")) {
        r->websocket_version = parse_decimal(v, UINT32_MAX, &n) ? uint32_t(n) : 0;
    } else if (equals_nocase(k, "Sec-WebSocket-Key")) {
        if (strlen(v) == 24) {
            memcpy(r->websocket_key, v, 25);
        }
    } else if (equals_nocase(k, "X-Destination")) {
        keep(r, r->destination, sizeof r->destination, v);
    }
}

// Appends to a field of `size` bytes; an overflow sets `status`.
void store(web_request_t *r, char *field, size_t size, uint8_t c, uint16_t status) {
    if (r->offset + 1 >= size) {
        fail(r, status);
        return;
    }
    field[r->offset++] = char(c);
    field[r->offset] = '\0';
}

void next_state(web_request_t *r, request_state_t s) {
    r->state = s;
    r->offset = 0;
}

}  // namespace

void web_request_reset(web_request_t *r) { *r = {}; }

void web_request_feed(web_request_t *r, uint8_t c) {
    if (r->done || r->error) {
        return;
    }
    switch (r->state) {
        case STATE_METHOD:
            if (c == ' ' && r->offset > 0) {
                next_state(r, STATE_PATH);
            } else if (c < '!' || c > '~') {
                fail(r, 501);
            } else {
                store(r, r->method, sizeof r->method, c, 501);
            }
            break;
        case STATE_PATH:
            if (c == ' ' && r->offset > 0) {
                next_state(r, STATE_VERSION);
            } else if (c <= ' ' || c == 0x7F) {
                fail(r, 400);
            } else {
                store(r, r->path, sizeof r->path, c, 414);
            }
            break;
        case STATE_VERSION:
            if (c != uint8_t(VERSION_LINE[r->offset])) {
                fail(r, 501);
            } else if (++r->offset == sizeof VERSION_LINE - 1) {
                next_state(r, STATE_HEADER_KEY);
            }
            break;
        case STATE_HEADER_KEY:
            if (c == '\r' && r->offset == 0) {
                next_state(r, STATE_BODY);
            } else if (c == '\n' && r->offset == 0) {
                // the end of the previous line
            } else if (c == ':' && r->offset > 0) {
                next_state(r, STATE_HEADER_VALUE);
                r->header_value[0] = '\0';
            } else if (c <= ' ' || c >= 0x7F || c == ':') {
                fail(r, 501);
            } else {
                store(r, r->header_key, sizeof r->header_key, c, 431);
            }
            break;
        case STATE_HEADER_VALUE:
            if (c == '\r') {
                while (r->offset > 0 && (r->header_value[r->offset - 1] == ' ' || r->header_value[r->offset - 1] == '\t')) {
                    r->header_value[--r->offset] = '\0';
                }
                interpret_header(r);
                next_state(r, STATE_HEADER_KEY);
                r->header_key[0] = '\0';
            } else if ((c == ' ' || c == '\t') && r->offset == 0) {
                // leading white space
            } else if (c == '\n' || c == 0) {
                fail(r, 400);
            } else {
                store(r, r->header_value, sizeof r->header_value, c, 431);
            }
            break;
        case STATE_BODY:
            if (c == '\n') {
                r->done = true;
            } else {
                fail(r, 400);
            }
            break;
    }
}

bool web_percent_decode(char *s) {
    char *out = s;
    auto hex = [](char c) -> int {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    for (; *s; s++) {
        if (*s != '%') {
            *out++ = *s;
            continue;
        }
        int hi = hex(s[1]), lo = hi < 0 ? -1 : hex(s[2]);
        if (lo < 0 || (hi | lo) == 0) {
            return false;
        }
        *out++ = char(hi * 16 + lo);
        s += 2;
    }
    *out = '\0';
    return true;
}
