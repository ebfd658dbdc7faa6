// The pool over the RTOS resolver, the port's mapping of RTOS errors to OSError, and the
// delayed wake-up of the web workflow.
#include "shared-bindings/socketpool/SocketPool.h"

#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "rtos.h"
#include "shared-bindings/wifi/Radio.h"
#include "supervisor/shared/workflow.h"

#include <string.h>

// Compares by identity with the one static radio object. The pool keeps no reference to it and has
// nothing to release.
void common_hal_socketpool_socketpool_construct(socketpool_socketpool_obj_t *self, ks_obj_t radio) {
    if (radio != KS_OBJ_FROM_PTR(&common_hal_wifi_radio_obj)) {
        ks_raise_ValueError(KS_ERROR_TEXT("SocketPool can only be used with wifi.radio or hostnetwork.HostNetwork"));
    }
    self->base.type = &socketpool_socketpool_type;
}

// Families between the pool's numbering and the RTOS's; other values pass as they are.
static int rtos_family_of(int family) {
    return family == SOCKETPOOL_AF_INET ? NET_AF_INET : family == SOCKETPOOL_AF_INET6 ? NET_AF_INET6 : family;
}
static int pool_family_of(int family) {
    return family == NET_AF_INET ? SOCKETPOOL_AF_INET : family == NET_AF_INET6 ? SOCKETPOOL_AF_INET6 : family;
}

ks_obj_t common_hal_socketpool_getaddrinfo_raise(socketpool_socketpool_obj_t *, const char *host, int port,
                                                 int family, int type, int proto, int flags) {
    char service[6];
    size_t n = 0;
    char digits[5];
    // Collects the digits lowest first, and the next loop reverses them: 8080 is gathered as 0, 8,
    // 0, 8. The n == 0 test lets port 0 produce "0" instead of an empty string, and the cap of
    // five digits keeps room for the terminator in `service`.
    for (int p = port; n == 0 || (p > 0 && n < sizeof(digits)); p /= 10) digits[n++] = char('0' + p % 10);
    for (size_t i = 0; i < n; i++) service[i] = digits[n - 1 - i];
    service[n] = '\0';
    zsock_addrinfo hints = {};
    hints.ai_family = rtos_family_of(family);
    hints.ai_socktype = type;
    hints.ai_protocol = proto;
    hints.ai_flags = flags;
    zsock_addrinfo *res = nullptr;
    int rc = zsock_getaddrinfo(host, service, &hints, &res);
    // All resolver failures become the same gaierror; the code in rc is not passed on.
    if (rc != 0 || !res) {
        if (res) zsock_freeaddrinfo(res);
        ks_obj_t args[2] = {KS_OBJ_NEW_SMALL_INT(SOCKETPOOL_EAI_NONAME),
                            ks_obj_new_str("Name or service not known", 25)};
        ks_raise_o(ks_obj_new_exception_args(&ks_type_gaierror, 2, args));
    }
    // Copied out before anything allocates on the collected heap: an allocation may raise, and
    // the resolver's records would then be lost.
    struct entry_t {
        int family, type, proto;
        char addr[16];
        char name[64];
    } entries[4];
    // At most four records are kept and any further ones are dropped. The fixed array on the stack
    // is what lets the resolver's list be freed before the first allocation.
    size_t count = 0;
    for (zsock_addrinfo *a = res; a && count < KS_ARRAY_SIZE(entries); a = a->ai_next) {
        entry_t &e = entries[count++];
        e.family = pool_family_of(a->ai_family);
        e.type = a->ai_socktype;
        e.proto = a->ai_protocol;
        if (!net_addr_ntop(a->ai_family, reinterpret_cast<const net_sockaddr_in *>(a->ai_addr)->sin_addr, e.addr,
                           sizeof(e.addr))) {
            e.addr[0] = '\0';
        }
        // strncpy adds no terminator when the source fills the space, so the last byte is set by
        // hand. Names are cut to 63 characters.
        strncpy(e.name, a->ai_canonname ? a->ai_canonname : "", sizeof(e.name) - 1);
        e.name[sizeof(e.name) - 1] = '\0';
    }
    zsock_freeaddrinfo(res);
    ks_obj_t list = ks_obj_new_list(0, nullptr);
    for (size_t i = 0; i < count; i++) {
        const entry_t &e = entries[i];
        // The port is the caller's argument, not one read back from the resolver's record.
        ks_obj_t sockaddr[2] = {ks_obj_new_str(e.addr, strlen(e.addr)), KS_OBJ_NEW_SMALL_INT(port)};
        ks_obj_t items[5] = {KS_OBJ_NEW_SMALL_INT(e.family), KS_OBJ_NEW_SMALL_INT(e.type), KS_OBJ_NEW_SMALL_INT(e.proto),
                             ks_obj_new_str(e.name, strlen(e.name)), ks_obj_new_tuple(2, sockaddr)};
        ks_obj_list_append(list, ks_obj_new_tuple(5, items));
    }
    return list;
}

// The names the debug log gives the errors a socket call most often meets.
#define ZEPHYR_LOGGED_ERRORS(X)                                                                             \
    X(EIO) X(EINVAL) X(ENOSYS) X(EADDRINUSE) X(EALREADY) X(EDESTADDRREQ) X(EMSGSIZE) X(EPROTONOSUPPORT)       \
    X(EADDRNOTAVAIL) X(ENETRESET) X(EISCONN) X(ENOTCONN) X(ENOTSUP)

// Expects an RTOS return code, 0 or negative, and returns only for 0. For example -EIO prints
// "EIO" and raises OSError with the positive EIO.
void raise_zephyr_error(int err) {
    if (err == 0) return;
    const char *name = nullptr;
#define ZEPHYR_ERROR_NAME(e) \
    if (err == -RTOS_##e) name = #e;
    // Expands to one comparison for each listed error, so a new name needs just an entry in the
    // list.
    ZEPHYR_LOGGED_ERRORS(ZEPHYR_ERROR_NAME)
#undef ZEPHYR_ERROR_NAME
    if (name) printk("%s\n", name);
    else printk("Zephyr error %d\n", err);
    ks_raise_OSError(-err);
}

// Static because the kernel keeps a pointer to the item while it is scheduled.
static k_work_delayable poll_resume_work;
static bool poll_resume_ready;

// Runs on the kernel's work queue, not in the main thread, so it just requests the background
// work.
static void poll_resume(k_work *) { supervisor_workflow_request_background(); }

void socketpool_socket_poll_resume(void) {
    // The item is initialised once. Doing it again while a wake-up is scheduled would overwrite
    // state that the kernel is using.
    if (!poll_resume_ready) {
        k_work_init_delayable(&poll_resume_work, poll_resume);
        // Scheduling an item that is already scheduled changes nothing, so several calls within
        // the delay give one wake-up at the first call's time. The delay is in kernel ticks, not
        // milliseconds.
        poll_resume_ready = true;
    }
    (void)k_work_schedule(&poll_resume_work, K_TICKS(100));
}
