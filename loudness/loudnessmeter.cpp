#include "loudness/loudnessmeter.h"

#include "common/pathcodec.h"
#include "loudness/soundinput.h"
#include "songfile/songsource.h"
#include "platform/filestamp.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace melvora {

namespace {

// Rates nothing plays well below this are refused; above the highest
// measured as they are, sound is brought down to kHighRateTarget, up to the
// highest a file could sensibly hold.
constexpr int kMinRate = 8000;
constexpr int kMaxNativeRate = 192000;
constexpr int kHighRateTarget = 48000;
constexpr int kMaxRate = 768000;
// R128 places up to 7.1; more channels are mixed down to stereo.
constexpr int kMaxNativeChannels = 8;

struct FormatClose {
  void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct CodecFree {
  void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct SwrFree {
  void operator()(SwrContext* swr) const { swr_free(&swr); }
};
struct Ebur128Free {
  void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};

QString avReason(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return QString::fromUtf8(text);
}

// The R128 place of one channel of a layout: side surrounds (and the back
// pair of a layout without sides, as in 5.1) weigh 1.41, the LFE nothing,
// every other channel 1.
int r128Place(const AVChannelLayout& layout, int index) {
  const bool hasSides = av_channel_layout_index_from_channel(&layout, AV_CHAN_SIDE_LEFT) >= 0;
  switch (av_channel_layout_channel_from_index(&layout, static_cast<unsigned>(index))) {
    case AV_CHAN_FRONT_LEFT: return EBUR128_LEFT;
    case AV_CHAN_FRONT_RIGHT: return EBUR128_RIGHT;
    case AV_CHAN_LOW_FREQUENCY:
    case AV_CHAN_LOW_FREQUENCY_2: return EBUR128_UNUSED;
    case AV_CHAN_SIDE_LEFT: return EBUR128_Mp110;
    case AV_CHAN_SIDE_RIGHT: return EBUR128_Mm110;
    case AV_CHAN_BACK_LEFT: return hasSides ? EBUR128_Mp135 : EBUR128_Mp110;
    case AV_CHAN_BACK_RIGHT: return hasSides ? EBUR128_Mm135 : EBUR128_Mm110;
    default: return EBUR128_CENTER;
  }
}

double toDb(double linear) {
  return 20.0 * std::log10(linear);
}

// Decoded frames in, R128 figures out: converts what needs converting to
// interleaved float at one rate and layout (those of the first frame, within
// the limits above) and hands it to libebur128.
class R128Analysis {
 public:
  R128Analysis() = default;
  ~R128Analysis() {
    av_channel_layout_uninit(&outLayout_);
    av_channel_layout_uninit(&inLayout_);
  }
  R128Analysis(const R128Analysis&) = delete;
  R128Analysis& operator=(const R128Analysis&) = delete;

  // False with `whyNot` set when the frame's sound cannot be measured.
  bool add(const AVFrame& frame, QString& whyNot) {
    if (frame.nb_samples <= 0) return true;
    const int rate = frame.sample_rate;
    const int channels = frame.ch_layout.nb_channels;
    if (rate < kMinRate || rate > kMaxRate || channels <= 0) {
      whyNot = QStringLiteral("its sound runs at %1 Hz in %2 channels").arg(rate).arg(channels);
      return false;
    }
    if (!state_ && !start(frame, whyNot)) return false;
    if (frame.format == AV_SAMPLE_FMT_FLT && rate == outRate_ &&
        av_channel_layout_compare(&frame.ch_layout, &outLayout_) == 0 && !swr_)
      return feed(reinterpret_cast<const float*>(frame.extended_data[0]), frame.nb_samples, whyNot);
    if (!converterFor(frame, whyNot)) return false;
    const int room = swr_get_out_samples(swr_.get(), frame.nb_samples);
    if (room < 0) {
      whyNot = avReason(room);
      return false;
    }
    converted_.resize(static_cast<size_t>(room) * static_cast<size_t>(outLayout_.nb_channels));
    auto* out = reinterpret_cast<uint8_t*>(converted_.data());
    const int got = swr_convert(swr_.get(), &out, room, const_cast<const uint8_t**>(frame.extended_data),
                                frame.nb_samples);
    if (got < 0) {
      whyNot = avReason(got);
      return false;
    }
    return feed(converted_.data(), got, whyNot);
  }

  // Hands on what the converter still holds (the tail of a rate change).
  bool finish(QString& whyNot) {
    if (!swr_ || !state_) return true;
    const int room = swr_get_out_samples(swr_.get(), 0);
    if (room <= 0) return true;
    converted_.resize(static_cast<size_t>(room) * static_cast<size_t>(outLayout_.nb_channels));
    auto* out = reinterpret_cast<uint8_t*>(converted_.data());
    const int got = swr_convert(swr_.get(), &out, room, nullptr, 0);
    return got <= 0 || feed(converted_.data(), got, whyNot);
  }

  qint64 frames() const { return frames_; }

  // nullopt when the figures are no numbers (a stream of values that are
  // no sound: infinities, NaNs).
  std::optional<LoudnessMeasure> measure() const {
    LoudnessMeasure result;
    result.seconds = outRate_ > 0 ? static_cast<double>(frames_) / outRate_ : 0.0;
    double integrated = -HUGE_VAL;
    if (state_ && ebur128_loudness_global(state_.get(), &integrated) != EBUR128_SUCCESS) return std::nullopt;
    double peak = 0.0;
    for (int c = 0; state_ && c < outLayout_.nb_channels; ++c) {
      double channelPeak = 0.0;
      if (ebur128_true_peak(state_.get(), static_cast<unsigned>(c), &channelPeak) != EBUR128_SUCCESS)
        return std::nullopt;
      peak = std::max(peak, channelPeak);
    }
    if (std::isnan(integrated) || std::isnan(peak) || integrated == HUGE_VAL || peak == HUGE_VAL) return std::nullopt;
    result.integratedLufs = std::max(integrated, kLoudnessFloorLufs);
    result.truePeakDbtp = peak > 0.0 ? std::max(toDb(peak), kTruePeakFloorDbtp) : kTruePeakFloorDbtp;
    return result;
  }

 private:
  bool start(const AVFrame& first, QString& whyNot) {
    const int channels = first.ch_layout.nb_channels;
    outRate_ = first.sample_rate > kMaxNativeRate ? kHighRateTarget : first.sample_rate;
    if (channels > kMaxNativeChannels)
      av_channel_layout_default(&outLayout_, 2);
    else if (first.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
      av_channel_layout_default(&outLayout_, channels);
    else if (av_channel_layout_copy(&outLayout_, &first.ch_layout) < 0)
      av_channel_layout_default(&outLayout_, channels);
    state_.reset(ebur128_init(static_cast<unsigned>(outLayout_.nb_channels), static_cast<unsigned long>(outRate_),
                              EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK));
    if (!state_) {
      whyNot = QStringLiteral("out of memory");
      return false;
    }
    if (outLayout_.nb_channels == 1) {
      // One channel plays on both speakers.
      ebur128_set_channel(state_.get(), 0, EBUR128_DUAL_MONO);
    } else {
      for (int c = 0; c < outLayout_.nb_channels; ++c)
        ebur128_set_channel(state_.get(), static_cast<unsigned>(c), r128Place(outLayout_, c));
    }
    return true;
  }

  // The converter for this frame's format, made anew when it changed.
  bool converterFor(const AVFrame& frame, QString& whyNot) {
    if (swr_ && frame.sample_rate == inRate_ && frame.format == inFormat_ &&
        av_channel_layout_compare(&frame.ch_layout, &inLayout_) == 0)
      return true;
    av_channel_layout_uninit(&inLayout_);
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_copy(&inLayout_, &frame.ch_layout) < 0)
      av_channel_layout_default(&inLayout_, frame.ch_layout.nb_channels);
    inRate_ = frame.sample_rate;
    inFormat_ = frame.format;
    SwrContext* swr = nullptr;
    int status = swr_alloc_set_opts2(&swr, &outLayout_, AV_SAMPLE_FMT_FLT, outRate_, &inLayout_,
                                     static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
    swr_.reset(swr);
    if (status >= 0) status = swr_init(swr);
    if (status < 0) {
      swr_.reset();
      whyNot = QStringLiteral("its sound cannot be converted for measuring: %1").arg(avReason(status));
      return false;
    }
    // A converter made for a layout that differs from the first frame's
    // only in how it is written would still count as a change above.
    if (av_channel_layout_compare(&inLayout_, &frame.ch_layout) != 0) {
      av_channel_layout_uninit(&inLayout_);
      av_channel_layout_copy(&inLayout_, &frame.ch_layout);
    }
    return true;
  }

  bool feed(const float* samples, int count, QString& whyNot) {
    if (count <= 0) return true;
    if (ebur128_add_frames_float(state_.get(), samples, static_cast<size_t>(count)) != EBUR128_SUCCESS) {
      whyNot = QStringLiteral("out of memory");
      return false;
    }
    frames_ += count;
    return true;
  }

  std::unique_ptr<ebur128_state, Ebur128Free> state_;
  std::unique_ptr<SwrContext, SwrFree> swr_;
  AVChannelLayout outLayout_{};
  int outRate_ = 0;
  AVChannelLayout inLayout_{};
  int inRate_ = 0;
  int inFormat_ = AV_SAMPLE_FMT_NONE;
  std::vector<float> converted_;
  qint64 frames_ = 0;
};

LoudnessResult cancelledResult() {
  return LoudnessResult::failure(LoudnessError::Cancelled, QStringLiteral("cancelled"));
}

}  // namespace

LoudnessResult measureSoundLoudness(const QByteArray& source, const std::atomic_bool& cancelled) {
  QString whyNot;
  const std::unique_ptr<SoundInput> input = SoundInput::open(source, cancelled, whyNot);
  if (!input) return LoudnessResult::failure(LoudnessError::Unreadable, whyNot);
  if (input->size() == 0) return LoudnessResult::failure(LoudnessError::Corrupt, QStringLiteral("the file is empty"));

  int status = 0;
  AVFormatContext* opening = input->openFormat(cancelled, status);
  if (cancelled) {
    avformat_close_input(&opening);
    return cancelledResult();
  }
  if (!opening) {
    if (status == AVERROR(EIO))
      return LoudnessResult::failure(LoudnessError::Unreadable, QStringLiteral("reading failed"));
    return LoudnessResult::failure(LoudnessError::Corrupt, QStringLiteral("not a sound or video file that can be read"));
  }
  const std::unique_ptr<AVFormatContext, FormatClose> format(opening);

  // Streams some containers only announce in their packets.
  avformat_find_stream_info(format.get(), nullptr);
  if (cancelled) return cancelledResult();
  const AVCodec* decoder = nullptr;
  const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (index == AVERROR_DECODER_NOT_FOUND || (index >= 0 && !decoder))
    return LoudnessResult::failure(LoudnessError::Unsupported, QStringLiteral("no decoder for its sound"));
  if (index < 0) return LoudnessResult::failure(LoudnessError::NoSound, QStringLiteral("no sound track"));
  for (unsigned i = 0; i < format->nb_streams; ++i)
    format->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  const AVStream* stream = format->streams[index];

  const std::unique_ptr<AVCodecContext, CodecFree> codec(avcodec_alloc_context3(decoder));
  if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0)
    return LoudnessResult::failure(LoudnessError::Unreadable, QStringLiteral("out of memory"));
  codec->thread_count = 1;
  codec->request_sample_fmt = AV_SAMPLE_FMT_FLT;
  codec->pkt_timebase = stream->time_base;
  status = avcodec_open2(codec.get(), decoder, nullptr);
  if (status < 0)
    return LoudnessResult::failure(LoudnessError::Corrupt,
                                   QStringLiteral("its sound cannot be decoded: %1").arg(avReason(status)));

  const std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  const std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  if (!packet || !frame) return LoudnessResult::failure(LoudnessError::Unreadable, QStringLiteral("out of memory"));
  R128Analysis analysis;
  int badPackets = 0;

  // Takes every frame the decoder has ready; false when measuring must stop.
  const auto drain = [&]() -> bool {
    for (;;) {
      const int got = avcodec_receive_frame(codec.get(), frame.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
      if (got < 0) {
        ++badPackets;
        return true;
      }
      const bool added = analysis.add(*frame, whyNot);
      av_frame_unref(frame.get());
      if (!added) return false;
    }
  };

  bool readFailed = false;
  for (;;) {
    if (cancelled) return cancelledResult();
    status = av_read_frame(format.get(), packet.get());
    if (status < 0) {
      // A file that breaks off plays up to the break; so it is measured.
      readFailed = status != AVERROR_EOF && status != AVERROR_EXIT;
      break;
    }
    const bool ours = packet->stream_index == index;
    // A damaged packet is passed over, as the player passes over it.
    if (ours && avcodec_send_packet(codec.get(), packet.get()) < 0) ++badPackets;
    av_packet_unref(packet.get());
    if (ours && !drain()) return LoudnessResult::failure(LoudnessError::Unsupported, whyNot);
  }
  if (cancelled) return cancelledResult();
  avcodec_send_packet(codec.get(), nullptr);
  if (!drain() || !analysis.finish(whyNot)) return LoudnessResult::failure(LoudnessError::Unsupported, whyNot);

  if (analysis.frames() == 0) {
    if (badPackets > 0 || readFailed)
      return LoudnessResult::failure(LoudnessError::Corrupt, QStringLiteral("its sound does not decode"));
    return LoudnessResult::failure(LoudnessError::NoSound, QStringLiteral("its sound track holds no sound"));
  }
  const std::optional<LoudnessMeasure> measure = analysis.measure();
  if (!measure)
    return LoudnessResult::failure(LoudnessError::Corrupt, QStringLiteral("its sound holds values that are no sound"));
  return LoudnessResult::success(*measure);
}

SongSound songSound(const QByteArray& songPath) {
  // Only a regular file is looked into (its folder, its zip): a FIFO named
  // .zip would hold the reader forever. Anything else is measured as it is,
  // which refuses it.
  if (!readFileStamp(songPath)) return SongSound{songPath, songPath};
  const SongSource song = resolveSongSource(pathFromBytes(songPath));
  SongSound sound;
  sound.source = song.audioFile.isEmpty() ? song.media : song.audioFile;
  const std::optional<ArchiveMember> member = parseArchiveMemberUrl(sound.source);
  sound.file = member ? member->zipPath : sound.source;
  return sound;
}

LoudnessResult measureSongLoudness(const QByteArray& songPath, const std::atomic_bool& cancelled) {
  const SongSound sound = songSound(songPath);
  if (sound.source.isEmpty())
    return LoudnessResult::failure(LoudnessError::NoSound, QStringLiteral("the zip holds no song"));
  return measureSoundLoudness(sound.source, cancelled);
}

}  // namespace melvora
