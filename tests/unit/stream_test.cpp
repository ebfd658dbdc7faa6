// The stream protocol's shared half over a scripted stream: the transfer loop and its
// non-blocking rule, read in all three forms (whole stream, bytes, characters), readline,
// readinto and the write forms, seek and tell, flush and close, and the errors.
//
// The scripted stream hands out its bytes at most `chunk` at a time, would block (EAGAIN)
// once its position reaches `block_at`, fails every call with `fail_errno` when that is
// set, and takes at most `write_limit` bytes before it would block.
#include "tests/unit/interp_fixture.h"

#include "py/objint.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/stream.h"

namespace {

using namespace interp;

// Runs the generic stream methods against an object whose answers are set by a script, and checks
// both the result and what reached the stream. A test fills a script_t, make() turns it into an
// object of one of three types, and call() or call1() invokes a method on it and gives the outcome
// as text. The methods reach the callbacks through the type's protocol slot. The callbacks advance
// pos and out_len, so later calls on the same object go on where earlier ones stopped. Some tests
// then read the object's fields directly.
constexpr int EAGAIN_ = 11;
constexpr int EIO_ = 5;
// As block_at this is a position that pos does not reach, and as chunk it leaves the size of a
// transfer unlimited.
constexpr size_t NEVER = SIZE_MAX;

// The script's settings come first, then what the callbacks record. pos serves reads and seeks,
// while writes keep their own out_len, so a seek does not move where written bytes land.
struct scripted_stream_t {
    ks_obj_base_t base;
    const uint8_t *data;
    size_t len;
    size_t pos;
    size_t chunk;
    size_t block_at;
    int fail_errno;
    size_t write_limit;
    char out[64];
    size_t out_len;
    int seeks;
    int last_whence;
    int32_t last_offset;
    int flushes;
    bool closed;
};

scripted_stream_t *as_scripted(ks_obj_t o) { return KS_OBJ_TO_PTR<scripted_stream_t>(o); }

// Gives one chunk per call. With "abcdefgh", chunk 2 and block_at 5 the calls give 2, 2 and 1
// bytes, and the next one answers EAGAIN. At the end of the data n becomes 0, which is the
// end-of-stream answer and not an error.
uintptr_t scripted_read(ks_obj_t self, void *buf, uintptr_t size, int *errcode) {
    scripted_stream_t *s = as_scripted(self);
    // A set fail_errno wins over blocking. The test for equality is enough because the clamp below
    // lets a read land on block_at but not pass it.
    if (s->fail_errno != 0 || s->pos == s->block_at) {
        *errcode = s->fail_errno != 0 ? s->fail_errno : EAGAIN_;
        return KS_STREAM_ERROR;
    }
    size_t n = std::min({size_t(size), s->chunk, s->len - s->pos});
    // Skipped for NEVER, as there is then no blocking position to stop at.
    if (s->block_at != NEVER) {
        n = std::min(n, s->block_at - s->pos);
    }
    memcpy(buf, s->data + s->pos, n);
    s->pos += n;
    return n;
}

// Takes one chunk per call, so the caller has to loop. With chunk 4 and write_limit 6, ten bytes
// go in as 4 and 2, and the third call answers EAGAIN. block_at plays no part here, and
// write_limit must not exceed the size of out.
uintptr_t scripted_write(ks_obj_t self, const void *buf, uintptr_t size, int *errcode) {
    scripted_stream_t *s = as_scripted(self);
    if (s->fail_errno != 0 || s->out_len >= s->write_limit) {
        *errcode = s->fail_errno != 0 ? s->fail_errno : EAGAIN_;
        return KS_STREAM_ERROR;
    }
    size_t n = std::min({size_t(size), s->chunk, s->write_limit - s->out_len});
    memcpy(s->out + s->out_len, buf, n);
    s->out_len += n;
    return n;
}

// Serves seek, flush and close, and answers EINVAL to other requests. It looks at neither
// fail_errno nor block_at, so a script cannot make these requests fail or block.
uintptr_t scripted_ioctl(ks_obj_t self, uintptr_t request, uintptr_t arg, int *errcode) {
    scripted_stream_t *s = as_scripted(self);
    if (request == KS_STREAM_SEEK) {
        ks_stream_seek_t *seek = reinterpret_cast<ks_stream_seek_t *>(arg);
        // Recorded before the range check, so a seek refused below still counts as one that
        // reached the stream.
        s->seeks++;
        s->last_whence = seek->whence;
        s->last_offset = seek->offset;
        // The sum is made in 64 bits, because a 32-bit position plus an offset can leave the
        // int32_t range: 2147483647 + 2147483647 is 4294967294. Whence 2 counts from the end, 1
        // from pos, and other values from 0.
        int64_t ref = seek->whence == 2 ? int64_t(s->len) : seek->whence == 1 ? int64_t(s->pos) : 0;
        int64_t pos = ref + seek->offset;
        if (pos < 0 || pos > int64_t(UINT32_MAX)) {
            *errcode = KS_STREAM_EINVAL;
            return KS_STREAM_ERROR;
        }
        s->pos = size_t(pos);
        // The new position travels back in the offset field as its 32 bits, so 4294967295 is
        // stored as -1 and the caller must read it as unsigned. The return value only tells
        // success from failure, which keeps that position distinct from KS_STREAM_ERROR.
        seek->offset = int32_t(uint32_t(pos));
        return 0;
    }
    if (request == KS_STREAM_FLUSH) {
        s->flushes++;
        return 0;
    }
    if (request == KS_STREAM_CLOSE) {
        s->closed = true;
        return 0;
    }
    *errcode = KS_STREAM_EINVAL;
    return KS_STREAM_ERROR;
}

// The two full protocols differ only in the fifth field, which makes reads give str and count
// characters instead of bytes. The read-only one leaves write and ioctl null, for the test of
// unsupported operations.
const ks_stream_p_t binary_p = {0, scripted_read, scripted_write, scripted_ioctl, 0, 0, 0, 0};
const ks_stream_p_t text_p = {0, scripted_read, scripted_write, scripted_ioctl, 1, 0, 0, 0};
const ks_stream_p_t read_only_p = {0, scripted_read, nullptr, nullptr, 0, 0, 0, 0};

// The iternext slot and the flag let a stream be iterated line by line. The read-only type has
// neither.
KS_DEFINE_CONST_OBJ_TYPE(binary_stream_type, KS_QSTR_BytesIO, KS_TYPE_FLAG_ITER_IS_STREAM,
                         ks_slot::iternext(ks_stream_unbuffered_iter), ks_slot::protocol(&binary_p));
KS_DEFINE_CONST_OBJ_TYPE(text_stream_type, KS_QSTR_StringIO, KS_TYPE_FLAG_ITER_IS_STREAM,
                         ks_slot::iternext(ks_stream_unbuffered_iter), ks_slot::protocol(&text_p));
KS_DEFINE_CONST_OBJ_TYPE(read_only_stream_type, KS_QSTR_TextIOWrapper, KS_TYPE_FLAG_NONE, ks_slot::protocol(&read_only_p));

// The field order matters, since the tables fill it by position: {"", 4, NEVER, 0, 6} is chunk 4,
// no blocking position, no error and room for 6 bytes. The default write_limit equals the size of
// out.
struct script_t {
    const char *data;
    size_t chunk = NEVER;
    size_t block_at = NEVER;
    int fail_errno = 0;
    size_t write_limit = 64;
};

class StreamTest : public InterpTest {
protected:
    StreamTest() : InterpTest({.heap_bytes = 256 * 1024}) {}
    // Keeps the pointer to the script's text without copying it, so the text must outlive the
    // stream, as string literals do. The length comes from strlen, so a zero byte would end the
    // data. The tests count on pos, out_len, the counters and closed starting at zero, which
    // ks_obj_malloc has to provide.
    ks_obj_t make(const ks_obj_type_t *type, const script_t &script) {
        scripted_stream_t *s = ks_obj_malloc<scripted_stream_t>(type);
        s->data = reinterpret_cast<const uint8_t *>(script.data);
        s->len = strlen(script.data);
        s->chunk = script.chunk;
        s->block_at = script.block_at;
        s->fail_errno = script.fail_errno;
        s->write_limit = script.write_limit;
        return KS_OBJ_FROM_PTR(s);
    }
    ks_obj_t binary(const script_t &script) { return make(&binary_stream_type, script); }
    ks_obj_t text_stream(const script_t &script) { return make(&text_stream_type, script); }
};

// A generic method called with the stream and the given arguments; its outcome's text.
std::string call(const ks_obj_fun_builtin_var_t &method, ks_obj_t self, std::initializer_list<ks_obj_t> args = {}) {
    // Room for the stream and three arguments, the most a test passes (__exit__). A fourth would
    // write past the array.
    ks_obj_t all[4] = {self};
    size_t n = 1;
    for (ks_obj_t a : args) {
        all[n++] = a;
    }
    return outcome([&] { return ks_call_function_n_kw(KS_OBJ_FROM_PTR(&method), n, 0, all); });
}

// Does the same for methods kept in the fixed-arity object type, called with the stream alone.
std::string call1(const ks_obj_fun_builtin_fixed_t &method, ks_obj_t self) {
    return outcome([&] { return ks_call_function_1(KS_OBJ_FROM_PTR(&method), self); });
}

ks_obj_t small(ks_int_t n) { return KS_OBJ_NEW_SMALL_INT(n); }
ks_obj_t bytes(const char *s) { return ks_obj_new_bytes(reinterpret_cast<const uint8_t *>(s), strlen(s)); }

// ---- the transfer loop -----------------------------------------------------------------------

TEST_F(StreamTest, TransferLoopGathersChunksAndCountsAPartialNonBlockingTransferAsDone) {
    // In partial_then_block_is_success the loop gets 2, 2 and 1 bytes, then EAGAIN. As 5 bytes
    // have already moved, it reports 5 and error 0. EAGAIN comes through only when nothing moved,
    // as in block_at_once_is_eagain. The ONCE flag ends the loop after the first chunk of 3.
    static const struct {
        const char *name;
        script_t script;
        size_t want;
        int flags;
        size_t done;
        int errcode;
    } cases[] = {
        {"chunks_joined", {"abcdefgh", 3}, 8, KS_STREAM_RW_READ, 8, 0},
        {"end_of_stream_stops", {"abc", 2}, 8, KS_STREAM_RW_READ, 3, 0},
        {"once_returns_first_chunk", {"abcdefgh", 3}, 8, KS_STREAM_RW_READ | KS_STREAM_RW_ONCE, 3, 0},
        {"partial_then_block_is_success", {"abcdefgh", 2, 5}, 8, KS_STREAM_RW_READ, 5, 0},
        {"block_at_once_is_eagain", {"abc", 2, 0}, 8, KS_STREAM_RW_READ, 0, EAGAIN_},
        {"error_is_reported", {"abc", 2, NEVER, EIO_}, 8, KS_STREAM_RW_READ, 0, EIO_},
        {"write_until_full", {"", 4, NEVER, 0, 6}, 10, KS_STREAM_RW_WRITE, 6, 0},
        {"write_when_full", {"", 4, NEVER, 0, 0}, 10, KS_STREAM_RW_WRITE, 0, EAGAIN_},
    };
    for (const auto &c : cases) {
        ks_obj_t s = binary(c.script);
        // Serves as target for the reads and source for the writes, so want must stay within 16.
        uint8_t buf[16] = "0123456789";
        // Starts at a value no case expects, so a success that leaves errcode unset fails the
        // check for 0.
        int errcode = -1;
        size_t done = ks_stream_rw(s, buf, c.want, &errcode, c.flags);
        EXPECT_EQ(done, c.done) << c.name;
        EXPECT_EQ(errcode, c.errcode) << c.name;
    }
}

TEST_F(StreamTest, StreamWriteGivesNoneForWouldBlockAndRaisesOtherErrors) {
    // With no room at all nothing is written and the answer is None. With room for one of the two
    // bytes the next line expects the count 1, since a partial write counts as success.
    EXPECT_EQ(text_of(ks_stream_write(binary({"", 4, NEVER, 0, 0}), "ab", 2, KS_STREAM_RW_WRITE)), "None");
    EXPECT_EQ(text_of(ks_stream_write(binary({"", 4, NEVER, 0, 1}), "ab", 2, KS_STREAM_RW_WRITE)), "1");
    ks_obj_t exc = raised_by([&] { ks_stream_write(binary({"", 4, NEVER, EIO_}), "ab", 2, KS_STREAM_RW_WRITE); });
    EXPECT_EQ(exception_text(exc), "OSError: [Errno 5] Input/output error");
}

TEST_F(StreamTest, MissingProtocolOrFunctionIsStreamOperationNotSupported) {
    const char *expected = "!OSError: stream operation not supported";
    // A small int has no stream protocol at all, while the stream below has one with empty write
    // and ioctl entries. Both must give the same error.
    EXPECT_EQ(call(ks_stream_read_obj, small(5)), expected);
    ks_obj_t ro = make(&read_only_stream_type, {"abc"});
    EXPECT_EQ(call(ks_stream_write_obj, ro, {bytes("x")}), expected);
    EXPECT_EQ(call(ks_stream_seek_obj, ro, {small(0)}), expected);
    EXPECT_EQ(call1(ks_stream_flush_obj, ro), expected);
    // Shows that the missing entries do not stop the one function that is there.
    EXPECT_EQ(call(ks_stream_read_obj, ro), "b'abc'");
}

// ---- read ------------------------------------------------------------------------------------

TEST_F(StreamTest, ReadHandlesEndOfStreamBlockingAndErrors) {
    // The chunks are chosen to split characters. In all_minus_one, a chunk of 2 ends after the
    // first byte of é, and in text_cut_character_completed it brings two of the three bytes of €,
    // so the read must fetch the last one before it can return. In text_counts_characters, size 2
    // means three bytes.
    static const struct {
        const char *name;
        bool text;
        script_t script;
        ks_int_t size;  // -2: no argument
        const char *expected;
    } cases[] = {
        {"all_in_chunks", false, {"abcdefghij", 3}, -2, "b'abcdefghij'"},
        {"all_minus_one", true, {"héllo", 2}, -1, "'héllo'"},
        {"all_nothing_available", false, {"abc", 2, 0}, -2, "None"},
        {"all_ten_available", false, {"0123456789abc", 4, 10}, -2, "b'0123456789'"},
        {"all_error", false, {"abc", 2, NEVER, EIO_}, -2, "!OSError: [Errno 5] Input/output error"},
        {"bytes_exact", false, {"abcdef", 4}, 5, "b'abcde'"},
        {"bytes_short_at_end", false, {"abc"}, 5, "b'abc'"},
        {"bytes_zero", false, {"abc"}, 0, "b''"},
        {"bytes_would_block", false, {"abc", 2, 0}, 3, "None"},
        {"bytes_partial_then_block", false, {"abcdef", 2, 4}, 6, "b'abcd'"},
        {"text_counts_characters", true, {"a\xc3\xa9\xe2\x82\xac" "b", 1}, 2, "'aé'"},
        {"text_cut_character_completed", true, {"\xe2\x82\xac\xe2\x82\xac", 2}, 1, "'€'"},
        {"text_short_at_end", true, {"ab"}, 5, "'ab'"},
        {"text_would_block", true, {"ab", 1, 0}, 2, "None"},
        {"text_invalid_utf8", true, {"a\xff", 1}, 2, "!UnicodeError"},
    };
    for (const auto &c : cases) {
        ks_obj_t s = c.text ? text_stream(c.script) : binary(c.script);
        // A size of -2 leaves the argument out, which must differ from passing -1 only in the
        // call, as both read to the end.
        std::string got = c.size == -2 ? call(ks_stream_read_obj, s) : call(ks_stream_read_obj, s, {small(c.size)});
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(StreamTest, TextReadsFollowOnWhereTheLastEnded) {
    // The first read must take exactly 3 bytes, one for a and two for é. The stream has no way to
    // take bytes back, so any read beyond that would be missing from the second result.
    ks_obj_t s = text_stream({"a\xc3\xa9\xe2\x82\xac" "b", 1});
    EXPECT_EQ(call(ks_stream_read_obj, s, {small(2)}), "'aé'");
    EXPECT_EQ(call(ks_stream_read_obj, s, {small(2)}), "'€b'");
    EXPECT_EQ(call(ks_stream_read_obj, s, {small(2)}), "''");
}

// ---- readline, readlines and iteration --------------------------------------------------------

TEST_F(StreamTest, ReadlineStopsAtNewlineLimitOrEnd) {
    // A limit counts bytes in binary and characters in text, so limit 2 on é€x takes 5 bytes.
    // Blocking before the first byte gives None, but after two bytes it gives those two, though
    // the line is unfinished.
    static const struct {
        const char *name;
        bool text;
        script_t script;
        ks_int_t limit;  // -2: no argument
        const char *expected;
    } cases[] = {
        {"one_line", false, {"ab\ncd"}, -2, "b'ab\\n'"},
        {"no_newline", false, {"abc"}, -2, "b'abc'"},
        {"at_end", false, {""}, -2, "b''"},
        {"text_at_end", true, {""}, -2, "''"},
        {"limit_bytes", false, {"abcdef\n"}, 3, "b'abc'"},
        {"limit_minus_one", false, {"abcdef\n"}, -1, "b'abcdef\\n'"},
        {"limit_zero", false, {"abc"}, 0, "b''"},
        {"limit_counts_characters", true, {"\xc3\xa9\xe2\x82\xacx\n"}, 2, "'é€'"},
        {"would_block_at_start", false, {"abc", 1, 0}, -2, "None"},
        {"would_block_later", false, {"abc", 1, 2}, -2, "b'ab'"},
        {"error", false, {"abc", 1, NEVER, EIO_}, -2, "!OSError: [Errno 5] Input/output error"},
        {"invalid_utf8", true, {"\xc3(\n"}, -2, "!UnicodeError"},
    };
    for (const auto &c : cases) {
        ks_obj_t s = c.text ? text_stream(c.script) : binary(c.script);
        std::string got = c.limit == -2 ? call(ks_stream_unbuffered_readline_obj, s)
                                        : call(ks_stream_unbuffered_readline_obj, s, {small(c.limit)});
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(StreamTest, ReadlinesAndIterationYieldTheRemainingLines) {
    ks_obj_t s = text_stream({"one\ntwo\n\nlast", 3});
    EXPECT_EQ(call(ks_stream_unbuffered_readline_obj, s), "'one\\n'");
    // readline must leave everything after its newline in the stream, even though one chunk could
    // reach further. readlines then finds the empty line as '\n' and the last line without a
    // newline.
    EXPECT_EQ(call1(ks_stream_unbuffered_readlines_obj, s), "['two\\n', '\\n', 'last']");
    ks_obj_t t = text_stream({"x\ny\n"});
    ks_obj_t lines = ks_obj_new_list(0, nullptr);
    // ks_getiter is called anew for each line, so the loop gets on only because the position lives
    // in the stream and not in an iterator.
    for (ks_obj_t line; (line = ks_iternext(ks_getiter(t, nullptr))) != KS_OBJ_STOP_ITERATION;) {
        ks_obj_list_append(lines, line);
    }
    EXPECT_EQ(text_of(lines), "['x\\n', 'y\\n']");
}

// ---- readinto and write -------------------------------------------------------------------------

TEST_F(StreamTest, WriteTakesOffsetAndMaximumLength) {
    // One extra argument is the maximum length; with two, the offset comes first and the length
    // second. {2, 3} skips "ab" and writes "cde". An offset of 10 is cut to the 6 bytes there are,
    // which leaves nothing to write.
    static const struct {
        const char *name;
        std::initializer_list<ks_int_t> extra;
        const char *result;
        const char *written;
    } cases[] = {
        {"whole", {}, "6", "abcdef"},
        {"max_len", {4}, "4", "abcd"},
        {"max_len_beyond", {10}, "6", "abcdef"},
        {"offset_and_max_len", {2, 3}, "3", "cde"},
        {"offset_beyond_is_clamped", {10, 3}, "0", ""},
        {"max_len_negative_is_huge", {-1}, "6", "abcdef"},
    };
    for (const auto &c : cases) {
        ks_obj_t s = binary({""});
        ks_obj_t args[4] = {s, bytes("abcdef")};
        size_t n = 2;
        for (ks_int_t e : c.extra) {
            args[n++] = small(e);
        }
        std::string got = outcome([&] { return ks_call_function_n_kw(KS_OBJ_FROM_PTR(&ks_stream_write_obj), n, 0, args); });
        EXPECT_EQ(got, c.result) << c.name;
        // out has no terminating zero, so its text is taken by out_len. Checking it as well as the
        // result catches a right count with wrong bytes.
        EXPECT_EQ(std::string(as_scripted(s)->out, as_scripted(s)->out_len), c.written) << c.name;
    }
    EXPECT_EQ(call(ks_stream_write_obj, binary({""}), {small(3)}), "!TypeError: object with buffer protocol required");
    EXPECT_EQ(call(ks_stream_write_obj, binary({"", 4, NEVER, 0, 0}), {bytes("ab")}), "None");
}

TEST_F(StreamTest, ReadintoNeedsAWritableBuffer) {
    // A bytes object can be read through the buffer protocol but not written, and the refusal has
    // the same message as for an object with no buffer.
    EXPECT_EQ(call(ks_stream_readinto_obj, binary({"abc"}), {bytes("xyz")}),
              "!TypeError: object with buffer protocol required");
}

// ---- seek, tell, flush, close ----------------------------------------------------------------------

TEST_F(StreamTest, SeekRefusesANegativeAbsolutePositionBeforeAskingTheStream) {
    ks_obj_t s = binary({"0123456789"});
    EXPECT_EQ(call(ks_stream_seek_obj, s, {small(-1)}), "!OSError: [Errno 22] Invalid argument");
    // The count of 0 shows that the error came from the method itself. A negative offset is
    // allowed with whence 2, where -1 from a length of 10 gives 9.
    EXPECT_EQ(as_scripted(s)->seeks, 0);
    EXPECT_EQ(call(ks_stream_seek_obj, s, {small(-1), small(2)}), "9");
    EXPECT_EQ(as_scripted(s)->last_whence, 2);
    EXPECT_EQ(as_scripted(s)->last_offset, -1);
    // Here the stream does the refusing: 9 - 20 is -11, which its ioctl answers with EINVAL.
    EXPECT_EQ(call(ks_stream_seek_obj, s, {small(-20), small(1)}), "!OSError: [Errno 22] Invalid argument");
    EXPECT_EQ(call(ks_stream_seek_obj, s, {small(0)}), "0");
    EXPECT_EQ(call(ks_stream_read_obj, s, {small(5)}), "b'01234'");
    EXPECT_EQ(call1(ks_stream_tell_obj, s), "5");
}

// The all-ones position is a position, not the error answer.
TEST_F(StreamTest, SeekToTheLastPositionOfTheWordIsNotAnError) {
    ks_obj_t s = binary({""});
    // Positions beyond the data are accepted, so an empty stream will do. The two relative seeks
    // then go from 2147483647 to 4294967294 and on to 4294967295, whose 32 bits are all ones.
    EXPECT_EQ(call(ks_stream_seek_obj, s, {ks_obj_new_int(0x7FFFFFFF)}), "2147483647");
    EXPECT_EQ(call(ks_stream_seek_obj, s, {ks_obj_new_int(0x7FFFFFFF), small(1)}), "4294967294");
    EXPECT_EQ(call(ks_stream_seek_obj, s, {small(1), small(1)}), "4294967295");
}

TEST_F(StreamTest, FlushCloseAndExit) {
    ks_obj_t s = binary({""});
    EXPECT_EQ(call1(ks_stream_flush_obj, s), "None");
    EXPECT_EQ(as_scripted(s)->flushes, 1);
    // __exit__ takes the stream and three more arguments and closes the stream. Its None is false
    // in Python, so an exception leaving a with block is not swallowed.
    EXPECT_EQ(call(ks_stream___exit___obj, s, {ks_const_none, ks_const_none, ks_const_none}), "None");
    EXPECT_TRUE(as_scripted(s)->closed);
    // Compares only the ten characters of "!TypeError", leaving the wording of the argument-count
    // message open.
    EXPECT_EQ(call(ks_stream___exit___obj, s, {ks_const_none}).substr(0, 10), "!TypeError");
    EXPECT_EQ(call1(ks_identity_obj, s), text_of(s));
}

// ---- printing through a stream --------------------------------------------------------------------

TEST_F(StreamTest, AnyPrinterWritesThroughTheAdaptor) {
    // The stream takes 2 bytes at a time, so "text" alone needs two writes. The adaptor must go on
    // after a short write, or the output would be cut.
    ks_obj_t s = binary({"", 2});
    ks_print_t print = ks_stream_printer(s);
    ks_printf(&print, "%d-%s", 42, "text");
    EXPECT_EQ(std::string(as_scripted(s)->out, as_scripted(s)->out_len), "42-text");
}

}  // namespace
