// The USB device stack's host layer: the simulator's cable. Without --usb the board runs
// unplugged (its console is still this process's terminal). With --usb DIR, enabling the device
// starts the helper quillon-usb-host, the computer's side: it mounts DIR through FUSE with
// drive.img (the mass-storage unit: reading and writing the file are SCSI commands over the
// cable) and links to the serial ports' pseudo-terminals. A thread here stands for the USB
// stack's: it runs each command through the shared mass-storage class and, when the computer
// has stopped writing for a moment, writes the disk's cache back as a host's idle flush would.
// The helper ending (DIR unmounted) unplugs the cable; the simulator ending ends the helper.
#include "rtos/host/cable/cable.h"
#include "rtos/host/host.h"
#include "rtos/usbd/usbd.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int IDLE_SYNC_MS = 200;

volatile pid_t helper_pid;
int cable_fd = -1;
usbd::scsi_lun_state_t lun_states[usbd::MAX_LUNS];
uint8_t transfer_buffer[cable::MAX_TRANSFER];

bool read_all(int fd, void *buf, size_t len) {
    auto *p = static_cast<uint8_t *>(buf);
    while (len > 0) {
        ssize_t n = read(fd, p, len);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        len -= size_t(n);
    }
    return true;
}

bool write_all(int fd, const void *buf, size_t len) {
    auto *p = static_cast<const uint8_t *>(buf);
    while (len > 0) {
        ssize_t n = write(fd, p, len);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        len -= size_t(n);
    }
    return true;
}

// One command from the computer: all its data stage goes through one buffer, in as many
// pieces as the class asks for.
bool serve_command(int fd) {
    cable::request_t req;
    if (!read_all(fd, &req, sizeof(req))) {
        return false;
    }
    size_t len = req.data_len < cable::MAX_TRANSFER ? req.data_len : cable::MAX_TRANSFER;
    bool out = req.direction == cable::DATA_OUT;
    if (out && !read_all(fd, transfer_buffer, req.data_len > len ? 0 : len)) {
        return false;
    }
    if (out && req.data_len > len) {
        return false;  // a computer that breaks the protocol is unplugged
    }
    uint8_t lun = req.lun < usbd::MAX_LUNS ? req.lun : 0;
    usbd::scsi_command_t cmd = {req.lun, req.cdb, req.cdb_len < 16 ? req.cdb_len : size_t(16), nullptr, 0, out, 0,
                                false};
    usbd::scsi_status_t status;
    size_t moved = 0;
    do {
        cmd.data = transfer_buffer + moved;
        cmd.data_len = len - moved;
        status = usbd::scsi_execute(&cmd, &lun_states[lun]);
        moved += cmd.data_len;
    } while (status == usbd::SCSI_GOOD && cmd.more && moved < len);
    cable::reply_t reply = {status, 0, 0, 0, 0};
    if (status != usbd::SCSI_GOOD) {
        reply.sense_key = lun_states[lun].sense.key;
        reply.asc = lun_states[lun].sense.asc;
        reply.ascq = lun_states[lun].sense.ascq;
        moved = 0;
    }
    reply.data_len = out ? 0 : uint32_t(moved);
    return write_all(fd, &reply, sizeof(reply)) && (out || write_all(fd, transfer_buffer, moved));
}

void *cable_thread(void *) {
    int fd = cable_fd;
    for (;;) {
        struct pollfd pfd = {fd, POLLIN, 0};
        int r = poll(&pfd, 1, IDLE_SYNC_MS);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r == 0) {
            for (uint8_t i = 0; i < usbd::msc_lun_count(); i++) {
                usbd::scsi_idle_sync(i, &lun_states[i]);
            }
            continue;
        }
        if (r < 0 || !serve_command(fd)) {
            break;
        }
    }
    printk("USB cable unplugged\n");
    close(fd);
    cable_fd = -1;
    for (uint8_t i = 0; i < usbd::msc_lun_count(); i++) {
        usbd::scsi_idle_sync(i, &lun_states[i]);
    }
    usbd::notify(usbd::context(), USBD_MSG_VBUS_REMOVED, 0, nullptr);
    return nullptr;
}

// The helper beside this program's executable.
bool helper_path(char *path, size_t size) {
    ssize_t n = readlink("/proc/self/exe", path, size - 32);
    if (n <= 0) {
        return false;
    }
    path[n] = '\0';
    char *slash = strrchr(path, '/');
    if (!slash) {
        return false;
    }
    snprintf(slash + 1, size - size_t(slash + 1 - path), "quillon-usb-host");
    return access(path, X_OK) == 0;
}

bool plug_in(usbd_context *ctx) {
    char helper[PATH_MAX];
    if (!helper_path(helper, sizeof(helper))) {
        fprintf(stderr, "quillon: quillon-usb-host is missing beside the simulator; the cable stays unplugged\n");
        return false;
    }
    mkdir(host_opts.usb_dir, 0755);
    const char *console = usbd::has_class(ctx, "cdc_acm_0") ? host_console_pty_path() : nullptr;
    const char *data = usbd::has_class(ctx, "cdc_acm_1") ? host_data_port_start() : nullptr;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        return false;
    }
    pid_t pid = fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        char fd_text[16];
        int child_fd = dup(fds[1]);  // without close-on-exec
        snprintf(fd_text, sizeof(fd_text), "%d", child_fd);
        execl(helper, "quillon-usb-host", host_opts.usb_dir, fd_text, console ? console : "-", data ? data : "-",
              static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    helper_pid = pid;
    cable_fd = fds[0];
    atexit(host_usb_unplug);
    pthread_t t;
    pthread_create(&t, nullptr, cable_thread, nullptr);
    pthread_detach(t);
    return true;
}

}  // namespace

int usbd::port_init(usbd_context *) { return 0; }
bool usbd::port_can_detect_vbus(usbd_context *) { return false; }
int usbd::port_disable(usbd_context *) { return 0; }

int usbd::port_enable(usbd_context *ctx) {
    for (uint8_t i = 0; i < msc_lun_count(); i++) {
        (void)disk_access_init(msc_lun(i)->disk);
    }
    if (host_opts.usb_dir && cable_fd < 0 && !plug_in(ctx)) {
        return -RTOS_EIO;
    }
    ctx->configuration = host_opts.usb_dir ? ctx->config->value : 0;
    return 0;
}

// Ends the helper, which unmounts DIR, and waits a moment for it. Safe in a signal handler.
void host_usb_unplug(void) {
    pid_t pid = helper_pid;
    if (pid <= 0) {
        return;
    }
    helper_pid = 0;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; i++) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            return;
        }
        usleep(10000);
    }
}
