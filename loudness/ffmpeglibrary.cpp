#include "loudness/ffmpeglibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace melvora {

namespace {

// The functions of FFmpeg this program calls, each with the library that
// holds it.
#define MELVORA_FFMPEG_FUNCTIONS(X) \
  X(av_channel_layout_channel_from_index, avutil) \
  X(av_channel_layout_compare, avutil) \
  X(av_channel_layout_copy, avutil) \
  X(av_channel_layout_default, avutil) \
  X(av_channel_layout_index_from_channel, avutil) \
  X(av_channel_layout_uninit, avutil) \
  X(av_find_best_stream, avformat) \
  X(av_frame_alloc, avutil) \
  X(av_frame_free, avutil) \
  X(av_frame_unref, avutil) \
  X(av_free, avutil) \
  X(av_freep, avutil) \
  X(av_malloc, avutil) \
  X(av_packet_alloc, avcodec) \
  X(av_packet_free, avcodec) \
  X(av_packet_unref, avcodec) \
  X(av_read_frame, avformat) \
  X(av_strerror, avutil) \
  X(avcodec_alloc_context3, avcodec) \
  X(avcodec_free_context, avcodec) \
  X(avcodec_open2, avcodec) \
  X(avcodec_parameters_to_context, avcodec) \
  X(avcodec_receive_frame, avcodec) \
  X(avcodec_send_packet, avcodec) \
  X(avformat_alloc_context, avformat) \
  X(avformat_close_input, avformat) \
  X(avformat_find_stream_info, avformat) \
  X(avformat_open_input, avformat) \
  X(avio_alloc_context, avformat) \
  X(avio_context_free, avformat) \
  X(swr_alloc_set_opts2, swresample) \
  X(swr_convert, swresample) \
  X(swr_free, swresample) \
  X(swr_get_out_samples, swresample) \
  X(swr_init, swresample)

// The libraries, each opened once by the names of Debian's packages (in
// the order they need each other).
enum Library { avutil, swresample, avcodec, avformat, kLibraries };
constexpr const char* kLibraryFiles[kLibraries] = {MELVORA_AVUTIL_LIBRARY, MELVORA_SWRESAMPLE_LIBRARY,
                                                   MELVORA_AVCODEC_LIBRARY, MELVORA_AVFORMAT_LIBRARY};

struct Table {
#define MELVORA_FFMPEG_SLOT(name, library) decltype(&::name) name = nullptr;
  MELVORA_FFMPEG_FUNCTIONS(MELVORA_FFMPEG_SLOT)
#undef MELVORA_FFMPEG_SLOT
  std::once_flag once;
  std::atomic<bool> loaded{false};
  QString error;
};

Table& table() {
  static Table t;
  return t;
}

void load(Table& t) {
  void* handles[kLibraries] = {};
  for (int i = 0; i < kLibraries; ++i) {
    // Kept for the program's life, as a linked library would be.
    handles[i] = ::dlopen(kLibraryFiles[i], RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handles[i]) {
      t.error = QString::fromLocal8Bit(::dlerror());
      return;
    }
  }
#define MELVORA_FFMPEG_FIND(name, library)                                        \
  t.name = reinterpret_cast<decltype(&::name)>(::dlsym(handles[library], #name)); \
  if (!t.name) {                                                                  \
    t.error = QStringLiteral("FFmpeg has no " #name);                            \
    return;                                                                       \
  }
  MELVORA_FFMPEG_FUNCTIONS(MELVORA_FFMPEG_FIND)
#undef MELVORA_FFMPEG_FIND
  t.loaded.store(true, std::memory_order_release);
}

}  // namespace

// Not static: the C entry points below reach it by name.
Table& loadedFfmpeg();
Table& loadedFfmpeg() {
  Table& t = table();
  if (!t.loaded.load(std::memory_order_acquire)) std::call_once(t.once, [&t] { load(t); });
  return t;
}

bool loadFfmpegLibraries() { return loadedFfmpeg().loaded.load(std::memory_order_acquire); }

QString ffmpegLibrariesError() {
  loadFfmpegLibraries();
  return table().error;
}

}  // namespace melvora

// FFmpeg's own names, calling into it once loaded. Without it nothing is
// ever opened (avformat_alloc_context and avformat_open_input fail), so the
// rest is not reached with a function missing.
extern "C" {

enum AVChannel av_channel_layout_channel_from_index(const AVChannelLayout *channel_layout, unsigned int idx) {
  return melvora::loadedFfmpeg().av_channel_layout_channel_from_index(channel_layout, idx);
}
int av_channel_layout_compare(const AVChannelLayout *chl, const AVChannelLayout *chl1) {
  return melvora::loadedFfmpeg().av_channel_layout_compare(chl, chl1);
}
int av_channel_layout_copy(AVChannelLayout *dst, const AVChannelLayout *src) {
  return melvora::loadedFfmpeg().av_channel_layout_copy(dst, src);
}
void av_channel_layout_default(AVChannelLayout *ch_layout, int nb_channels) {
  melvora::loadedFfmpeg().av_channel_layout_default(ch_layout, nb_channels);
}
int av_channel_layout_index_from_channel(const AVChannelLayout *channel_layout, enum AVChannel channel) {
  return melvora::loadedFfmpeg().av_channel_layout_index_from_channel(channel_layout, channel);
}
void av_channel_layout_uninit(AVChannelLayout *channel_layout) {
  if (auto* f = melvora::loadedFfmpeg().av_channel_layout_uninit) f(channel_layout);
}
int av_find_best_stream(AVFormatContext *ic, enum AVMediaType type, int wanted_stream_nb, int related_stream, const AVCodec **decoder_ret, int flags) {
  return melvora::loadedFfmpeg().av_find_best_stream(ic, type, wanted_stream_nb, related_stream, decoder_ret, flags);
}
AVFrame *av_frame_alloc(void) {
  return melvora::loadedFfmpeg().av_frame_alloc();
}
void av_frame_free(AVFrame **frame) {
  if (auto* f = melvora::loadedFfmpeg().av_frame_free) f(frame);
}
void av_frame_unref(AVFrame *frame) {
  if (auto* f = melvora::loadedFfmpeg().av_frame_unref) f(frame);
}
void av_free(void *ptr) {
  if (auto* f = melvora::loadedFfmpeg().av_free) f(ptr);
}
void av_freep(void *ptr) {
  if (auto* f = melvora::loadedFfmpeg().av_freep) f(ptr);
}
void *av_malloc(size_t size) {
  return melvora::loadedFfmpeg().av_malloc(size);
}
AVPacket *av_packet_alloc(void) {
  return melvora::loadedFfmpeg().av_packet_alloc();
}
void av_packet_free(AVPacket **pkt) {
  if (auto* f = melvora::loadedFfmpeg().av_packet_free) f(pkt);
}
void av_packet_unref(AVPacket *pkt) {
  if (auto* f = melvora::loadedFfmpeg().av_packet_unref) f(pkt);
}
int av_read_frame(AVFormatContext *s, AVPacket *pkt) {
  return melvora::loadedFfmpeg().av_read_frame(s, pkt);
}
int av_strerror(int errnum, char *errbuf, size_t errbuf_size) {
  auto* f = melvora::loadedFfmpeg().av_strerror;
  if (f) return f(errnum, errbuf, errbuf_size);
  if (errbuf_size > 0) errbuf[0] = '\0';
  return -1;
}
AVCodecContext *avcodec_alloc_context3(const AVCodec *codec) {
  return melvora::loadedFfmpeg().avcodec_alloc_context3(codec);
}
void avcodec_free_context(AVCodecContext **avctx) {
  if (auto* f = melvora::loadedFfmpeg().avcodec_free_context) f(avctx);
}
int avcodec_open2(AVCodecContext *avctx, const AVCodec *codec, AVDictionary **options) {
  return melvora::loadedFfmpeg().avcodec_open2(avctx, codec, options);
}
int avcodec_parameters_to_context(AVCodecContext *codec, const AVCodecParameters *par) {
  return melvora::loadedFfmpeg().avcodec_parameters_to_context(codec, par);
}
int avcodec_receive_frame(AVCodecContext *avctx, AVFrame *frame) {
  return melvora::loadedFfmpeg().avcodec_receive_frame(avctx, frame);
}
int avcodec_send_packet(AVCodecContext *avctx, const AVPacket *avpkt) {
  return melvora::loadedFfmpeg().avcodec_send_packet(avctx, avpkt);
}
AVFormatContext *avformat_alloc_context(void) {
  auto* f = melvora::loadedFfmpeg().avformat_alloc_context;
  return f ? f() : nullptr;
}
void avformat_close_input(AVFormatContext **s) {
  if (auto* f = melvora::loadedFfmpeg().avformat_close_input) f(s);
}
int avformat_find_stream_info(AVFormatContext *ic, AVDictionary **options) {
  return melvora::loadedFfmpeg().avformat_find_stream_info(ic, options);
}
int avformat_open_input(AVFormatContext **ps, const char *url, const AVInputFormat *fmt, AVDictionary **options) {
  auto* f = melvora::loadedFfmpeg().avformat_open_input;
  return f ? f(ps, url, fmt, options) : AVERROR(ENOSYS);
}
AVIOContext *avio_alloc_context(unsigned char *buffer, int buffer_size, int write_flag, void *opaque, int (*read_packet)(void *opaque, uint8_t *buf, int buf_size), int (*write_packet)(void *opaque, uint8_t *buf, int buf_size), int64_t (*seek)(void *opaque, int64_t offset, int whence)) {
  return melvora::loadedFfmpeg().avio_alloc_context(buffer, buffer_size, write_flag, opaque, read_packet, write_packet, seek);
}
void avio_context_free(AVIOContext **s) {
  if (auto* f = melvora::loadedFfmpeg().avio_context_free) f(s);
}
int swr_alloc_set_opts2(struct SwrContext **ps, AVChannelLayout *out_ch_layout, enum AVSampleFormat out_sample_fmt, int out_sample_rate, AVChannelLayout *in_ch_layout, enum AVSampleFormat in_sample_fmt, int in_sample_rate, int log_offset, void *log_ctx) {
  return melvora::loadedFfmpeg().swr_alloc_set_opts2(ps, out_ch_layout, out_sample_fmt, out_sample_rate, in_ch_layout, in_sample_fmt, in_sample_rate, log_offset, log_ctx);
}
int swr_convert(struct SwrContext *s, uint8_t **out, int out_count, const uint8_t **in, int in_count) {
  return melvora::loadedFfmpeg().swr_convert(s, out, out_count, in, in_count);
}
void swr_free(struct SwrContext **s) {
  if (auto* f = melvora::loadedFfmpeg().swr_free) f(s);
}
int swr_get_out_samples(struct SwrContext *s, int in_samples) {
  return melvora::loadedFfmpeg().swr_get_out_samples(s, in_samples);
}
int swr_init(struct SwrContext *s) {
  return melvora::loadedFfmpeg().swr_init(s);
}

}  // extern "C"
