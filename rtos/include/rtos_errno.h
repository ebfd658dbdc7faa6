// The RTOS's error numbers, the only record of them: the RTOS calls return them negated,
// OSError carries them, and the errno module lists the ones marked 1, in this order.
// Names and numbers only, so that the language core can take them without the services.
#pragma once

// X(name, number, listed by the errno module)
#define RTOS_FOR_EACH_ERRNO(X)                                                                \
    X(EPERM, 1, 1) X(ENOENT, 2, 1) X(EIO, 5, 1) X(EBADF, 9, 1) X(EAGAIN, 11, 1)               \
    X(ENOMEM, 12, 1) X(EACCES, 13, 1) X(EEXIST, 17, 1) X(ENODEV, 19, 1) X(EISDIR, 21, 1)      \
    X(EINVAL, 22, 1) X(ENOSPC, 28, 1) X(EROFS, 30, 1) X(EOPNOTSUPP, 95, 1)                     \
    X(EADDRINUSE, 112, 1) X(ECONNABORTED, 113, 1) X(ECONNRESET, 104, 1) X(ENOBUFS, 105, 1)     \
    X(ENOTCONN, 128, 1) X(ETIMEDOUT, 116, 1) X(ECONNREFUSED, 111, 1) X(EHOSTUNREACH, 118, 1)   \
    X(EALREADY, 120, 1) X(EINPROGRESS, 119, 1)                                                \
    X(EFAULT, 14, 0) X(EBUSY, 16, 0) X(ENOTDIR, 20, 0) X(EFBIG, 27, 0) X(EPIPE, 32, 0)        \
    X(ENOMSG, 35, 0) X(ENOSYS, 88, 0) X(ENOTSUP, 134, 0)                                        \
    X(EAFNOSUPPORT, 106, 0) X(ENOTSOCK, 108, 0) X(ENOPROTOOPT, 109, 0) X(ENETUNREACH, 114, 0)    \
    X(ENETDOWN, 115, 0) X(EHOSTDOWN, 117, 0) X(EDESTADDRREQ, 121, 0) X(EMSGSIZE, 122, 0)         \
    X(EPROTONOSUPPORT, 123, 0) X(EADDRNOTAVAIL, 125, 0) X(ENETRESET, 126, 0) X(EISCONN, 127, 0)

#define RTOS_ERRNO_ENUMERATOR(name, number, listed) RTOS_##name = number,
enum : int { RTOS_FOR_EACH_ERRNO(RTOS_ERRNO_ENUMERATOR) };
#undef RTOS_ERRNO_ENUMERATOR
