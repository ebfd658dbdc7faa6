// One HTTP/1.1 request, parsed a byte at a time as it arrives. Every field has a fixed
// buffer; a request line or header that does not fit is refused with its own status rather
// than cut short, so what the routes see is always what the client sent.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum request_state_t : uint8_t {
    STATE_METHOD,
    STATE_PATH,
    STATE_VERSION,
    STATE_HEADER_KEY,
    STATE_HEADER_VALUE,
    STATE_BODY,
};

struct web_request_t {
    request_state_t state;
    char method[8];
    char path[256];
    char destination[256];   // X-Destination
    char header_key[64];
    char header_value[256];
    char origin[64];
    char host[64];
    uint32_t content_length;
    size_t offset;            // write position in the field being read
    uint64_t timestamp_ms;    // X-Timestamp: milliseconds since 1970
    uint16_t error;           // the status a malformed request gets (0: none)
    bool redirect;            // Host is the generic default name
    bool done;
    bool in_progress;
    bool authenticated;
    bool expect;              // Expect: 100-continue
    bool json;                // Accept: application/json
    bool websocket;           // Upgrade: websocket
    bool new_socket;
    bool has_origin;
    bool has_body_coding;     // Transfer-Encoding was sent
    uint32_t websocket_version;
    char websocket_key[25];   // kept only when exactly 24 characters
};

// Back to a fresh request (every field, so nothing of one request leaks into the next).
void web_request_reset(web_request_t *r);
// Feeds one byte; the request is finished when `done` or `error` is set.
void web_request_feed(web_request_t *r, uint8_t c);

// Percent-decodes in place; false for a "%" without two hex digits, or one giving NUL.
bool web_percent_decode(char *s);

// The generic host name the board answers to without a name of its own.
constexpr const char WEB_DEFAULT_HOSTNAME[] = "quillon.local";
