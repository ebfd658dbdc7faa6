// json and msgpack over native streams that behave as real ones do: a writer that takes one
// byte a call (or none, or fails), a reader that gives less than asked, would block or
// fails. Also the long length forms of MessagePack, which need more memory than a script
// has: the counting stream keeps only the first bytes of what it is given.
#include "tests/unit/interp_fixture.h"

#include "py/modules.h"
#include "py/objarray.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/stream.h"
#include "shared-module/msgpack/__init__.h"

namespace {

using namespace interp;

constexpr int EAGAIN_ = 11;
constexpr int EIO_ = 5;

struct trickle_stream_t {
    ks_obj_base_t base;
    const uint8_t *data;
    size_t len;
    size_t pos;
    size_t per_call;   // bytes handed over or taken per call at most (0: none, end of stream)
    int fail_errno;    // every call fails with it when set
    uint8_t out[32];   // the first bytes written
    size_t out_len;    // every byte written counts
};

trickle_stream_t *as_trickle(ks_obj_t o) { return KS_OBJ_TO_PTR<trickle_stream_t>(o); }

uintptr_t trickle_read(ks_obj_t self, void *buf, uintptr_t size, int *errcode) {
    trickle_stream_t *s = as_trickle(self);
    if (s->fail_errno != 0) {
        *errcode = s->fail_errno;
        return KS_STREAM_ERROR;
    }
    size_t n = std::min({size_t(size), s->per_call, s->len - s->pos});
    memcpy(buf, s->data + s->pos, n);
    s->pos += n;
    return n;
}

uintptr_t trickle_write(ks_obj_t self, const void *buf, uintptr_t size, int *errcode) {
    trickle_stream_t *s = as_trickle(self);
    if (s->fail_errno != 0) {
        *errcode = s->fail_errno;
        return KS_STREAM_ERROR;
    }
    size_t n = std::min(size_t(size), s->per_call);
    for (size_t i = 0; i < n; i++, s->out_len++) {
        if (s->out_len < sizeof(s->out)) {
            s->out[s->out_len] = static_cast<const uint8_t *>(buf)[i];
        }
    }
    return n;
}

const ks_stream_p_t trickle_p = {0, trickle_read, trickle_write, nullptr, 0, 0, 0, 0};
KS_DEFINE_CONST_OBJ_TYPE(trickle_stream_type, KS_QSTR_BytesIO, KS_TYPE_FLAG_NONE, ks_slot::protocol(&trickle_p));

class SerialStreamTest : public InterpTest {
protected:
    SerialStreamTest() : InterpTest({.heap_bytes = 1024 * 1024, .pystack_bytes = 8 * 1024, .runtime = true}) {}

    ks_obj_t stream(std::string_view data, size_t per_call, int fail_errno = 0) {
        trickle_stream_t *s = ks_obj_malloc<trickle_stream_t>(&trickle_stream_type);
        s->data = reinterpret_cast<const uint8_t *>(data.data());
        s->len = data.size();
        s->pos = 0;
        s->per_call = per_call;
        s->fail_errno = fail_errno;
        s->out_len = 0;
        return KS_OBJ_FROM_PTR(s);
    }

    // What packing obj wrote (its first 32 bytes as hex, and the total count), or the error.
    std::string pack_text(ks_obj_t obj, ks_obj_t s) {
        std::string err = raised_text([&] { shared_modules_msgpack_pack(obj, s, KS_OBJ_NULL); });
        if (err != "-") {
            return err;
        }
        trickle_stream_t *t = as_trickle(s);
        std::string hex;
        for (size_t i = 0; i < std::min(t->out_len, sizeof(t->out)); i++) {
            char two[3];
            snprintf(two, sizeof(two), "%02x", t->out[i]);
            hex += two;
        }
        return hex + " (" + std::to_string(t->out_len) + ")";
    }

    std::string unpack_text(ks_obj_t s) {
        return outcome([&] { return shared_modules_msgpack_unpack(s, KS_OBJ_NULL, true); });
    }

    std::string json_load_text(ks_obj_t s) {
        ks_obj_t load = ks_load_attr(KS_OBJ_FROM_PTR(&ks_module_json), KS_QSTR_load);
        return outcome([&] { return ks_call_function_1(load, s); });
    }
};

ks_obj_t str(const char *s) { return ks_obj_new_str(s, strlen(s)); }

TEST_F(SerialStreamTest, PackWritesTheWholeEncodingThroughAStreamThatTakesOneByteACall) {
    ks_obj_t items[3] = {KS_OBJ_NEW_SMALL_INT(200), str("hello"), ks_const_none};
    EXPECT_EQ(pack_text(ks_obj_new_list(3, items), stream("", 1)), "93d100c8a568656c6c6fc0 (11)");
}

TEST_F(SerialStreamTest, PackReportsAStreamThatTakesNothingOrFails) {
    EXPECT_EQ(pack_text(str("abc"), stream("", 0)), "EOFError");
    EXPECT_EQ(pack_text(str("abc"), stream("", 1, EIO_)), "OSError: [Errno 5] Input/output error");
    EXPECT_EQ(pack_text(str("abc"), stream("", 1, EAGAIN_)), "OSError: [Errno 11] EAGAIN");
}

TEST_F(SerialStreamTest, PackUsesTheFourByteLengthForms) {
    static const struct {
        const char *name;
        size_t len;
        const char *head;
    } cases[] = {
        {"bin_16", 65535, "c5ffff"},
        {"bin_32", 65536, "c600010000"},
    };
    for (const auto &c : cases) {
        ks_obj_t data = ks_obj_new_bytearray_of_zeros(c.len);
        std::string text = pack_text(data, stream("", SIZE_MAX));
        EXPECT_EQ(text.substr(0, strlen(c.head)), c.head) << c.name;
        EXPECT_NE(text.find("(" + std::to_string(c.len + strlen(c.head) / 2) + ")"), std::string::npos) << c.name;
    }
    ks_obj_t list = ks_obj_new_list(65536, nullptr);
    for (size_t i = 0; i < 65536; i++) {
        KS_OBJ_TO_PTR<ks_obj_list_t>(list)->items[i] = KS_OBJ_NEW_SMALL_INT(0);
    }
    EXPECT_EQ(pack_text(list, stream("", SIZE_MAX)).substr(0, 10), "dd00010000");
    ks_obj_t text = ks_obj_new_str_of_type(&ks_type_str, reinterpret_cast<const uint8_t *>(std::string(65536, 'x').c_str()), 65536);
    EXPECT_EQ(pack_text(text, stream("", SIZE_MAX)).substr(0, 10), "db00010000");
}

TEST_F(SerialStreamTest, UnpackReadsEachFieldInOneCallAndNamesShortReads) {
    static const struct {
        const char *name;
        std::string_view data;
        size_t per_call;
        int fail_errno;
        const char *result;
    } cases[] = {
        {"whole", {"\xca\x3f\xc0\x00\x00", 5}, 8, 0, "1.5"},
        {"one_of_four", {"\xca\x3f\xc0\x00\x00", 5}, 1, 0, "!ValueError: short read"},
        {"end_of_stream", "", 8, 0, "!EOFError"},
        {"would_block", "\xc0", 8, EAGAIN_, "!OSError: [Errno 11] EAGAIN"},
        {"error", "\xc0", 8, EIO_, "!OSError: [Errno 5] Input/output error"},
        {"data_missing", {"\xc5\x01\x2c", 3}, 256, 0, "!EOFError"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(unpack_text(stream(c.data, c.per_call, c.fail_errno)), c.result) << c.name;
    }
    // Data of 300 bytes is read in pieces of at most 256, so a stream that gives 256 a call
    // still delivers it.
    std::string bin = std::string("\xc5\x01\x2c", 3) + std::string(300, 'b');
    EXPECT_EQ(unpack_text(stream(bin, 256)).size(), 300u + 3u);
}

TEST_F(SerialStreamTest, JsonLoadReadsNativeStreamsByteByByteAndReportsTheirErrors) {
    ks_obj_t s = stream("[1, {\"a\": null}] rest", 1);
    EXPECT_EQ(json_load_text(s), "[1, {'a': None}]");
    EXPECT_EQ(as_trickle(s)->pos, 16u) << "nothing after the value is read";
    EXPECT_EQ(json_load_text(stream("[1", 64)), "!ValueError: syntax error in JSON");
    EXPECT_EQ(json_load_text(stream("[1]", 64, EAGAIN_)), "!OSError: [Errno 11] EAGAIN");
    EXPECT_EQ(json_load_text(stream("[1]", 64, EIO_)), "!OSError: [Errno 5] Input/output error");
}

}  // namespace
