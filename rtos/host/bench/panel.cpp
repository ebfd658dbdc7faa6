// The panels' shared half: picture, PNG writer thread and wire log.
#include "rtos/host/bench/panel.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "rtos/host/host.h"

namespace bench {
namespace {

// The table holds four panels. A further one still gets its pixels and log from panel_init, but
// writer and panel_at do not see it.
constexpr int MAX_PANELS = 4;
Panel *panels[MAX_PANELS];
int panel_count;
bool writer_started;

// Callers check display_folder() for null first, as the path is built from it.
void png_path(const Panel *p, char *path, size_t size) {
    snprintf(path, size, "%s/%s.png", display_folder(), p->base.name);
}

// Every 50 ms, the PNGs of the panels that changed: a person watching the folder sees each
// refresh, and a long refresh costs no more than twenty writes a second.
void *writer(void *) {
    for (;;) {
        struct timespec t = {0, 50 * 1000 * 1000};
        nanosleep(&t, nullptr);
        // Taken after the sleep and released at the end of each pass, so other holders of the lock
        // can run while this thread waits.
        BenchLock lock;
        for (int i = 0; i < panel_count; i++) {
            if (panels[i]->dirty) panel_flush(panels[i]);
        }
    }
    return nullptr;
}

}  // namespace

const char *display_folder(void) { return host_opts.display_dir; }

Panel *panel_at(int i) { return i >= 0 && i < panel_count ? panels[i] : nullptr; }

// The device name must be set before this call, because the log path is built from it.
void panel_init(Panel *p, int width, int height) {
    p->width = width;
    p->height = height;
    p->pixels = static_cast<uint32_t *>(calloc(size_t(width) * size_t(height), sizeof(uint32_t)));
    // Starting dirty makes the writer save the blank picture even if nothing is ever drawn.
    p->dirty = true;
    if (panel_count < MAX_PANELS) panels[panel_count++] = p;
    if (display_folder() == nullptr) return;
    char path[4096];
    snprintf(path, sizeof(path), "%s/%s.log", display_folder(), p->base.name);
    p->log = fopen(path, "w");
    if (!writer_started) {
        // Later panels find this set and share the one thread.
        writer_started = true;
        pthread_t thread;
        pthread_create(&thread, nullptr, writer, nullptr);
        pthread_detach(thread);
    }
}

void panel_log(Panel *p, const char *fmt, ...) {
    if (p->log == nullptr) return;
    va_list ap;
    va_start(ap, fmt);
    vfprintf(p->log, fmt, ap);
    va_end(ap);
    fputc('\n', p->log);
}

bool panel_write_png(Panel *p, const char *path) { return write_png(path, p->pixels, p->width, p->height); }

void panel_flush(Panel *p) {
    // The writer flushes only dirty panels, so log lines that change no pixels may stay buffered
    // until a later flush.
    if (p->log) fflush(p->log);
    if (display_folder() == nullptr) return;
    char path[4096];
    png_path(p, path, sizeof(path));
    // A failed write leaves the panel dirty, so the writer tries again on its next pass.
    if (panel_write_png(p, path)) p->dirty = false;
}

// True means the verb was handled, even when the reply is an error; an unknown verb, or pixel
// without exactly two arguments, gives false.
bool panel_command(Panel *p, int argc, char **argv, Reply &reply) {
    if (strcmp(argv[0], "snapshot") == 0) {
        char path[4096];
        if (argc > 1) snprintf(path, sizeof(path), "%s", argv[1]);
        else if (display_folder()) png_path(p, path, sizeof(path));
        else {
            reply.printf("error: give a file, or start with --display DIR");
            return true;
        }
        if (panel_write_png(p, path)) reply.printf("%s", path);
        else reply.printf("error: cannot write %s", path);
        return true;
    }
    if (strcmp(argv[0], "pixel") == 0 && argc == 3) {
        int x = atoi(argv[1]), y = atoi(argv[2]);
        // On a panel 128 wide, X 5 and Y 2 read index 2 * 128 + 5 = 261, while X 128 is refused.
        if (x < 0 || y < 0 || x >= p->width || y >= p->height) reply.printf("error: outside the panel");
        else reply.printf("0x%06x", unsigned(p->pixels[size_t(y) * size_t(p->width) + size_t(x)]));
        return true;
    }
    return false;
}

}  // namespace bench
