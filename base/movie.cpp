// The movie player.
#include "base/movie.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/movie.h"
#include "platform/paths.h"
#include "platform/window.h"

namespace {
// A node of the list of open movies. It owns its graph, but the window only when MV_OWN_WINDOW is
// set.
struct MvMovie {
    MvMovie* prev;
    MvMovie* next;
    int32_t id;
    std::string path;
    PlWindow* window;
    uint32_t flags;
    PlMovie* graph;
    bool cursorHidden;
};

MvMovie* g_first = nullptr;
MvMovie* g_last = nullptr;
int32_t g_nextId = 666;
constexpr uint32_t kScanSpace = 57, kScanEscape = 1;

MvMovie* find(int32_t id) {
    for (MvMovie* m = g_first; m; m = m->next)
        if (m->id == id) return m;
    return nullptr;
}

// Windows supplied by the caller never match, so mv_HandleMessage leaves their messages to the
// caller.
MvMovie* findByWindow(const PlWindow* w) {
    for (MvMovie* m = g_first; m; m = m->next)
        if (m->window == w && (m->flags & MV_OWN_WINDOW)) return m;
    return nullptr;
}

// Unlinks and frees the movie but leaves its window standing; closeAndDestroy also handles the
// window.
void release(MvMovie* m) {
    if (m->prev) m->prev->next = m->next;
    else if (g_first == m) g_first = m->next;
    if (m->next) m->next->prev = m->prev;
    else if (g_last == m) g_last = m->prev;
    if (m->graph) pl_MovieClose(m->graph);
    // Undone only by the movie that hid the cursor, so the hide and show calls stay paired.
    if (m->cursorHidden) pl_ShowCursor(true);
    delete m;
}

// Closes the movie and destroys the window it made.
void closeAndDestroy(MvMovie* m) {
    // Fetched first because release deletes the movie.
    PlWindow* w = (m->flags & MV_OWN_WINDOW) ? m->window : nullptr;
    release(m);
    if (w && pl_IsWindow(w)) pl_DestroyWindow(w);
}
} // namespace

int mv_Init() {
    // Restarts the numbering without touching open movies. Until then no identifier is given
    // twice.
    g_nextId = 666;
    return 1;
}

void mv_Exit() {
    while (g_first) closeAndDestroy(g_first);
}

int32_t mv_OpenCount() {
    int32_t n = 0;
    for (MvMovie* m = g_first; m; m = m->next) n++;
    return n;
}

PlWindow* mv_MovieWindow(int32_t id) {
    MvMovie* m = find(id);
    return m ? m->window : nullptr;
}

int32_t mv_OpenMovie(const char* path, PlWindow* window, void*, int32_t x, int32_t y, int32_t width, int32_t height,
                     uint32_t flags) {
    if (!path) return 0;
    std::string real = path_Resolve(path);
    // Opened only to see whether the file can be read, before a window appears for nothing.
    FILE* f = std::fopen(real.c_str(), "rb");
    if (!f) return 0;
    std::fclose(f);
    // Cleared from the caller's flags, otherwise closing the movie would destroy a window the
    // player did not make.
    flags &= ~MV_OWN_WINDOW;
    bool own = false;
    if (!window) {
        int32_t dw = 640, dh = 480;
        if (flags & MV_FULLSCREEN) pl_GetDesktopSize(&dw, &dh);
        window = pl_CreateWindow("", (flags & MV_FULLSCREEN) ? 0 : -1, (flags & MV_FULLSCREEN) ? 0 : -1, dw, dh,
                                 PL_WINDOW_TOPMOST | ((flags & MV_FULLSCREEN) ? PL_WINDOW_POPUP | PL_WINDOW_FULLSCREEN : 0));
        if (!window) return 0;
        pl_ShowWindow(window, true);
        flags |= MV_OWN_WINDOW;
        own = true;
    }
    if (!pl_IsWindow(window)) return 0;
    MvMovie* m = new MvMovie{};
    m->path = path;
    m->window = window;
    m->flags = flags;
    m->graph = pl_MovieOpen(real.c_str());
    // The movie is not yet linked and the cursor not yet hidden, so deleting it and destroying a
    // window made here undoes everything.
    if (!m->graph) {
        delete m;
        if (own) pl_DestroyWindow(window);
        return 0;
    }
    if (own && (flags & MV_FULLSCREEN)) {
        pl_ShowCursor(false);
        m->cursorHidden = true;
    }
    int32_t cw = 0, ch = 0, vw = 0, vh = 0;
    pl_GetClientSize(window, &cw, &ch);
    pl_MovieVideoSize(m->graph, &vw, &vh);
    int32_t rx, ry, rw, rh;
    if (flags & MV_FIT) {
        rx = 0; ry = 0; rw = cw; rh = ch;
        if (flags & MV_KEEP_ASPECT) {
            // In a client area of 800 x 600, a 1920 x 1080 video becomes 450 high and starts at y
            // = 75. The product is taken in 64 bits, and a video width of 0 falls back to the full
            // height.
            rh = vw ? (int32_t)((int64_t)cw * vh / vw) : ch;
            ry = (ch - rh) / 2;
        }
    } else if (width > 0 && height > 0) {
        // MV_CENTER replaces the caller's x and y but keeps the size.
        rx = x; ry = y; rw = width; rh = height;
        if (flags & MV_KEEP_ASPECT) rh = vw ? (int32_t)((int64_t)width * vh / vw) : height;
        if (flags & MV_CENTER) {
            rx = (cw - rw) / 2;
            ry = (ch - rh) / 2;
        }
    } else {
        // Without a usable rectangle the video keeps its own size and is centred, whether or not
        // MV_CENTER is set.
        rw = vw; rh = vh;
        rx = (cw - rw) / 2;
        ry = (ch - rh) / 2;
    }
    pl_MovieSetTarget(m->graph, window, rx, ry, rw, rh);
    // Numbered only once nothing can fail any more, but before pl_MovieNotify, which passes the
    // identifier on.
    m->id = g_nextId++;
    if (flags & MV_NOTIFY) pl_MovieNotify(m->graph, window, MV_EVENT_MESSAGE, m->id);
    m->prev = g_last;
    if (g_last) g_last->next = m;
    else g_first = m;
    g_last = m;
    return m->id;
}

bool mv_HandleMessage(const PlMessage* msg) {
    if (!msg) return false;
    MvMovie* m = findByWindow(msg->window);
    if (!m) return false;
    switch (msg->type) {
    // The window is already going, so only the movie is released.
    case PL_MSG_DESTROY: release(m); break;
    case PL_MSG_CLOSE: closeAndDestroy(m); break;
    case PL_MSG_KEYDOWN:
        if ((uint32_t)msg->a == kScanSpace || (uint32_t)msg->a == kScanEscape) {
            pl_MovieStop(m->graph);
            closeAndDestroy(m);
        }
        break;
    case PL_MSG_USER:
        if (msg->code == MV_EVENT_MESSAGE) {
            int32_t code = 0;
            bool complete = false;
            // The movie is closed after the loop, not in it, because closing frees the graph being
            // read.
            while (pl_MovieGetEvent(m->graph, &code)) {
                if (code == PL_MOVIE_COMPLETE) { complete = true; break; }
                if (code == PL_MOVIE_PAUSED) break;
            }
            if (complete) closeAndDestroy(m);
        }
        break;
    default: break;
    }
    // True also for messages that caused no action: it says whose window it was. The movie may be
    // gone by now.
    return true;
}

int mv_PlayMovie(int32_t id) {
    MvMovie* m = find(id);
    if (!m) return 0;
    bool ran = pl_MovieRun(m->graph);
    pl_ShowWindow(m->window, true);
    pl_RaiseWindow(m->window);
    // In the caller's window playback has merely been started; the caller runs the message loop.
    if (!(m->flags & MV_OWN_WINDOW)) return ran ? 1 : 0;
    // Copied because mv_HandleMessage may delete the movie while the loop still needs its window.
    PlWindow* w = m->window;
    // The window's message loop until the window is gone.
    for (;;) {
        PlMessage msg;
        // Movies advance only when no message waits. The step covers all open movies, and the
        // sleep is at least 1 so the loop does not spin.
        if (!pl_PeekMessage(&msg)) {
            if (!pl_IsWindow(w)) return 1;
            uint32_t wait = pl_MovieStepAll();
            pl_Sleep(wait ? wait : 1);
            continue;
        }
        if (msg.type == PL_MSG_QUIT) return 1;
        bool destroyed = msg.type == PL_MSG_DESTROY && msg.window == w;
        mv_HandleMessage(&msg);
        if (destroyed) return 1;
    }
}

int mv_CloseMovie(int32_t id) {
    MvMovie* m = find(id);
    if (!m) return 0;
    closeAndDestroy(m);
    return 1;
}
