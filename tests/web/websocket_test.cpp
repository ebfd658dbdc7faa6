// The WebSocket console: the upgrade, frames from the client (masked, fragmented, control,
// oversized, garbage), frames to the client, and UTF-8 kept whole across console writes.
#include <string>

#include "supervisor/shared/serial_consoles.h"
#include "supervisor/shared/web_workflow/websocket.h"
#include "tests/web/web_fixture.h"

namespace {

// `first` is the whole first byte, final bit and opcode together, so 0x81 is a complete text
// message. `length_form` 0 picks the shortest length encoding, 2 forces the 16-bit one and other
// values the 64-bit one. A masked payload of 300 bytes starts with `first`, 0xFE, 0x01, 0x2C and
// then the key.
std::string frame(uint8_t first, const std::string &payload, bool masked = true, int length_form = 0) {
    std::string f(1, char(first));
    size_t n = payload.size();
    uint8_t m = masked ? 0x80 : 0;
    if (length_form == 0 && n < 126) {
        f += char(m | n);
    } else if (length_form == 2 || (length_form == 0 && n <= 0xFFFF)) {
        f += char(m | 126);
        f += char(n >> 8);
        f += char(n);
    } else {
        f += char(m | 127);
        for (int i = 7; i >= 0; i--) {
            f += char(uint64_t(n) >> (8 * i));
        }
    }
    const uint8_t key[4] = {0x37, 0xFA, 0x21, 0x3D};
    if (masked) {
        f.append(reinterpret_cast<const char *>(key), 4);
    }
    // Masking XORs each byte with the key byte at its position modulo 4, counted from the start of
    // the payload.
    for (size_t i = 0; i < n; i++) {
        f += masked ? char(payload[i] ^ key[i % 4]) : payload[i];
    }
    return f;
}

// The key is the worked example of the WebSocket standard, so the accept value in the reply can be
// compared with a known answer.
std::string upgrade(const std::string &extra = "") {
    return "GET /qln/serial/ HTTP/1.1\r\nHost: 192.168.4.2\r\n" + std::string(AUTH) +
           "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
           "Sec-WebSocket-Version: 13\r\n" + extra + "\r\n";
}

// No server poll is needed: websocket_available() itself takes bytes from the peer, so this loop
// goes on through frames that are still waiting in the socket.
std::string read_all() {
    std::string s;
    while (websocket_available() > 0) {
        s += websocket_read_char();
    }
    return s;
}

class Console : public Web {
  protected:
    // Upgrades `peer` and empties its output.
    void attach(web_peer_t &p) {
        // serve() returns at the 101 with the connection still open. Tests then append frames to
        // `input` behind what was read, and with the output cleared they compare frames alone.
        p.input = upgrade();
        std::string reply = serve(p);
        ASSERT_EQ(status(reply), 101) << reply;
        ASSERT_TRUE(websocket_connected());
        p.output.clear();
    }
    web_peer_t peer;
};

}  // namespace

TEST_F(Console, TheUpgradeFollowsTheProtocol) {
    std::string reply = request(upgrade());
    EXPECT_EQ(reply, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
    // Fault: an Origin that is not "http://..." was forgotten, so any page could attach.
    EXPECT_EQ(status(request(upgrade("Origin: null\r\n"))), 403);
    EXPECT_EQ(status(request(upgrade("Origin: http://192.168.4.2\r\n"))), 101);
    EXPECT_EQ(status(request(upgrade().replace(upgrade().find("Version: 13"), 11, "Version: 8"))), 426);
    std::string no_key = upgrade();
    // The header is renamed, not removed, so the request stays well formed and lacks just the key.
    no_key.replace(no_key.find("Sec-WebSocket-Key"), 17, "X-Nothing");
    EXPECT_EQ(status(request(no_key)), 400);
    std::string no_auth = upgrade();
    no_auth.replace(no_auth.find("Authorization"), 13, "X-Nothing");
    EXPECT_EQ(status(request(no_auth)), 401);
}

TEST_F(Console, TextFramesBecomeConsoleInput) {
    attach(peer);
    peer.input += frame(0x81, "print(42)\r");
    EXPECT_EQ(read_all(), "print(42)\r");
    // A message in fragments, an empty frame, an unmasked frame, then text again.
    peer.input += frame(0x01, "ab") + frame(0x00, "cd") + frame(0x80, "ef") + frame(0x81, "") + frame(0x81, "g", false);
    // 0x01 opens a text message without the final bit, 0x00 continues it and 0x80 ends it, so
    // three payloads join to "abcdef". The empty frame adds nothing.
    EXPECT_EQ(read_all(), "abcdefg");
}

TEST_F(Console, ALongFrameWaitsInTheSocketWhileTheWindowIsFull) {
    attach(peer);
    std::string text;
    for (int i = 0; i < 300; i++) {
        text += char('a' + i % 26);
    }
    peer.input += frame(0x81, text);
    size_t taken_before = peer.read;
    EXPECT_EQ(websocket_available(), 16u);
    // 300 bytes need the 16-bit length, so the header takes 4 bytes. The other 284 bytes of text
    // are fetched as reading makes room.
    EXPECT_EQ(peer.read - taken_before, 4u + 4u + 16u) << "header, key and one window";
    EXPECT_EQ(read_all(), text);
}

TEST_F(Console, ControlFramesAreAnswered) {
    attach(peer);
    std::string ping = frame(0x89, "ping");
    peer.input += ping.substr(0, 6);  // the header without the key's end and the payload
    peer.available = peer.input.size();
    EXPECT_EQ(websocket_available(), 0u);
    // The ping is ten bytes: two of header, four of key and four of payload. Six are already in,
    // so two more let just "pi" through.
    peer.available = peer.input.size() + 2;
    peer.input += ping.substr(6);
    EXPECT_EQ(websocket_available(), 0u);
    EXPECT_EQ(peer.output, "\x8A\x04pi") << "the pong's header once, then the payload as it comes";
    peer.available = SIZE_MAX;
    // A pong and a binary frame are dropped; the text after them arrives.
    peer.input += frame(0x8A, "x") + frame(0x82, "bin") + frame(0x81, "1+1\r");
    EXPECT_EQ(read_all(), "1+1\r");
    EXPECT_EQ(peer.output, std::string("\x8A\x04ping", 6));
    peer.output.clear();
    // The payload is close code 1000 in big-endian order. The board returns the same code unmasked
    // and then closes the connection.
    peer.input += frame(0x88, "\x03\xe8");
    EXPECT_EQ(websocket_available(), 0u);
    EXPECT_EQ(peer.output, std::string("\x88\x02\x03\xe8", 4));
    EXPECT_FALSE(websocket_connected());
    EXPECT_TRUE(peer.board_closed);
}

TEST_F(Console, OversizedFramesClose) {
    // The expected codes are 1009, message too big (0x03F1), and 1002, protocol error (0x03EA), as
    // a control frame may carry at most 125 bytes. Lengths are given to std::string because the
    // headers contain zero bytes.
    const struct {
        const char *name;
        std::string header;
        const char *close;
    } cases[] = {
        // Fault: of an 8-byte length only the low 32 bits were kept, so 2^32 + 5 read as 5.
        {"2^32 + 5", std::string("\x81\xFF\x00\x00\x00\x01\x00\x00\x00\x05", 10) + "KEYS", "\x88\x02\x03\xf1"},
        {"2^31", std::string("\x81\xFF\x00\x00\x00\x00\x80\x00\x00\x00", 10) + "KEYS", "\x88\x02\x03\xf1"},
        {"ping of 126", std::string("\x89\xFE\x00\x7E", 4) + "KEYS", "\x88\x02\x03\xea"},
    };
    for (const auto &c : cases) {
        web_peer_t p;
        attach(p);
        // Five bytes follow, so a length cut down to 5 would deliver "hello" as console input.
        p.input += c.header + "hello";
        EXPECT_EQ(websocket_available(), 0u) << c.name;
        EXPECT_FALSE(websocket_connected()) << c.name;
        EXPECT_EQ(p.output, std::string(c.close, 4)) << c.name;
    }
}

TEST_F(Console, ANewClientReplacesTheOld) {
    attach(peer);
    web_peer_t second;
    attach(second);
    EXPECT_TRUE(peer.board_closed);
    second.input += frame(0x81, "x");
    EXPECT_EQ(read_all(), "x");
    second.peer_closed = true;
    EXPECT_EQ(websocket_available(), 0u);
    EXPECT_FALSE(websocket_connected());
}

TEST_F(Console, WritesAreTextFrames) {
    attach(peer);
    std::string text(200, 't');
    websocket_write(text.data(), uint32_t(text.size()));
    // 200 is above 125, so the length moves to the 16-bit form, 0x00C8. Frames from the board
    // carry no mask.
    EXPECT_EQ(peer.output, std::string("\x81\x7E\x00\xC8", 4) + text);
    peer.output.clear();
    websocket_write("ok", 2);
    EXPECT_EQ(peer.output, "\x81\x02ok");
}

TEST_F(Console, WritesNeverSplitACharacter) {
    // Fault: console writes went out unchecked, so a character split across two writes made
    // two frames of invalid UTF-8, which browsers refuse by closing.
    attach(peer);
    // An unfinished character is held back: "a" goes out at once, and the euro sign follows in one
    // frame when its third byte arrives. Bytes that cannot form a character become U+FFFD, three
    // bytes each. Some literals are split because "\x01b" would read as a single escape.
    const struct {
        const char *name;
        std::string first, second, frames;
    } cases[] = {
        {"split e-acute", "\xc3", "\xa9", "\x81\x02\xc3\xa9"},
        {"split euro sign", "a\xe2\x82", "\xac", "\x81\x01" "a" "\x81\x03\xe2\x82\xac"},
        {"lone continuation", "\xa9", "b", "\x81\x03\xef\xbf\xbd" "\x81\x01" "b"},
        {"lead then ascii", "\xc3", "z", "\x81\x04\xef\xbf\xbdz"},
        {"overlong", "\xc0\xaf", "", "\x81\x06\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const auto &c : cases) {
        peer.output.clear();
        websocket_write(c.first.data(), uint32_t(c.first.size()));
        // In the last row this write is empty and must send no frame.
        websocket_write(c.second.data(), uint32_t(c.second.size()));
        EXPECT_EQ(peer.output, c.frames) << c.name;
    }
}

TEST_F(Console, GarbageNeverStopsTheBoard) {
    attach(peer);
    // A fixed seed gives the same bytes in each run. The upper half of the state is used because
    // the low bits of such a generator repeat after short periods.
    uint32_t seed = 12345;
    for (int i = 0; i < 4000; i++) {
        seed = seed * 1103515245 + 12345;
        peer.input += char(seed >> 16);
    }
    // The garbage may close the connection or leave it waiting inside a frame, so both ends of the
    // loop are acceptable.
    for (int i = 0; i < 2000 && websocket_connected(); i++) {
        read_all();
    }
    web_peer_t next;
    // A new client must start at a frame boundary, whatever state the first one left the parser
    // in.
    attach(next);
    next.input += frame(0x81, "ok");
    std::string got = read_all();  // after what the first client left in the window
    EXPECT_EQ(got.substr(got.size() - 2), "ok");
}
