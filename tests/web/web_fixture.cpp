/*
 * Gives each test a fresh drive and a running web server, and plays requests through it without
 * sockets or real time. SetUp resets the flash, the clock hooks and the console before it starts
 * the server; TearDown stops the server and puts the VFS state back. Requests are queued as
 * in-memory peers and the server is polled from the test itself until the board closes the
 * connection. The file helpers go straight to the FAT layer, so they check the drive independently
 * of the server's answers.
 */
#include "tests/web/web_fixture.h"

#include <stdlib.h>

#include "extmod/vfs_fat.h"
#include "rtos/host/host.h"
#include "supervisor/flash.h"
#include "supervisor/port.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/web_workflow/server.h"

void web_websocket_reset_for_test(void);

namespace {
uint64_t test_clock() { return web_test_now_ms; }
// A pause moves the test clock forward, so code that waits in a loop reaches its time limit
// without any real delay.
void test_pause(uint32_t ms) { web_test_now_ms += ms; }
}  // namespace

void Web::SetUp() {
    static bool port_ready = false;
    if (!port_ready) {
        port_init();
        port_ready = true;
    }
    saved_vfs = ks_vfs_state;
    supervisor_flash_init();
    supervisor_flash_release_cache();
    host_flash_reset();
    override_fattime(0);
    ASSERT_TRUE(filesystem_init(true, true));
    web_clock_ms = test_clock;
    web_pause_ms = test_pause;
    web_test_now_ms = 1000;
    web_websocket_reset_for_test();
    autoreload_enable();
    autoreload_resume(0xFF);
    autoreload_reset();
    web_server_config_t config = {listener.listener(), 80, "192.168.4.2"};
    ASSERT_TRUE(web_server_start(&config, "secret"));
}

void Web::TearDown() {
    web_server_stop();
    web_websocket_reset_for_test();
    filesystem_flush();
    ks_vfs_state = saved_vfs;
}

std::string Web::serve(web_peer_t &peer, int max_passes) {
    listener.pending.push_back(&peer);
    for (int i = 0; i < max_passes && !peer.board_closed; i++) {
        web_server_poll();
        // An upgraded connection stays open, so waiting for the board to close it would use up all
        // the passes.
        if (peer.output.find("101 Switching") != std::string::npos) {
            break;
        }
    }
    return peer.output;
}

std::string Web::request(const std::string &text) {
    web_peer_t peer;
    peer.input = text;
    return serve(peer);
}

int Web::status(const std::string &reply) {
    // "HTTP/1.1 " takes nine characters, so the code starts at index 9 and atoi stops at the space
    // after it. No reply or a foreign one gives -1, which matches no expected status.
    return reply.size() > 12 && reply.compare(0, 9, "HTTP/1.1 ") == 0 ? atoi(reply.c_str() + 9) : -1;
}

std::string Web::body(const std::string &reply) {
    size_t at = reply.find("\r\n\r\n");
    return at == std::string::npos ? "" : reply.substr(at + 4);
}

std::string Web::dechunk(const std::string &chunked) {
    std::string out;
    for (size_t at = 0;;) {
        size_t eol = chunked.find("\r\n", at);
        if (eol == std::string::npos) {
            // The marker makes a reply without its final zero chunk fail comparisons instead of
            // passing as complete.
            return out + "<unterminated>";
        }
        size_t n = strtoul(chunked.substr(at, eol - at).c_str(), nullptr, 16);
        if (n == 0) {
            return out;
        }
        out += chunked.substr(eol + 2, n);
        // Skips the size line, the data and the CRLF after it. In "5\r\nhello\r\n0\r\n\r\n" the
        // first line ends at 1, so the next size is at 1 + 2 + 5 + 2 = 10.
        at = eol + 2 + n + 2;
    }
}

FATFS *Web::fs() { return &filesystem_quillon()->fatfs; }

std::string Web::read_file(const char *path) {
    FIL f;
    if (f_open(fs(), &f, path, FA_READ) != FR_OK) {
        // Tells a missing file from an empty one.
        return "<missing>";
    }
    std::string out(f_size(&f), '\0');
    UINT n = 0;
    EXPECT_EQ(f_read(&f, out.data(), UINT(out.size()), &n), FR_OK);
    EXPECT_EQ(f_close(&f), FR_OK);
    return out;
}

void Web::write_file(const char *path, const std::string &data) {
    FIL f;
    ASSERT_EQ(f_open(fs(), &f, path, FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    UINT n = 0;
    ASSERT_EQ(f_write(&f, data.data(), UINT(data.size()), &n), FR_OK);
    ASSERT_EQ(f_close(&f), FR_OK);
}

bool Web::exists(const char *path) {
    FILINFO fno;
    return f_stat(fs(), path, &fno) == FR_OK;
}
