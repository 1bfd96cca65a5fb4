/*
 * Encodes a run of flat grey frames and muxes them into an AVI file through libavcodec and
 * libavformat. mcw_WriteClip sets up encoder, stream, frame and packet, then sends one frame at a
 * time and lets drain move the finished packets into the file. A failed step leaves the result
 * false, and once the output context exists every way out passes the same release calls.
 */
#include "tools/writers/movie_clip_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {
bool drain(AVCodecContext* enc, AVFormatContext* oc, AVStream* st, AVPacket* pkt) {
    for (;;) {
        int r = avcodec_receive_packet(enc, pkt);
        // EAGAIN asks for another frame and EOF ends a flush, so both count as success.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        // The muxer may choose its own time base when the header is written, so encoder ticks are
        // converted.
        av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
        pkt->stream_index = st->index;
        if (av_interleaved_write_frame(oc, pkt) < 0) return false;
    }
}
} // namespace

bool mcw_WriteClip(const std::string& path, int w, int h, int frames) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) return false;
    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, "avi", path.c_str()) < 0 || !oc) return false;
    bool ok = false;
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    AVStream* st = avformat_new_stream(oc, nullptr);
    AVFrame* fr = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    if (enc && st && fr && pkt) {
        enc->width = w;
        enc->height = h;
        enc->time_base = {1, 25};
        enc->framerate = {25, 1};
        enc->pix_fmt = AV_PIX_FMT_YUV420P;
        enc->gop_size = 5;
        if (oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        fr->format = enc->pix_fmt;
        fr->width = w;
        fr->height = h;
        if (avcodec_open2(enc, codec, nullptr) >= 0 && avcodec_parameters_from_context(st->codecpar, enc) >= 0 &&
            av_frame_get_buffer(fr, 0) >= 0 && avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0) {
            st->time_base = enc->time_base;
            ok = avformat_write_header(oc, nullptr) >= 0;
            for (int i = 0; ok && i < frames; i++) {
                // The encoder may still hold a reference to the previous picture's buffer, which
                // must not be overwritten.
                ok = av_frame_make_writable(fr) >= 0;
                // Frame 3 becomes 16 + 24 = 40.
                for (int y = 0; ok && y < h; y++)
                    for (int x = 0; x < w; x++) fr->data[0][y * fr->linesize[0] + x] = (uint8_t)(16 + i * 8);
                for (int y = 0; ok && y < h / 2; y++)
                    for (int x = 0; x < w / 2; x++) {
                        fr->data[1][y * fr->linesize[1] + x] = 128;
                        fr->data[2][y * fr->linesize[2] + x] = 128;
                    }
                fr->pts = i;
                ok = ok && avcodec_send_frame(enc, fr) >= 0 && drain(enc, oc, st, pkt);
            }
            // A null frame flushes the encoder; packets it held back must precede the trailer.
            ok = ok && avcodec_send_frame(enc, nullptr) >= 0 && drain(enc, oc, st, pkt);
            ok = ok && av_write_trailer(oc) >= 0;
            avio_closep(&oc->pb);
        }
    }
    // These calls accept null, so a partly failed allocation also ends here.
    av_packet_free(&pkt);
    av_frame_free(&fr);
    avcodec_free_context(&enc);
    avformat_free_context(oc);
    return ok;
}
