// The control socket: a UNIX stream socket through which a person or a test works the bench
// while the firmware runs. One command a line, words separated by blanks; every command gets
// one reply line, "ok" and a result or "error" and why:
//
//     pin GP15             the level on a pin: "ok 1"
//     list                 the devices: "ok red:led a:button ..."
//     state NAME           a device's state: "ok pressed presses=1"
//     VERB NAME ARGS...    a device's own command: press a, release a, turn knob 3,
//                          step knob 1, set env 0xD0 0x61, get env 0xD0, dump eeprom 0 16,
//                          remove sd, insert sd, fault sd tokens 1
//
// Connections are served one at a time by one thread, which counts as interrupt context: the
// pin changes a command makes raise GPIO callbacks from it as a real edge would.
#include "rtos/host/bench/bench.h"
#include "rtos/host/host.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace bench {

namespace {

int listener = -1;
char socket_path[108];

void run_command(char *line, Reply &r) {
    char *argv[16];
    int argc = 0;
    for (char *save, *w = strtok_r(line, " \t\r", &save); w && argc < 16; w = strtok_r(nullptr, " \t\r", &save)) {
        argv[argc++] = w;
    }
    if (argc == 0) {
        r.printf("error: empty command");
        return;
    }
    if (strcmp(argv[0], "help") == 0) {
        r.printf("ok pin PIN | list | state NAME | VERB NAME ARGS (press, release, turn, step, set, get, dump, "
                 "remove, insert, fault)");
    } else if (strcmp(argv[0], "pin") == 0) {
        int pin = argc > 1 ? pin_by_name(argv[1]) : NO_PIN;
        if (pin == NO_PIN) {
            r.printf("error: no such pin");
        } else {
            r.printf("ok %d", pin_level(pin) ? 1 : 0);
        }
    } else if (strcmp(argv[0], "list") == 0) {
        r.printf("ok");
        for (Device *d = first_device(); d; d = d->next) r.printf(" %s:%s", d->name, d->kind->name);
    } else if (argc < 2) {
        r.printf("error: %s needs a device name", argv[0]);
    } else if (Device *d = device_by_name(argv[1])) {
        if (strcmp(argv[0], "state") == 0) {
            r.printf("ok ");
            if (d->kind->describe) d->kind->describe(d, r);
            return;
        }
        argv[1] = argv[0];  // the device sees its verb first, then the arguments
        size_t mark = r.len;
        r.printf("ok ");
        if (!d->kind->command || !d->kind->command(d, argc - 1, argv + 1, r)) {
            r.len = mark;
            r.printf("error: a %s does not know '%s'", d->kind->name, argv[0]);
        } else if (strncmp(r.text + mark + 3, "error", 5) == 0) {
            memmove(r.text + mark, r.text + mark + 3, r.len - mark - 2);
            r.len -= 3;
        }
    } else {
        r.printf("error: no device named %s", argv[1]);
    }
}

void serve(int fd) {
    char line[512];
    size_t len = 0;
    for (;;) {
        ssize_t n = read(fd, line + len, sizeof(line) - 1 - len);
        if (n <= 0) return;
        len += size_t(n);
        char *nl;
        while ((nl = static_cast<char *>(memchr(line, '\n', len)))) {
            *nl = 0;
            char text[1024];
            Reply r = {text, sizeof(text) - 1, 0};
            run_command(line, r);
            text[r.len++] = '\n';
            if (write(fd, text, r.len) < 0) return;
            size_t rest = len - size_t(nl + 1 - line);
            memmove(line, nl + 1, rest);
            len = rest;
        }
        if (len == sizeof(line) - 1) return;  // a line too long for any command
    }
}

void *acceptor(void *) {
    host_enter_isr_context();
    for (;;) {
        int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) {
            if (listener < 0) return nullptr;
            continue;
        }
        serve(fd);
        close(fd);
    }
}

}  // namespace

bool control_start(const char *path) {
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    if (strlen(path) >= sizeof(addr.sun_path)) {
        fprintf(stderr, "quillon: the control socket's path is too long: %s\n", path);
        return false;
    }
    snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path);
    snprintf(socket_path, sizeof(socket_path), "%s", path);
    listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    unlink(path);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
        listen(listener, 4) != 0) {
        fprintf(stderr, "quillon: cannot listen on %s\n", path);
        return false;
    }
    pthread_t thread;
    pthread_create(&thread, nullptr, acceptor, nullptr);
    pthread_detach(thread);
    return true;
}

void control_stop(void) {
    if (listener < 0) return;
    int fd = listener;
    listener = -1;
    shutdown(fd, SHUT_RDWR);
    close(fd);
    unlink(socket_path);
}

}  // namespace bench
