// --window: one window on the computer's desktop that shows every display panel of the wiring
// file live, each at an integer zoom, left to right in wiring-file order.
//
// The window is SDL2's, loaded when the simulator starts (dlopen of libSDL2-2.0.so.0), so the
// simulator builds and runs with no SDL at all: without the library, or without a display
// server, --window says so on standard error and the board runs on without a window. The
// few SDL calls used are declared here, with the constants they take.
//
// Everything SDL does happens on the window's own thread: about 60 times a second it copies
// each panel's frame memory under the bench lock (a copy, never a wait on the firmware), and
// redraws the window when a picture changed. Closing the window closes only the window; the
// simulator's exit closes it too, after one last frame.
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "rtos/host/bench/panel.h"
#include "rtos/host/host.h"

namespace bench {
namespace {

// ---- the part of SDL2 the window uses -----------------------------------------------------

struct SdlRect {
    int x, y, w, h;
};
// SDL_Event is a union of 56 bytes whose first field is the event type.
union SdlEvent {
    uint32_t type;
    uint8_t padding[64];
};

constexpr uint32_t SDL_INIT_VIDEO = 0x20;
constexpr int SDL_WINDOWPOS_AT_ORIGIN = 0;
constexpr uint32_t SDL_WINDOW_SHOWN = 0x4;
constexpr uint32_t SDL_PIXELFORMAT_RGB888 = 0x16161804;  // 0x00RRGGBB in a 32-bit word
constexpr int SDL_TEXTUREACCESS_STREAMING = 1;
constexpr uint32_t SDL_QUIT_EVENT = 0x100;
constexpr uint32_t SDL_WINDOWEVENT = 0x200;  // shown, exposed, moved, resized: draw again

struct Sdl {
    void *library;
    int (*Init)(uint32_t);
    void (*Quit)(void);
    const char *(*GetError)(void);
    const char *(*GetCurrentVideoDriver)(void);
    int (*SetHint)(const char *, const char *);
    void *(*CreateWindow)(const char *, int, int, int, int, uint32_t);
    void (*DestroyWindow)(void *);
    void *(*CreateRenderer)(void *, int, uint32_t);
    void (*DestroyRenderer)(void *);
    void *(*CreateTexture)(void *, uint32_t, int, int, int);
    void (*DestroyTexture)(void *);
    int (*UpdateTexture)(void *, const SdlRect *, const void *, int);
    int (*SetRenderDrawColor)(void *, uint8_t, uint8_t, uint8_t, uint8_t);
    int (*RenderClear)(void *);
    int (*RenderCopy)(void *, void *, const SdlRect *, const SdlRect *);
    void (*RenderPresent)(void *);
    int (*PollEvent)(SdlEvent *);
};

// Loads the library and its functions; false with the reason in `why` when it cannot.
bool load_sdl(Sdl &sdl, char *why, size_t size) {
    sdl.library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (sdl.library == nullptr) {
        snprintf(why, size, "SDL2 is not installed (%s)", dlerror());
        return false;
    }
    struct Entry {
        const char *name;
        void **slot;
    };
    const Entry entries[] = {
        {"SDL_Init", reinterpret_cast<void **>(&sdl.Init)},
        {"SDL_Quit", reinterpret_cast<void **>(&sdl.Quit)},
        {"SDL_GetError", reinterpret_cast<void **>(&sdl.GetError)},
        {"SDL_GetCurrentVideoDriver", reinterpret_cast<void **>(&sdl.GetCurrentVideoDriver)},
        {"SDL_SetHint", reinterpret_cast<void **>(&sdl.SetHint)},
        {"SDL_CreateWindow", reinterpret_cast<void **>(&sdl.CreateWindow)},
        {"SDL_DestroyWindow", reinterpret_cast<void **>(&sdl.DestroyWindow)},
        {"SDL_CreateRenderer", reinterpret_cast<void **>(&sdl.CreateRenderer)},
        {"SDL_DestroyRenderer", reinterpret_cast<void **>(&sdl.DestroyRenderer)},
        {"SDL_CreateTexture", reinterpret_cast<void **>(&sdl.CreateTexture)},
        {"SDL_DestroyTexture", reinterpret_cast<void **>(&sdl.DestroyTexture)},
        {"SDL_UpdateTexture", reinterpret_cast<void **>(&sdl.UpdateTexture)},
        {"SDL_SetRenderDrawColor", reinterpret_cast<void **>(&sdl.SetRenderDrawColor)},
        {"SDL_RenderClear", reinterpret_cast<void **>(&sdl.RenderClear)},
        {"SDL_RenderCopy", reinterpret_cast<void **>(&sdl.RenderCopy)},
        {"SDL_RenderPresent", reinterpret_cast<void **>(&sdl.RenderPresent)},
        {"SDL_PollEvent", reinterpret_cast<void **>(&sdl.PollEvent)},
    };
    for (const Entry &e : entries) {
        *e.slot = dlsym(sdl.library, e.name);
        if (*e.slot == nullptr) {
            snprintf(why, size, "the SDL2 library lacks %s", e.name);
            dlclose(sdl.library);
            return false;
        }
    }
    return true;
}

// ---- the window ----------------------------------------------------------------------------

constexpr int MARGIN = 8;                  // around and between the panels
constexpr long FRAME_NS = 16 * 1000 * 1000;  // how often the panels are looked at

struct Shown {
    Panel *panel;
    SdlRect at;           // where it is drawn, zoomed
    uint32_t *copy;       // the frame memory as last copied
    void *texture;
};

Sdl sdl;
Shown shown[8];
int shown_count;
void *window, *renderer;
pthread_t thread;
bool running;             // the thread is up (joined at exit)
bool stopping;            // set under the bench lock at exit
pthread_mutex_t start_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t start_cond = PTHREAD_COND_INITIALIZER;
int start_state;          // 0 starting, 1 open, -1 failed
char start_why[512];

// Each panel's zoom: the one given, else the largest of 1 to 8 that keeps it within 480 pixels.
int zoom_for(const Panel *p) {
    if (host_opts.window_zoom > 0) return host_opts.window_zoom;
    int big = p->width > p->height ? p->width : p->height;
    int z = 480 / big;
    return z < 1 ? 1 : z > 8 ? 8 : z;
}

void started(int state) {
    pthread_mutex_lock(&start_mutex);
    start_state = state;
    pthread_cond_signal(&start_cond);
    pthread_mutex_unlock(&start_mutex);
}

// SDL falls back on drivers that draw nowhere when it finds no display server: those count
// as no display, unless SDL_VIDEODRIVER asks for one of them.
bool draws_nowhere(const char *driver) {
    if (driver == nullptr) return true;
    if (strcmp(driver, "offscreen") != 0 && strcmp(driver, "dummy") != 0 && strcmp(driver, "evdev") != 0) return false;
    const char *asked = getenv("SDL_VIDEODRIVER");
    return asked == nullptr || strstr(asked, driver) == nullptr;
}

bool open_window() {
    const char *x11 = getenv("DISPLAY"), *wayland = getenv("WAYLAND_DISPLAY");
    if ((x11 == nullptr || !*x11) && (wayland == nullptr || !*wayland) && getenv("SDL_VIDEODRIVER") == nullptr) {
        snprintf(start_why, sizeof(start_why), "no display server (neither DISPLAY nor WAYLAND_DISPLAY is set)");
        return false;
    }
    if (!load_sdl(sdl, start_why, sizeof(start_why))) return false;
    // SIGINT and SIGTERM stay the simulator's: SDL would turn them into a close of the window.
    sdl.SetHint("SDL_NO_SIGNAL_HANDLERS", "1");
    if (sdl.Init(SDL_INIT_VIDEO) != 0) {
        snprintf(start_why, sizeof(start_why), "no display to open it on (SDL: %s)", sdl.GetError());
        dlclose(sdl.library);
        return false;
    }
    if (draws_nowhere(sdl.GetCurrentVideoDriver())) {
        const char *driver = sdl.GetCurrentVideoDriver();
        snprintf(start_why, sizeof(start_why), "no display to open it on (SDL found only its %s driver)",
                 driver ? driver : "no");
        sdl.Quit();
        dlclose(sdl.library);
        return false;
    }
    int width = MARGIN, height = 0;
    char title[256] = "Quillon:";
    for (int i = 0; i < shown_count; i++) {
        Shown &s = shown[i];
        int z = zoom_for(s.panel);
        s.at = {width, MARGIN, s.panel->width * z, s.panel->height * z};
        width += s.at.w + MARGIN;
        if (s.at.h > height) height = s.at.h;
        size_t used = strlen(title);
        snprintf(title + used, sizeof(title) - used, " %s", s.panel->base.name);
    }
    height += 2 * MARGIN;
    window = sdl.CreateWindow(title, SDL_WINDOWPOS_AT_ORIGIN, SDL_WINDOWPOS_AT_ORIGIN, width, height, SDL_WINDOW_SHOWN);
    if (window != nullptr) renderer = sdl.CreateRenderer(window, -1, 0);
    for (int i = 0; renderer != nullptr && i < shown_count; i++) {
        Shown &s = shown[i];
        s.texture = sdl.CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, s.panel->width,
                                      s.panel->height);
        if (s.texture == nullptr) break;
        s.copy = static_cast<uint32_t *>(calloc(size_t(s.panel->width) * size_t(s.panel->height), sizeof(uint32_t)));
    }
    if (renderer == nullptr || shown[shown_count - 1].texture == nullptr) {
        snprintf(start_why, sizeof(start_why), "SDL could not open it (%s)", sdl.GetError());
        for (int i = 0; i < shown_count; i++) {
            if (shown[i].texture) sdl.DestroyTexture(shown[i].texture);
            free(shown[i].copy);
            shown[i].texture = shown[i].copy = nullptr;
        }
        if (renderer) sdl.DestroyRenderer(renderer);
        if (window) sdl.DestroyWindow(window);
        sdl.Quit();
        return false;
    }
    return true;
}

// Xlib ends the process when the connection to the display server breaks; for the window's
// thread that would end the board too. When SDL draws through Xlib, a broken connection ends
// only the window's thread (the handler must not return), and the board runs on.
int display_lost(void *) {
    if (pthread_equal(pthread_self(), thread)) {
        fprintf(stderr, "quillon: the window's display server went away; the board runs on\r\n");
        pthread_exit(nullptr);
    }
    return 0;
}

void keep_board_when_display_goes() {
    void *x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (x11 == nullptr) return;
    using Handler = int (*)(void *);
    auto set = reinterpret_cast<Handler (*)(Handler)>(dlsym(x11, "XSetIOErrorHandler"));
    if (set) set(display_lost);
    dlclose(x11);  // SDL keeps its own reference
}

void close_window() {
    for (int i = 0; i < shown_count; i++) {
        sdl.DestroyTexture(shown[i].texture);
        free(shown[i].copy);
    }
    sdl.DestroyRenderer(renderer);
    sdl.DestroyWindow(window);
    sdl.Quit();
    window = renderer = nullptr;
}

// Copies the panels that changed since the last look (under the lock) and draws them; true
// when the simulator is ending.
bool update(bool first) {
    bool changed = first, ending;
    {
        BenchLock lock;
        ending = stopping;
        for (int i = 0; i < shown_count; i++) {
            Shown &s = shown[i];
            size_t bytes = size_t(s.panel->width) * size_t(s.panel->height) * sizeof(uint32_t);
            if (first || memcmp(s.copy, s.panel->pixels, bytes) != 0) {
                memcpy(s.copy, s.panel->pixels, bytes);
                changed = true;
            }
        }
    }
    if (changed) {
        for (int i = 0; i < shown_count; i++) {
            sdl.UpdateTexture(shown[i].texture, nullptr, shown[i].copy, shown[i].panel->width * 4);
        }
        sdl.SetRenderDrawColor(renderer, 0x30, 0x30, 0x30, 0xFF);
        sdl.RenderClear(renderer);
        for (int i = 0; i < shown_count; i++) sdl.RenderCopy(renderer, shown[i].texture, nullptr, &shown[i].at);
        sdl.RenderPresent(renderer);
    }
    return ending;
}

void *window_thread(void *) {
    if (!open_window()) {
        started(-1);
        return nullptr;
    }
    keep_board_when_display_goes();
    started(1);
    bool open = true, first = true;
    for (;;) {
        if (open) {
            SdlEvent e;
            while (sdl.PollEvent(&e)) {
                if (e.type == SDL_QUIT_EVENT) open = false;
                else if (e.type == SDL_WINDOWEVENT) first = true;
            }
            if (!open) {
                close_window();
                fprintf(stderr, "quillon: the window is closed; the board runs on\r\n");
                continue;
            }
            if (update(first)) break;
            first = false;
        } else {
            BenchLock lock;
            if (stopping) return nullptr;
        }
        struct timespec t = {0, FRAME_NS};
        nanosleep(&t, nullptr);
    }
    close_window();
    return nullptr;
}

}  // namespace

bool window_start(void) {
    shown_count = 0;
    for (Panel *p; (p = panel_at(shown_count)) != nullptr && shown_count < int(sizeof(shown) / sizeof(shown[0]));) {
        shown[shown_count++].panel = p;
    }
    if (shown_count == 0) {
        fprintf(stderr, "quillon: --window: the wiring file has no display panel to show; no window\n");
        return false;
    }
    start_state = 0;
    if (pthread_create(&thread, nullptr, window_thread, nullptr) != 0) {
        fprintf(stderr, "quillon: --window: cannot start the window's thread; no window\n");
        return false;
    }
    pthread_mutex_lock(&start_mutex);
    while (start_state == 0) pthread_cond_wait(&start_cond, &start_mutex);
    int state = start_state;
    pthread_mutex_unlock(&start_mutex);
    if (state < 0) {
        pthread_join(thread, nullptr);
        fprintf(stderr, "quillon: --window: %s; the board runs without a window\n", start_why);
        return false;
    }
    running = true;
    return true;
}

void window_stop(void) {
    if (!running) return;
    {
        BenchLock lock;
        stopping = true;
    }
    pthread_join(thread, nullptr);
    running = false;
}

}  // namespace bench
