// The built-in pages: gzip-compressed at build time from pages/ and served from flash as they
// are, so a browser unpacks them and the board spends no time on them.
#pragma once

#include <stdint.h>

#include "supervisor/shared/web_workflow/connection.h"

enum web_page_id_t : uint8_t {
    WEB_PAGE_WELCOME,
    WEB_PAGE_DIRECTORY,
    WEB_PAGE_EDIT,
    WEB_PAGE_CODE,
    WEB_PAGE_SERIAL,
    WEB_PAGE_DIRECTORY_JS,
    WEB_PAGE_WELCOME_JS,
    WEB_PAGE_SERIAL_JS,
    WEB_PAGE_EDIT_JS,
    WEB_PAGE_STYLE,
    WEB_PAGE_ICON,
};

void web_send_page(web_conn_t *conn, web_page_id_t id);
// The page served at `path` ("/", "/style.css", ...); false when there is none.
bool web_send_page_at(web_conn_t *conn, const char *path);
// Bytes of all pages in flash.
uint32_t web_pages_size(void);

// The 32 bytes that identify this board (version.json's UID).
void web_board_uid(uint8_t uid[32]);
