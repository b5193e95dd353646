/*
 * Routes every FFmpeg call of the program through one RuntimeLibrary that opens FFmpeg's libraries
 * at run time. A single function list, written once as an X-macro, yields both an enum of slot
 * indices and the names handed to that library, so each name stays paired with its index. The
 * extern "C" definitions carry FFmpeg's own names and signatures, so code that includes FFmpeg's
 * headers calls them unchanged. Each one fetches the loaded pointer for its slot and forwards its
 * arguments. The library object is created on the first call to ffmpegLibraries and shared by
 * every thread that calls in.
 */
#include "loudness/ffmpeglibrary.h"

#include "platform/runtimelibrary.h"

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

// The functions of FFmpeg this program calls, each looked up in the
// libraries in order.
#define MELVORA_FFMPEG_FUNCTIONS(X)       \
  X(av_channel_layout_channel_from_index) \
  X(av_channel_layout_compare)            \
  X(av_channel_layout_copy)               \
  X(av_channel_layout_default)            \
  X(av_channel_layout_index_from_channel) \
  X(av_channel_layout_uninit)             \
  X(av_find_best_stream)                  \
  X(av_frame_alloc)                       \
  X(av_frame_free)                        \
  X(av_frame_unref)                       \
  X(av_free)                              \
  X(av_freep)                             \
  X(av_malloc)                            \
  X(av_packet_alloc)                      \
  X(av_packet_free)                       \
  X(av_packet_unref)                      \
  X(av_read_frame)                        \
  X(av_strerror)                          \
  X(avcodec_alloc_context3)               \
  X(avcodec_free_context)                 \
  X(avcodec_open2)                        \
  X(avcodec_parameters_to_context)        \
  X(avcodec_receive_frame)                \
  X(avcodec_send_packet)                  \
  X(avformat_alloc_context)               \
  X(avformat_close_input)                 \
  X(avformat_find_stream_info)            \
  X(avformat_open_input)                  \
  X(avio_alloc_context)                   \
  X(avio_context_free)                    \
  X(swr_alloc_set_opts2)                  \
  X(swr_convert)                          \
  X(swr_free)                             \
  X(swr_get_out_samples)                  \
  X(swr_init)

namespace melvora {

// Not static: FFmpeg's own names below reach it.
enum FfmpegFunction {
// The k_ names count from 0 in list order, and the name list in ffmpegLibraries expands the same
// macro in the same order, so k_x is always the position of "x"; a function is added by adding one
// X line to the list.
#define MELVORA_FFMPEG_INDEX(name) k_##name,
  MELVORA_FFMPEG_FUNCTIONS(MELVORA_FFMPEG_INDEX)
#undef MELVORA_FFMPEG_INDEX
};

// The libraries by the names of Debian's packages, in the order they need
// each other.
RuntimeLibrary& ffmpegLibraries();
// The function-local static is built by whichever thread calls first, and C++ makes any other
// caller wait for that construction; every call returns the same object.
RuntimeLibrary& ffmpegLibraries() {
// Stringizes each listed name, giving the symbol names the RuntimeLibrary looks up.
#define MELVORA_FFMPEG_NAME(name) #name,
  // Never destroyed: a thread of its own may still call in as the
  // program ends.
  static RuntimeLibrary* libraries = new RuntimeLibrary(
      {MELVORA_AVUTIL_LIBRARY, MELVORA_SWRESAMPLE_LIBRARY, MELVORA_AVCODEC_LIBRARY, MELVORA_AVFORMAT_LIBRARY},
      {MELVORA_FFMPEG_FUNCTIONS(MELVORA_FFMPEG_NAME)});
#undef MELVORA_FFMPEG_NAME
  return *libraries;
}

// Both forward to the one shared RuntimeLibrary, so every caller sees the same load outcome and
// error text.
bool loadFfmpegLibraries() { return ffmpegLibraries().load(); }

QString ffmpegLibrariesError() { return ffmpegLibraries().error(); }

}  // namespace melvora

// decltype(&::name) is unevaluated: it only takes the signature from FFmpeg's header declaration
// of the function being defined below, without calling it. The pointer at slot k_name comes back
// as that function-pointer type, and it can be null, which the checks below test for.
#define MELVORA_FFMPEG(name) melvora::ffmpegLibraries().loadedFunction<decltype(&::name)>(melvora::k_##name)

// FFmpeg's own names, calling into it once loaded. Without it nothing is
// ever opened (avformat_alloc_context and avformat_open_input fail), so the
// rest is not reached with a function missing.
extern "C" {

enum AVChannel av_channel_layout_channel_from_index(const AVChannelLayout *channel_layout, unsigned int idx) {
  return MELVORA_FFMPEG(av_channel_layout_channel_from_index)(channel_layout, idx);
}
int av_channel_layout_compare(const AVChannelLayout *chl, const AVChannelLayout *chl1) {
  return MELVORA_FFMPEG(av_channel_layout_compare)(chl, chl1);
}
int av_channel_layout_copy(AVChannelLayout *dst, const AVChannelLayout *src) {
  return MELVORA_FFMPEG(av_channel_layout_copy)(dst, src);
}
void av_channel_layout_default(AVChannelLayout *ch_layout, int nb_channels) {
  MELVORA_FFMPEG(av_channel_layout_default)(ch_layout, nb_channels);
}
int av_channel_layout_index_from_channel(const AVChannelLayout *channel_layout, enum AVChannel channel) {
  return MELVORA_FFMPEG(av_channel_layout_index_from_channel)(channel_layout, channel);
}
void av_channel_layout_uninit(AVChannelLayout *channel_layout) {
  // Release, unref and uninit calls do nothing when their function was not found, so deleters and
  // destructors on cleanup paths never call through a null pointer. The same check guards every
  // free, freep, unref, close and uninit forward below.
  if (auto* f = MELVORA_FFMPEG(av_channel_layout_uninit)) f(channel_layout);
}
int av_find_best_stream(AVFormatContext *ic, enum AVMediaType type, int wanted_stream_nb, int related_stream, const AVCodec **decoder_ret, int flags) {
  return MELVORA_FFMPEG(av_find_best_stream)(ic, type, wanted_stream_nb, related_stream, decoder_ret, flags);
}
AVFrame *av_frame_alloc(void) {
  return MELVORA_FFMPEG(av_frame_alloc)();
}
void av_frame_free(AVFrame **frame) {
  if (auto* f = MELVORA_FFMPEG(av_frame_free)) f(frame);
}
void av_frame_unref(AVFrame *frame) {
  if (auto* f = MELVORA_FFMPEG(av_frame_unref)) f(frame);
}
void av_free(void *ptr) {
  if (auto* f = MELVORA_FFMPEG(av_free)) f(ptr);
}
void av_freep(void *ptr) {
  if (auto* f = MELVORA_FFMPEG(av_freep)) f(ptr);
}
void *av_malloc(size_t size) {
  return MELVORA_FFMPEG(av_malloc)(size);
}
AVPacket *av_packet_alloc(void) {
  return MELVORA_FFMPEG(av_packet_alloc)();
}
void av_packet_free(AVPacket **pkt) {
  if (auto* f = MELVORA_FFMPEG(av_packet_free)) f(pkt);
}
void av_packet_unref(AVPacket *pkt) {
  if (auto* f = MELVORA_FFMPEG(av_packet_unref)) f(pkt);
}
int av_read_frame(AVFormatContext *s, AVPacket *pkt) {
  return MELVORA_FFMPEG(av_read_frame)(s, pkt);
}
int av_strerror(int errnum, char *errbuf, size_t errbuf_size) {
  // Without the function, a buffer of nonzero size is left holding an empty string and -1 comes
  // back, so a caller that prints the buffer, such as the meter's avReason, gets empty text. A
  // buffer of size 0 is not touched.
  auto* f = MELVORA_FFMPEG(av_strerror);
  if (f) return f(errnum, errbuf, errbuf_size);
  if (errbuf_size > 0) errbuf[0] = '\0';
  return -1;
}
AVCodecContext *avcodec_alloc_context3(const AVCodec *codec) {
  return MELVORA_FFMPEG(avcodec_alloc_context3)(codec);
}
void avcodec_free_context(AVCodecContext **avctx) {
  if (auto* f = MELVORA_FFMPEG(avcodec_free_context)) f(avctx);
}
int avcodec_open2(AVCodecContext *avctx, const AVCodec *codec, AVDictionary **options) {
  return MELVORA_FFMPEG(avcodec_open2)(avctx, codec, options);
}
int avcodec_parameters_to_context(AVCodecContext *codec, const AVCodecParameters *par) {
  return MELVORA_FFMPEG(avcodec_parameters_to_context)(codec, par);
}
int avcodec_receive_frame(AVCodecContext *avctx, AVFrame *frame) {
  return MELVORA_FFMPEG(avcodec_receive_frame)(avctx, frame);
}
int avcodec_send_packet(AVCodecContext *avctx, const AVPacket *avpkt) {
  return MELVORA_FFMPEG(avcodec_send_packet)(avctx, avpkt);
}
AVFormatContext *avformat_alloc_context(void) {
  // Null when not loaded, which callers take as the same allocation failure FFmpeg itself reports
  // with null.
  auto* f = MELVORA_FFMPEG(avformat_alloc_context);
  return f ? f() : nullptr;
}
void avformat_close_input(AVFormatContext **s) {
  if (auto* f = MELVORA_FFMPEG(avformat_close_input)) f(s);
}
int avformat_find_stream_info(AVFormatContext *ic, AVDictionary **options) {
  return MELVORA_FFMPEG(avformat_find_stream_info)(ic, options);
}
int avformat_open_input(AVFormatContext **ps, const char *url, const AVInputFormat *fmt, AVDictionary **options) {
  auto* f = MELVORA_FFMPEG(avformat_open_input);
  // Without the function, a negative AVERROR code comes back, so the caller sees this open as
  // failed just as it would any other failed open.
  return f ? f(ps, url, fmt, options) : AVERROR(ENOSYS);
}
AVIOContext *avio_alloc_context(unsigned char *buffer, int buffer_size, int write_flag, void *opaque, int (*read_packet)(void *opaque, uint8_t *buf, int buf_size), int (*write_packet)(void *opaque, uint8_t *buf, int buf_size), int64_t (*seek)(void *opaque, int64_t offset, int whence)) {
  return MELVORA_FFMPEG(avio_alloc_context)(buffer, buffer_size, write_flag, opaque, read_packet, write_packet, seek);
}
void avio_context_free(AVIOContext **s) {
  if (auto* f = MELVORA_FFMPEG(avio_context_free)) f(s);
}
int swr_alloc_set_opts2(struct SwrContext **ps, AVChannelLayout *out_ch_layout, enum AVSampleFormat out_sample_fmt, int out_sample_rate, AVChannelLayout *in_ch_layout, enum AVSampleFormat in_sample_fmt, int in_sample_rate, int log_offset, void *log_ctx) {
  return MELVORA_FFMPEG(swr_alloc_set_opts2)(ps, out_ch_layout, out_sample_fmt, out_sample_rate, in_ch_layout, in_sample_fmt, in_sample_rate, log_offset, log_ctx);
}
int swr_convert(struct SwrContext *s, uint8_t **out, int out_count, const uint8_t **in, int in_count) {
  return MELVORA_FFMPEG(swr_convert)(s, out, out_count, in, in_count);
}
void swr_free(struct SwrContext **s) {
  if (auto* f = MELVORA_FFMPEG(swr_free)) f(s);
}
// The meter calls this with a frame's sample count to size its output buffer, and with 0 to size
// the tail still held in the converter.
int swr_get_out_samples(struct SwrContext *s, int in_samples) {
  return MELVORA_FFMPEG(swr_get_out_samples)(s, in_samples);
}
int swr_init(struct SwrContext *s) {
  return MELVORA_FFMPEG(swr_init)(s);
}

}  // extern "C"
