// Movie playback over FFmpeg into SDL windows.
#include "platform/movie.h"
#include "platform/window.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}
#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <vector>

// Decodes the video stream of a file and shows its frames in an SDL window as their times come.
// pl_MovieOpen builds the decoder, pl_MovieSetTarget names the window and rectangle, and
// pl_MovieRun starts the clock and enters the movie in the shared list g_running. No thread is
// started here: playback moves only when pl_MovieStep or pl_MovieStepAll is called, and the result
// says how many milliseconds may pass before the next call. A step takes a frame from decodeNext,
// holds it until due and gives it to draw; the end of the stream goes through finish, which queues
// an event.
struct PlMovie {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    SwsContext* sws = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* pkt = nullptr;
    int stream = -1;
    double timeBase = 0.0;
    PlWindow* window = nullptr;
    int32_t rx = 0, ry = 0, rw = 0, rh = 0;
    PlWindow* notifyWindow = nullptr;
    uint32_t notifyCode = 0;
    int32_t notifyParam = 0;
    bool running = false, ended = false, draining = false;
    std::chrono::steady_clock::time_point start;
    double startPts = -1.0;
    bool pending = false; // a decoded frame waits for its time
    double pendingTime = 0.0;
    uint32_t shown = 0;
    std::deque<int32_t> events;
    std::vector<uint8_t> pixels; // BGRA of the rectangle
    int swsW = 0, swsH = 0;
};

namespace {
// Holds bare pointers and owns nothing, so a movie must leave the list before it is deleted.
std::vector<PlMovie*> g_running;

void addRunning(PlMovie* m) {
    if (std::find(g_running.begin(), g_running.end(), m) == g_running.end()) g_running.push_back(m);
}
void dropRunning(PlMovie* m) { g_running.erase(std::remove(g_running.begin(), g_running.end(), m), g_running.end()); }

// Next decoded frame into m->frame; false at the end of the stream.
bool decodeNext(PlMovie* m) {
    // Asks the decoder for output first and feeds it a packet only on EAGAIN, because one packet
    // may yield no frame or several.
    for (;;) {
        int r = avcodec_receive_frame(m->dec, m->frame);
        if (r == 0) return true;
        if (r == AVERROR_EOF) return false;
        if (r != AVERROR(EAGAIN)) return false;
        // With the input used up, no further packet could satisfy the decoder, so this ends the
        // loop.
        if (m->draining) return false;
        r = av_read_frame(m->fmt, m->pkt);
        if (r < 0) {
            m->draining = true;
            // A null packet marks the end of input; the decoder then hands out the frames it still
            // holds before reporting EOF.
            avcodec_send_packet(m->dec, nullptr);
            continue;
        }
        if (m->pkt->stream_index == m->stream) avcodec_send_packet(m->dec, m->pkt);
        // Packets of other streams, such as sound, are dropped here too; av_read_frame hands over
        // a reference that must be released each time.
        av_packet_unref(m->pkt);
    }
}

void draw(PlMovie* m) {
    // Counted before the checks, so a frame that falls due without a usable window or rectangle
    // still counts.
    m->shown++;
    SDL_Window* sw = pl_WindowSdl(m->window);
    if (!sw || m->rw <= 0 || m->rh <= 0) return;
    // Fetched for each frame, since SDL invalidates the window surface when the window is resized.
    SDL_Surface* surf = SDL_GetWindowSurface(sw);
    if (!surf) return;
    // The scaler and pixel buffer are kept between frames and rebuilt only when the target size
    // changes; moving the rectangle needs no rebuild.
    if (!m->sws || m->swsW != m->rw || m->swsH != m->rh) {
        sws_freeContext(m->sws);
        m->sws = sws_getContext(m->dec->width, m->dec->height, m->dec->pix_fmt, m->rw, m->rh, AV_PIX_FMT_BGRA,
                                SWS_BILINEAR, nullptr, nullptr, nullptr);
        m->swsW = m->rw;
        m->swsH = m->rh;
        m->pixels.assign((size_t)m->rw * m->rh * 4, 0);
    }
    if (!m->sws) return;
    uint8_t* dst[4] = {m->pixels.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {m->rw * 4, 0, 0, 0};
    sws_scale(m->sws, m->frame->data, m->frame->linesize, 0, m->dec->height, dst, dstStride);
    // Wraps m->pixels without copying it, so the buffer must outlive src. ARGB8888 names a packed
    // 32-bit value, which lies in memory as B, G, R, A on a little-endian machine.
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(m->pixels.data(), m->rw, m->rh, 32, m->rw * 4,
                                                          SDL_PIXELFORMAT_ARGB8888);
    if (!src) return;
    SDL_Rect r = {m->rx, m->ry, m->rw, m->rh};
    SDL_BlitSurface(src, nullptr, surf, &r);
    SDL_FreeSurface(src);
    SDL_UpdateWindowSurface(sw);
}

void finish(PlMovie* m) {
    m->running = false;
    m->ended = true;
    dropRunning(m);
    m->events.push_back(PL_MOVIE_COMPLETE);
    if (m->notifyWindow && pl_IsWindow(m->notifyWindow))
        pl_PostMessage(m->notifyWindow, PL_MSG_USER, m->notifyCode, m->notifyParam, 0);
}
} // namespace

PlMovie* pl_MovieOpen(const char* path) {
    if (!path) return nullptr;
    av_log_set_level(AV_LOG_ERROR);
    PlMovie* m = new PlMovie;
    if (avformat_open_input(&m->fmt, path, nullptr, nullptr) < 0) {
        // avformat_open_input frees the context itself on failure, so only the struct is left;
        // later failures go through pl_MovieClose, which copes with members still null.
        delete m;
        return nullptr;
    }
    const AVCodec* codec = nullptr;
    if (avformat_find_stream_info(m->fmt, nullptr) < 0 ||
        (m->stream = av_find_best_stream(m->fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0)) < 0 || !codec) {
        pl_MovieClose(m);
        return nullptr;
    }
    AVStream* st = m->fmt->streams[m->stream];
    m->timeBase = av_q2d(st->time_base);
    m->dec = avcodec_alloc_context3(codec);
    if (!m->dec || avcodec_parameters_to_context(m->dec, st->codecpar) < 0 || avcodec_open2(m->dec, codec, nullptr) < 0 ||
        m->dec->width <= 0 || m->dec->height <= 0) {
        pl_MovieClose(m);
        return nullptr;
    }
    m->frame = av_frame_alloc();
    m->pkt = av_packet_alloc();
    if (!m->frame || !m->pkt) {
        pl_MovieClose(m);
        return nullptr;
    }
    return m;
}

void pl_MovieClose(PlMovie* m) {
    if (!m) return;
    dropRunning(m);
    sws_freeContext(m->sws);
    av_frame_free(&m->frame);
    av_packet_free(&m->pkt);
    avcodec_free_context(&m->dec);
    if (m->fmt) avformat_close_input(&m->fmt);
    delete m;
}

void pl_MovieVideoSize(const PlMovie* m, int32_t* w, int32_t* h) {
    if (w) *w = m && m->dec ? m->dec->width : 0;
    if (h) *h = m && m->dec ? m->dec->height : 0;
}

void pl_MovieSetTarget(PlMovie* m, PlWindow* w, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!m) return;
    m->window = w;
    m->rx = x;
    m->ry = y;
    m->rw = width;
    m->rh = height;
}

void pl_MovieNotify(PlMovie* m, PlWindow* w, uint32_t code, int32_t param) {
    if (!m) return;
    m->notifyWindow = w;
    m->notifyCode = code;
    m->notifyParam = param;
}

bool pl_MovieRun(PlMovie* m) {
    // The ended flag is not cleared again, so a movie that has played through must be reopened to
    // play once more.
    if (!m || m->ended) return false;
    if (m->running) return true;
    m->running = true;
    m->start = std::chrono::steady_clock::now();
    m->startPts = -1.0;
    addRunning(m);
    return true;
}

void pl_MovieStop(PlMovie* m) {
    if (!m) return;
    m->running = false;
    dropRunning(m);
}

bool pl_MovieRunning(const PlMovie* m) { return m && m->running; }

uint32_t pl_MovieStep(PlMovie* m) {
    if (!m || !m->running) return 0;
    double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - m->start).count();
    for (;;) {
        if (!m->pending) {
            if (!decodeNext(m)) {
                finish(m);
                return 0;
            }
            int64_t ts = m->frame->best_effort_timestamp;
            double t = ts == AV_NOPTS_VALUE ? (m->startPts < 0 ? 0.0 : m->pendingTime + 0.04) : ts * m->timeBase;
            // The first timestamp becomes time zero: frames stamped 5.0 s and 5.5 s fall due 0.0 s
            // and 0.5 s after the start.
            if (m->startPts < 0) m->startPts = t;
            m->pendingTime = t - m->startPts;
            m->pending = true;
        }
        // The added millisecond makes up for truncation, so the caller does not wake just too
        // early: 20.5 ms ahead returns 21, 500 ms ahead is capped at 100. It also keeps the result
        // above 0, which means not running.
        if (m->pendingTime > now) return (uint32_t)std::min(100.0, (m->pendingTime - now) * 1000.0 + 1.0);
        draw(m);
        // Loops on with the same now, so after a delay each overdue frame is drawn in turn until
        // one lies ahead.
        m->pending = false;
    }
}

uint32_t pl_MovieStepAll() {
    uint32_t wait = 100;
    // Works on a copy, because a movie that ends during its step removes itself from g_running.
    std::vector<PlMovie*> list = g_running;
    for (PlMovie* m : list) {
        uint32_t w = pl_MovieStep(m);
        if (w && w < wait) wait = w;
    }
    return wait;
}

bool pl_MovieGetEvent(PlMovie* m, int32_t* code) {
    if (!m || m->events.empty()) return false;
    if (code) *code = m->events.front();
    m->events.pop_front();
    return true;
}

uint32_t pl_MovieFramesShown(const PlMovie* m) { return m ? m->shown : 0; }
