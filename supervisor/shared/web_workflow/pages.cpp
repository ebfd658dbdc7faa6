// The page table: one row per page, its route and type; the bodies come from the build's
// generated header (tools/makepages.py), in the order of web_page_id_t.
#include "supervisor/shared/web_workflow/pages.h"

#include <stdio.h>
#include <string.h>

#include "genhdr/web_pages.generated.h"
#include "supervisor/shared/web_workflow/reply.h"

namespace {

struct web_page_t {
    web_page_id_t id;
    const char *route;  // null: reached through its own route only
    const char *type;
};

constexpr web_page_t PAGES[] = {
    {WEB_PAGE_WELCOME, "/", "text/html"},
    {WEB_PAGE_DIRECTORY, nullptr, "text/html"},
    {WEB_PAGE_EDIT, nullptr, "text/html"},
    {WEB_PAGE_CODE, nullptr, "text/html"},
    {WEB_PAGE_SERIAL, nullptr, "text/html"},
    {WEB_PAGE_DIRECTORY_JS, "/directory.js", "text/javascript"},
    {WEB_PAGE_WELCOME_JS, "/welcome.js", "text/javascript"},
    {WEB_PAGE_SERIAL_JS, "/serial.js", "text/javascript"},
    {WEB_PAGE_EDIT_JS, "/edit.js", "text/javascript"},
    {WEB_PAGE_STYLE, "/style.css", "text/css"},
    {WEB_PAGE_ICON, "/favicon.ico", "image/vnd.microsoft.icon"},
};
static_assert(sizeof PAGES / sizeof PAGES[0] == WEB_PAGE_COUNT, "one row for each generated page");

constexpr bool ids_in_order() {
    for (size_t i = 0; i < sizeof PAGES / sizeof PAGES[0]; i++) {
        if (PAGES[i].id != i) {
            return false;
        }
    }
    return true;
}
static_assert(ids_in_order(), "rows in the order of web_page_id_t");

}  // namespace

void web_send_page(web_conn_t *conn, web_page_id_t id) {
    const web_page_body_t &body = WEB_PAGE_BODIES[id];
    char head[160];
    snprintf(head, sizeof head,
             "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: %lu\r\nContent-Type: %s\r\n",
             (unsigned long)body.len, PAGES[id].type);
    web_send_str(conn, head);
    web_send_str(conn, "Cache-Control: max-age=31536000\r\nVary: Accept\r\n\r\n");
    web_workflow_send_raw(conn, true, body.data, body.len);
}

bool web_send_page_at(web_conn_t *conn, const char *path) {
    for (const web_page_t &p : PAGES) {
        if (p.route && strcmp(p.route, path) == 0) {
            web_send_page(conn, p.id);
            return true;
        }
    }
    return false;
}

uint32_t web_pages_size(void) {
    uint32_t n = 0;
    for (const web_page_body_t &b : WEB_PAGE_BODIES) {
        n += b.len;
    }
    return n;
}
