// The HTTP server through an in-memory peer: routes, statuses, authentication, origins, the
// file API on the real drive, limits of the request parser, stalled and vanishing peers.
#include <string.h>

#include <string>

#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/web_workflow/auth.h"
#include "supervisor/shared/web_workflow/reply.h"
#include "supervisor/shared/web_workflow/server.h"
#include "tests/web/web_fixture.h"

#include "rtos/host/host.h"

namespace {

// `headers` replaces the default credential instead of adding to it, so a test that wants both
// passes AUTH plus its own lines, and "" sends none. Each header line must bring its own CRLF,
// because the last one written here is the blank line that ends the head.
std::string get(const std::string &path, const std::string &headers = AUTH) {
    return "GET " + path + " HTTP/1.1\r\nHost: 192.168.4.2\r\n" + headers + "\r\n";
}

// The declared length always matches `data`. Tests that need a body to be missing or cut short
// write the head by hand or shorten the finished text, as the vanishing upload does.
std::string put(const std::string &path, const std::string &data, const std::string &headers = AUTH) {
    return "PUT " + path + " HTTP/1.1\r\nHost: 192.168.4.2\r\n" + headers +
           "Content-Length: " + std::to_string(data.size()) + "\r\n\r\n" + data;
}

}  // namespace

TEST_F(Web, CredentialsAreCheckedForTheFileApi) {
    const struct {
        const char *name, *headers;
        int status;
    } cases[] = {
        {"none", "", 401},
        {"wrong password", "Authorization: Basic Ondyb25n\r\n", 401},           // ":wrong"
        {"plain text password", "Authorization: Basic :secret\r\n", 401},
        {"user name", "Authorization: Basic dTpzZWNyZXQ=\r\n", 401},            // "u:secret"
        {"other scheme", "Authorization: Bearer OnNlY3JldA==\r\n", 401},
        {"right", AUTH, 200},
    };
    for (const auto &c : cases) {
        // The path names a file that exists on the fresh drive, so the rows differ in the
        // credential alone.
        std::string reply = request(get("/fs/code.py", c.headers));
        EXPECT_EQ(status(reply), c.status) << c.name;
        if (c.status == 401) {
            // A 401 has to carry the challenge as well, since that header is what makes a browser
            // ask for a password.
            EXPECT_NE(reply.find("WWW-Authenticate: Basic realm=\"Quillon\"\r\n"), std::string::npos) << c.name;
        }
    }
    EXPECT_EQ(body(request(get("/fs/code.py"))), "print(\"Hello World!\")\n");
}

TEST_F(Web, LongPasswordsAuthenticate) {
    // Fault: the credential was encoded in place in a 64-byte buffer, so passwords over 44
    // characters never matched.
    std::string pw(62, 'p');
    pw[10] = 'Q';
    web_auth_set_password(pw.c_str());
    // The colon and 62 characters make 63 bytes, which encode to exactly 84 Base64 characters
    // without padding. With its terminator the result fits the 100-byte buffer.
    std::string raw = ":" + pw;
    char encoded[100];
    web_base64_encode(reinterpret_cast<const uint8_t *>(raw.data()), raw.size(), encoded);
    EXPECT_EQ(status(request(get("/fs/code.py", std::string("Authorization: Basic ") + encoded + "\r\n"))), 200);
    // AUTH still encodes ":secret", so the old password must stop working as soon as the new one
    // is set.
    EXPECT_EQ(status(request(get("/fs/code.py"))), 401);
    web_auth_set_password("secret");
}

TEST_F(Web, TheCredentialComparisonReadsEveryByte) {
    uint8_t a[32] = {}, b[32] = {};
    // The first, a middle and the last index are tried, because a comparison that stops early
    // gives itself away by a count that depends on where the difference lies.
    for (size_t differ : {size_t(0), size_t(17), size_t(31)}) {
        b[differ] = 1;
        size_t reads = 0;
        // The accessor counts each read. It captures `d` by value because that parameter is gone
        // once `at` returns, while `reads` has to be shared by both sides.
        auto at = [&](const uint8_t *d) { return [&reads, d](size_t i) { reads++; return d[i]; }; };
        EXPECT_FALSE(web_equal_all(at(a), at(b), 32));
        // 32 bytes from each side make 64 reads. Stopping at a difference in byte 0 would give 2.
        EXPECT_EQ(reads, 64u) << "difference at " << differ;
        b[differ] = 0;
    }
}

TEST_F(Web, PathsOutsideTheFileApiNeverReachFiles) {
    // Fault: every path not under /fs/ went to the file operations, unauthenticated.
    EXPECT_EQ(status(request(get("/settings.toml", ""))), 404);
    // Without credentials the answer is still 405 and not 401: the method is refused for the path
    // before any password matters. The file is read back to show that the body went nowhere.
    EXPECT_EQ(status(request(put("/code.py", "x", ""))), 405);
    EXPECT_EQ(read_file("/code.py"), "print(\"Hello World!\")\n");
    std::string page = request(get("/", ""));
    EXPECT_EQ(status(page), 200);
    // get() sends no Accept-Encoding, so the page comes compressed without being asked for.
    EXPECT_NE(page.find("Content-Encoding: gzip\r\n"), std::string::npos);
    EXPECT_NE(page.find("Content-Type: text/html\r\n"), std::string::npos);
    for (const char *p : {"/style.css", "/directory.js", "/welcome.js", "/serial.js", "/edit.js", "/favicon.ico",
                          "/code/"}) {
        EXPECT_EQ(status(request(get(p, ""))), 200) << p;
    }
    // The editor and the console page need the password, unlike the static files in the loop
    // above, so each is requested without and then with it.
    EXPECT_EQ(status(request(get("/edit/", ""))), 401);
    EXPECT_EQ(status(request(get("/edit/"))), 200);
    EXPECT_EQ(status(request(get("/qln/serial/", ""))), 401);
    EXPECT_EQ(status(request(get("/qln/serial/"))), 200);
    EXPECT_EQ(status(request(get("/nothing", ""))), 404);
    // get() already writes a Host line, so this request carries two, the second naming
    // quillon.local:80. With the address alone, the same path answers with the browser page, as
    // TheListingIsJson shows.
    EXPECT_EQ(status(request(get("/fs/", "Host: quillon.local:80\r\n" + std::string(AUTH)))), 404);
}

TEST_F(Web, MalformedAndOversizedRequestsAreRefused) {
    // The lengths are built to be exact: "/fs/" and 296 letters make a path of 300.
    // 18446744073709551617 is 2^64 + 1, which would wrap to a harmless-looking length of 1 in
    // 64-bit arithmetic.
    const struct {
        const char *name;
        std::string text;
        int status;
    } cases[] = {
        {"path of 300", put("/fs/" + std::string(296, 'a'), "x"), 414},
        {"lone percent", get("/fs/a%4"), 400},
        {"percent without hex", get("/fs/a%zz"), 400},
        {"percent nul", get("/fs/a%00b"), 400},
        {"long method", "PROPFINDX / HTTP/1.1\r\n\r\n", 501},
        {"HTTP/1.0", "GET / HTTP/1.0\r\n\r\n", 501},
        {"long header name", "GET / HTTP/1.1\r\n" + std::string(64, 'X') + ": 1\r\n\r\n", 431},
        {"long header value", "GET / HTTP/1.1\r\nX-A: " + std::string(256, 'v') + "\r\n\r\n", 431},
        {"long destination", "MOVE /fs/code.py HTTP/1.1\r\nX-Destination: /fs/" + std::string(260, 'd') + "\r\n\r\n", 431},
        {"content length over 2^64", "PUT /fs/big HTTP/1.1\r\n" + std::string(AUTH) +
                                         "Content-Length: 18446744073709551617\r\n\r\n", 400},
        {"content length not digits", "PUT /fs/big HTTP/1.1\r\n" + std::string(AUTH) + "Content-Length: 1x\r\n\r\n", 400},
        {"header without colon", "GET / HTTP/1.1\r\nNoColon\r\n\r\n", 501},
        {"chunked", "PUT /fs/code.py HTTP/1.1\r\n" + std::string(AUTH) +
                        "Transfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n", 501},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(status(request(c.text)), c.status) << c.name;
    }
    // The MOVE and the chunked PUT both name /code.py, so a refusal that came after the file had
    // been moved or opened for writing would show here.
    EXPECT_EQ(read_file("/code.py"), "print(\"Hello World!\")\n");
    EXPECT_FALSE(exists("/big"));
    FILINFO fno;
    DIR d;
    ASSERT_EQ(f_opendir(fs(), &d, "/"), FR_OK);
    // A PUT that shortened the 296-letter name instead of refusing it would leave a file starting
    // with 'a', whatever length it was cut to. An empty name marks the end of the directory.
    while (f_readdir(&d, &fno) == FR_OK && fno.fname[0]) {
        EXPECT_NE(fno.fname[0], 'a') << "a file was made: " << fno.fname;
    }
    (void)f_closedir(&d);
}

TEST_F(Web, UploadsCreateReplaceAndReload) {
    EXPECT_EQ(status(request(put("/fs/new.py", "print(1)\n"))), 201);
    EXPECT_EQ(read_file("/new.py"), "print(1)\n");
    EXPECT_TRUE(autoreload_pending());
    // The status tells creation from replacement: 201 for the first upload, 204 for the second.
    EXPECT_EQ(status(request(put("/fs/new.py", "2"))), 204);
    // The new body is shorter than the nine bytes it replaces. Writing without truncating would
    // leave "2rint(1)\n".
    EXPECT_EQ(read_file("/new.py"), "2");
    std::string reply = request(get("/fs/new.py"));
    EXPECT_NE(reply.find("Content-Type: text/plain;charset=UTF-8\r\n"), std::string::npos);
    EXPECT_EQ(body(reply), "2");
    EXPECT_EQ(status(request(put("/fs/no/such/dir.py", "x"))), 404);
    // A body of many TCP segments, arriving a few bytes per pass.
    web_peer_t slow;
    std::string data(5000, 'z');
    // A repeating alphabet makes a lost or doubled piece of 7 bytes shift all the letters after
    // it, which a run of one letter could hide.
    for (size_t i = 0; i < data.size(); i++) {
        data[i] = char('a' + i % 26);
    }
    slow.input = put("/fs/slow.txt", data);
    slow.available = 0;
    listener.pending.push_back(&slow);
    // The body alone needs at least 715 passes at 7 bytes each. The limit of 20000 turns an upload
    // that never finishes into a failure instead of a hang.
    for (int i = 0; i < 20000 && !slow.board_closed; i++) {
        slow.available += 7;
        web_server_poll();
    }
    EXPECT_EQ(status(slow.output), 201);
    EXPECT_EQ(read_file("/slow.txt"), data);
}

TEST_F(Web, ExpectContinueAndAFullDisk) {
    web_peer_t peer;
    peer.input = "PUT /fs/e.txt HTTP/1.1\r\n" + std::string(AUTH) + "Expect: 100-continue\r\nContent-Length: 3\r\n\r\n";
    // `available` is fixed before the body is appended, so the peer holds "abc" back until the
    // test has seen the interim reply, as a client that sends Expect would.
    peer.available = peer.input.size();
    peer.input += "abc";
    listener.pending.push_back(&peer);
    for (int i = 0; i < 50; i++) {
        web_server_poll();
    }
    EXPECT_EQ(status(peer.output), 100);
    peer.available = SIZE_MAX;
    for (int i = 0; i < 50 && !peer.board_closed; i++) {
        web_server_poll();
    }
    // `output` still begins with the 100 reply, so status() would return 100 again. The final
    // status has to be searched for.
    EXPECT_NE(peer.output.find("HTTP/1.1 201 Created"), std::string::npos);
    EXPECT_EQ(read_file("/e.txt"), "abc");

    // No body follows either head, so the refusal must rest on the declared length alone. The same
    // length gives 417 when the client asked first with Expect and 413 when it did not.
    std::string huge = "PUT /fs/huge.bin HTTP/1.1\r\n" + std::string(AUTH) + "Expect: 100-continue\r\nContent-Length: 4000000\r\n\r\n";
    EXPECT_EQ(status(request(huge)), 417);
    huge = "PUT /fs/huge.bin HTTP/1.1\r\n" + std::string(AUTH) + "Content-Length: 4000000\r\n\r\n";
    EXPECT_EQ(status(request(huge)), 413);
    EXPECT_FALSE(exists("/huge.bin"));
}

TEST_F(Web, AWriteThatFailsMidUploadAnswers500) {
    // Fault: a short or failed write still answered 201. The flash chip fails from the 1024th
    // byte of the body on and recovers once the body is in.
    std::string data(16384, 'w');
    web_peer_t peer;
    peer.input = put("/fs/fail.bin", data);
    // put() appends the data last, so what precedes it is the head. on_read receives the running
    // total of bytes taken, not the size of the latest read, and is compared with offsets into the
    // whole request.
    size_t body_start = peer.input.size() - data.size();
    bool failing = false;
    peer.on_read = [&](size_t read) {
        // The test is `>=` because a read can step over the exact byte. The hook runs inside the
        // receive call, before the board gets the bytes, so the chip already fails when they are
        // written.
        if (!failing && read >= body_start + 1024) {
            host_flash_fail_after(0);
            failing = true;
        }
        // With the chip working again at the last byte, the partial file can be removed, and the
        // 500 has to come from an error remembered from earlier in the body.
        if (read == peer.input.size()) {
            host_flash_fail_after(-1);
        }
    };
    EXPECT_EQ(status(serve(peer)), 500);
    EXPECT_FALSE(exists("/fail.bin"));
    // A further upload shows that the failure leaves neither the drive nor the server stuck.
    EXPECT_EQ(status(request(put("/fs/fine.bin", "ok"))), 201);
    EXPECT_EQ(read_file("/fine.bin"), "ok");
}

TEST_F(Web, TheUsbHostOwningTheDriveGives409ForWrites) {
    fs_user_mount_t *vfs = filesystem_quillon();
    // The test takes the drive's lock in place of a USB host. Until the unlock below, PUT and
    // DELETE must be refused, while reading a file and listing the root go on working.
    ASSERT_TRUE(blockdev_lock(vfs));
    std::string reply = request(put("/fs/code.py", "x = 1\n"));
    EXPECT_EQ(status(reply), 409);
    EXPECT_EQ(body(reply), "USB storage active.");
    EXPECT_EQ(status(request("DELETE /fs/code.py HTTP/1.1\r\n" + std::string(AUTH) + "\r\n")), 409);
    EXPECT_EQ(status(request(get("/fs/code.py"))), 200);
    std::string listing = body(request(get("/fs/", std::string(AUTH) + "Accept: application/json\r\n")));
    EXPECT_NE(listing.find("\"writable\": false"), std::string::npos);
    blockdev_unlock(vfs);
    EXPECT_EQ(read_file("/code.py"), "print(\"Hello World!\")\n");
}

TEST_F(Web, DirectoriesMovesAndDeletes) {
    auto send = [&](const char *method, const std::string &path, const std::string &extra = "") {
        return status(request(std::string(method) + " " + path + " HTTP/1.1\r\n" + AUTH + extra + "\r\n"));
    };
    // The trailing slash asks for a directory, and this one PUT makes /a along with /a/b. A file
    // upload into a missing directory gets 404 instead. Repeating the request is no error and
    // gives 204.
    EXPECT_EQ(send("PUT", "/fs/a/b/"), 201);
    EXPECT_EQ(send("PUT", "/fs/a/b/"), 204);
    write_file("/a/b/f.txt", "f");
    // A move never replaces an existing file: the taken name gives 412, and the source stays for
    // the next move.
    EXPECT_EQ(send("MOVE", "/fs/a/b/f.txt", "X-Destination: /fs/code.py\r\n"), 412);
    // The destination is percent-decoded like the path, so g%20h.txt becomes "g h.txt" on the
    // drive.
    EXPECT_EQ(send("MOVE", "/fs/a/b/f.txt", "X-Destination: /fs/a/g%20h.txt\r\n"), 201);
    EXPECT_EQ(read_file("/a/g h.txt"), "f");
    // Fault: the destination of one request stayed for the next.
    EXPECT_EQ(send("MOVE", "/fs/a/g%20h.txt"), 400);
    EXPECT_EQ(send("MOVE", "/fs/a/g%20h.txt", "X-Destination: /elsewhere\r\n"), 400);
    EXPECT_TRUE(exists("/a/g h.txt"));
    EXPECT_EQ(send("MOVE", "/fs/missing", "X-Destination: /fs/x\r\n"), 404);
    // /a still holds "g h.txt" and the empty directory b, so this delete has to work through the
    // tree.
    EXPECT_EQ(send("DELETE", "/fs/a/"), 204);
    EXPECT_FALSE(exists("/a"));
    EXPECT_EQ(send("DELETE", "/fs/a/"), 404);
    // The root itself cannot be deleted, and /code.py shows that its contents were not emptied
    // before the refusal.
    EXPECT_EQ(send("DELETE", "/fs/"), 405);
    EXPECT_TRUE(exists("/code.py"));
}

TEST_F(Web, DeletingATreeStopsAtAReadOnlyFile) {
    // Fault: emptying a directory retried the same undeletable entry for ever.
    ASSERT_EQ(f_mkdir(fs(), "/ro"), FR_OK);
    write_file("/ro/keep.txt", "k");
    write_file("/ro/other.txt", "o");
    // Our FAT layer sets no attributes, so the entry is marked read-only on the flash itself.
    filesystem_flush();
    uint8_t *chip = host_flash_chip();
    bool marked = false;
    // A FAT directory entry is 32 bytes long. Its first 11 bytes hold the short name in capitals,
    // padded with spaces and without the dot, and byte 11 holds the attributes. The flush above is
    // needed for the entry to be on the chip at all.
    for (uint32_t off = 0x181000; off + 32 <= 0x200000 && !marked; off += 32) {
        if (memcmp(chip + off, "KEEP    TXT", 11) == 0) {
            chip[off + 11] |= AM_RDO;
            marked = true;
        }
    }
    ASSERT_TRUE(marked);
    // The drive is mounted again after the edit, because a directory sector buffered earlier would
    // not show the new attribute.
    ASSERT_TRUE(filesystem_init(false, false));
    // serve() limits the number of polls, not the length of one, so a delete that looped inside a
    // single poll would hang the test here rather than fail it.
    EXPECT_EQ(status(request("DELETE /fs/ro/ HTTP/1.1\r\n" + std::string(AUTH) + "\r\n")), 500);
    EXPECT_TRUE(exists("/ro/keep.txt"));
}

TEST_F(Web, TheListingIsJson) {
    // The two escapes are the UTF-8 bytes of an e-acute. The dot after them also ends the second
    // escape, which would otherwise swallow any hex digit that followed.
    write_file("/caf\xc3\xa9.txt", "12345");
    std::string reply = request(get("/fs/", std::string(AUTH) + "Accept: application/json\r\n"));
    ASSERT_EQ(status(reply), 200);
    EXPECT_NE(reply.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
    std::string json = dechunk(body(reply));
    EXPECT_EQ(json.compare(0, 9, "{\"free\": "), 0) << json;
    EXPECT_NE(json.find("{\"name\": \"caf\xc3\xa9.txt\", \"directory\": false, \"modified_ns\": "), std::string::npos) << json;
    EXPECT_NE(json.find("\"file_size\": 5}"), std::string::npos);
    EXPECT_NE(json.find("{\"name\": \"lib\", \"directory\": true"), std::string::npos);
    EXPECT_EQ(json.substr(json.size() - 2), "]}");
    // Without the Accept header the same address gives the browser page instead of JSON.
    std::string page = request(get("/fs/"));
    EXPECT_NE(page.find("Content-Encoding: gzip"), std::string::npos);
    EXPECT_EQ(status(request(get("/fs/lib/"))), 404);  // the browser page is the root's
}

TEST_F(Web, NamesAreEscapedForJson) {
    // Fault: names went into the listing unescaped. FAT refuses these characters, but a disk
    // written elsewhere may hold them.
    web_peer_t peer;
    web_conn_t c = peer.conn();
    web_send_json_escaped_chunk(&c, "a\"b\\c\x01\xc3\xa9");
    EXPECT_EQ(dechunk(peer.output + "0\r\n\r\n"), "a\\\"b\\\\c\\u0001\xc3\xa9");
}

TEST_F(Web, JsonDocuments) {
    // These documents are readable without a password, so the requests pass empty headers.
    std::string v = dechunk(body(request(get("/qln/version.json", ""))));
    EXPECT_NE(v.find("\"web_api_version\": 4"), std::string::npos);
    EXPECT_NE(v.find("\"board_id\": \"raspberrypi_rpi_pico_w_zephyr\""), std::string::npos);
    EXPECT_NE(v.find("\"ip\": \"192.168.4.2\"}"), std::string::npos);
    EXPECT_NE(dechunk(body(request(get("/qln/devices.json", "")))).find("{\"total\": 0, \"devices\": ["), std::string::npos);
    std::string d = dechunk(body(request(get("/qln/diskinfo.json", ""))));
    EXPECT_NE(d.find("{\"root\": \"/\", \"free\": "), std::string::npos) << d;
    // A known document refuses the wrong method with 405, while an unknown name under /qln/ gives
    // 404.
    EXPECT_EQ(status(request(put("/qln/version.json", "x", ""))), 405);
    EXPECT_EQ(status(request(get("/qln/other", ""))), 404);
}

TEST_F(Web, OriginsMustBeTheBoardOrLocalhost) {
    const struct {
        const char *origin;
        int status;
    } cases[] = {
        {nullptr, 200},
        {"http://192.168.4.2", 200},
        {"http://localhost", 200},
        {"http://localhost:8000", 200},
        {"null", 403},
        {"", 403},
        {"https://192.168.4.2", 403},
        {"http://evil.example", 403},
        {"http://localhost.evil.example", 403},
        {"http://localhost:80x", 403},
        {"http://192.168.4.2.evil", 403},
    };
    for (const auto &c : cases) {
        // A null pointer sends no Origin line, while "" sends an empty one, and the two are
        // answered differently: 200 and 403. The credential is right in each row, so the 403s come
        // from the origin.
        std::string h = c.origin ? std::string("Origin: ") + c.origin + "\r\n" + AUTH : std::string(AUTH);
        EXPECT_EQ(status(request(get("/fs/code.py", h))), c.status) << (c.origin ? c.origin : "no origin");
    }
}

TEST_F(Web, PreflightsAnswerWithoutCredentials) {
    // Browsers send a preflight without credentials, so asking for a password here would block the
    // real request that follows. The file need not exist either.
    std::string reply = request("OPTIONS /fs/anything HTTP/1.1\r\nHost: 192.168.4.2\r\nOrigin: http://localhost:8000\r\n\r\n");
    // The whole reply is compared, so the order and spelling of the headers count. The origin is
    // echoed with its port.
    EXPECT_EQ(reply,
              "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n"
              "Access-Control-Allow-Headers: X-Timestamp, X-Destination, Content-Type, Authorization\r\n"
              "Access-Control-Allow-Methods: GET, OPTIONS, PUT, DELETE, MOVE\r\n"
              "Access-Control-Expose-Headers: Access-Control-Allow-Methods\r\n"
              "Access-Control-Allow-Credentials: true\r\nVary: Origin, Accept, Upgrade\r\n"
              "Access-Control-Allow-Origin: http://localhost:8000\r\n\r\n");
}

TEST_F(Web, StalledAndVanishingPeersAreDropped) {
    // Fault: the server waited inside its callback for a new connection's first byte.
    web_peer_t silent;
    silent.input = "";
    listener.pending.push_back(&silent);
    web_server_poll();
    EXPECT_FALSE(silent.board_closed);
    // One millisecond past the limit is enough, and the next poll has to notice it without any
    // byte arriving.
    web_test_now_ms += WEB_REQUEST_IDLE_MS + 1;
    web_server_poll();
    EXPECT_TRUE(silent.board_closed);
    EXPECT_EQ(status(request(get("/fs/code.py"))), 200);

    // A stalled request line, and a peer that leaves after one byte: auto-reload is free again.
    web_peer_t half;
    half.input = "G";
    listener.pending.push_back(&half);
    web_server_poll();
    autoreload_trigger();
    EXPECT_FALSE(autoreload_pending()) << "a request in progress holds reloads back";
    // The single byte has already been read, so the next receive reports the end of the stream.
    half.peer_closed = true;
    web_server_poll();
    EXPECT_TRUE(half.board_closed);
    autoreload_trigger();  // a save over USB
    EXPECT_TRUE(autoreload_pending());
    autoreload_reset();

    // An upload whose sender stalls, then one whose sender goes away: the drive is free after.
    web_peer_t stalled;
    stalled.input = put("/fs/stall.txt", std::string(1000, 's'));
    // The head and half of the 1000-byte body arrive, so the limit that applies next is the one
    // for bodies.
    stalled.available = stalled.input.size() - 500;
    listener.pending.push_back(&stalled);
    web_server_poll();
    web_test_now_ms += WEB_BODY_IDLE_MS + 1;
    web_server_poll();
    EXPECT_TRUE(stalled.board_closed);
    web_peer_t gone;
    gone.input = put("/fs/gone.txt", std::string(1000, 'g'));
    // Content-Length still says 1000, but the stream ends after 700 bytes.
    gone.input.resize(gone.input.size() - 300);
    gone.peer_closed = true;
    serve(gone);
    EXPECT_TRUE(gone.board_closed);
    // Clearing the flag first makes the check below prove that this trigger was accepted, which it
    // would not be if either broken upload still held reloads back.
    autoreload_reset();
    autoreload_trigger();
    EXPECT_TRUE(autoreload_pending());
    EXPECT_EQ(status(request(put("/fs/after.txt", "ok"))), 201);
}
