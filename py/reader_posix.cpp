// The file reader of the host simulator: the buffered reader over a POSIX file descriptor.
// It stands in for the board's filesystem reader, so scripts and the tools can read files
// of the computer running the simulator. Error numbers are the host's (the common ones
// agree with the RTOS's numbering).
#ifdef QLN_HOST

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "py/reader.h"
#include "py/runtime.h"

static int fd_of(void *file) { return int(reinterpret_cast<intptr_t>(file)); }

static int posix_read(void *file, uint8_t *buf, size_t len) {
    for (;;) {
        ssize_t n = read(fd_of(file), buf, len);
        if (n >= 0) {
            return int(n);
        }
        if (errno != EINTR) {
            return -errno;
        }
    }
}

static void posix_close(void *file) { close(fd_of(file)); }

static const ks_reader_file_ops_t posix_ops = {posix_read, posix_close};

void ks_reader_new_file(ks_reader_t *reader, qstr filename) {
    int fd = open(qstr_str(filename), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ks_raise_OSError(errno);
    }
    struct stat st;
    ks_int_t preferred = fstat(fd, &st) == 0 ? ks_int_t(st.st_blksize) : 0;
    ks_reader_new_buffered(reader, reinterpret_cast<void *>(intptr_t(fd)), &posix_ops, preferred);
}

#endif
