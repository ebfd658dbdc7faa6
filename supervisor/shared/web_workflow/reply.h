// Writing replies: header lines one string at a time, the CORS lines, chunks, and the fixed
// short replies. The last string of a reply goes with flush.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "supervisor/shared/web_workflow/connection.h"
#include "supervisor/shared/web_workflow/request.h"

void web_send_str(web_conn_t *c, const char *s);
void web_send_str_flush(web_conn_t *c, const char *s);
// The three CORS lines, echoing the request's origin ("*" without one).
void web_send_cors(web_conn_t *c, const web_request_t *r);
// A chunk of a chunked body: hex length, CRLF, data, CRLF. The empty chunk ends the body.
void web_send_chunk(web_conn_t *c, const char *data, size_t len);
void web_send_chunk_str(web_conn_t *c, const char *s);
void web_send_final_chunk(web_conn_t *c);
// "HTTP/1.1 200 OK", chunked JSON, CORS, blank line.
void web_send_json_start(web_conn_t *c, const web_request_t *r);

// A status line with an empty body and CORS (401 adds the Basic challenge, 409 its text,
// 426 the version the server speaks).
void web_send_status(web_conn_t *c, const web_request_t *r, uint16_t status);
// The answer to a CORS preflight.
void web_send_access_control(web_conn_t *c, const web_request_t *r);
// JSON string text (RFC 8259) of `s`, without the quotes.
void web_send_json_escaped_chunk(web_conn_t *c, const char *s);
