// The lexer's file reader: the file opened through the virtual filesystem's open in mode "rb",
// read through its stream record by the buffered reader of py/reader.cpp.
#include "extmod/vfs.h"
#include "py/reader.h"
#include "py/runtime.h"
#include "py/stream.h"

static int stream_read(void *file, uint8_t *buf, size_t len) {
    ks_obj_t obj = KS_OBJ_FROM_PTR(file);
    int errcode;
    uintptr_t n = ks_get_stream(obj)->read(obj, buf, len, &errcode);
    return n == KS_STREAM_ERROR ? -errcode : int(n);
}

// Closing a file that was only read cannot lose anything: its errors are not reported.
static void stream_close(void *file) {
    ks_obj_t obj = KS_OBJ_FROM_PTR(file);
    const ks_stream_p_t *stream = ks_get_stream(obj);
    int errcode;
    if (stream->ioctl) {
        stream->ioctl(obj, KS_STREAM_CLOSE, 0, &errcode);
    }
}

static const ks_reader_file_ops_t stream_ops = {stream_read, stream_close};

void ks_reader_new_file(ks_reader_t *reader, qstr filename) {
    ks_obj_t file = ks_vfs_open(KS_OBJ_NEW_QSTR(filename), KS_OBJ_NEW_QSTR(KS_QSTR_rb));
    const ks_stream_p_t *stream = ks_get_stream_raise(file, KS_STREAM_OP_READ);
    ks_int_t preferred = 0;
    if (stream->ioctl) {
        int errcode;
        uintptr_t size = stream->ioctl(file, KS_STREAM_GET_BUFFER_SIZE, 0, &errcode);
        preferred = size == KS_STREAM_ERROR ? 0 : ks_int_t(size);
    }
    ks_reader_new_buffered(reader, KS_OBJ_TO_PTR<void>(file), &stream_ops, preferred);
}
