/*
 * Feeds FFmpeg's demuxers from a file descriptor or a zip member through a custom AVIOContext.
 * open picks ZipMemberInput when the source parses as an archive member URL and FileInput
 * otherwise. attach then wraps the input in a context whose static readPacket and seek callbacks
 * reach the virtual read, seekTo and position through the opaque pointer. openFormat hands that
 * context to avformat_open_input with an interrupt callback on the cancel flag and an io_open that
 * refuses every nested open. The cancel flag is also checked before each read, each seek and each
 * skipped block, so the input must outlive the AVFormatContext made over it.
 */
#include "loudness/soundinput.h"

#include "songfile/archivelibrary.h"
#include "songfile/songsource.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

namespace melvora {

namespace {

// Large reads: a song is read once from start to end.
constexpr int kBufferSize = 256 * 1024;

QString systemReason(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

// lastIndexOf gives -1 when there is no slash, so the whole path is kept: "a/b.mp3" gives "b.mp3",
// and "b.mp3" stays "b.mp3".
QByteArray lastPart(const QByteArray& path) {
  return path.mid(path.lastIndexOf('/') + 1);
}

class FileInput final : public SoundInput {
 public:
  FileInput(int fd, qint64 size, const std::atomic_bool& cancelled, const QByteArray& path)
      : SoundInput(cancelled, lastPart(path)), fd_(fd), size_(size) {}
  ~FileInput() override { ::close(fd_); }
  qint64 size() const override { return size_; }

  static std::unique_ptr<SoundInput> open(const QByteArray& path, const std::atomic_bool& cancelled,
                                          QString& whyNot) {
    // An embedded NUL would silently cut the path short at open.
    if (path.isEmpty() || path.contains('\0')) {
      whyNot = QStringLiteral("no such file");
      return nullptr;
    }
    // Not blocking at the open: a FIFO without a writer would wait forever.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
      whyNot = systemReason(errno);
      return nullptr;
    }
    struct stat info{};
    // S_ISREG refuses directories, FIFOs and devices, which would block or never end.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      whyNot = QStringLiteral("not a regular file");
      ::close(fd);
      return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // The size is taken once, from fstat at open.
    return std::make_unique<FileInput>(fd, static_cast<qint64>(info.st_size), cancelled, path);
  }

 protected:
  int read(unsigned char* buffer, int size) override {
    for (;;) {
      // Short reads are passed on as they are; 0 at the end becomes AVERROR_EOF in readPacket.
      const ssize_t got = ::read(fd_, buffer, static_cast<size_t>(size));
      if (got >= 0) {
        position_ += got;
        return static_cast<int>(got);
      }
      // A read interrupted by a signal is retried; any other error is handed to FFmpeg.
      if (errno != EINTR) return AVERROR(errno);
    }
  }
  qint64 seekTo(qint64 target) override {
    const off_t at = ::lseek(fd_, static_cast<off_t>(target), SEEK_SET);
    if (at < 0) return AVERROR(errno);
    position_ = at;
    return at;
  }
  qint64 position() const override { return position_; }

 private:
  int fd_;
  qint64 size_;
  qint64 position_ = 0;
};

// libarchive reads a member front to back only: a seek forward skips, a
// seek back reads the zip's directory again and skips from the member's
// start (the demuxers of a song seek back rarely: a tag at the end, an index
// before the data).
class ZipMemberInput final : public SoundInput {
 public:
  ZipMemberInput(ArchiveMember member, const std::atomic_bool& cancelled)
      : SoundInput(cancelled, lastPart(member.member)), member_(std::move(member)) {}
  qint64 size() const override { return size_; }

  static std::unique_ptr<SoundInput> open(ArchiveMember member, const std::atomic_bool& cancelled,
                                          QString& whyNot) {
    // The input is made first so rewind can open the zip for it; on failure the unique_ptr frees
    // it.
    auto input = std::make_unique<ZipMemberInput>(std::move(member), cancelled);
    whyNot = input->rewind();
    if (!whyNot.isEmpty()) return nullptr;
    return input;
  }

 protected:
  int read(unsigned char* buffer, int size) override {
    // zip_ is null after a failed rewind, so later reads fail instead of touching a freed archive.
    if (!zip_) return AVERROR(EIO);
    const la_ssize_t got = archive_read_data(zip_.get(), buffer, static_cast<size_t>(size));
    if (got < 0) return AVERROR(EIO);
    position_ += got;
    return static_cast<int>(got);
  }
  qint64 seekTo(qint64 target) override {
    // Only a backward target reopens the zip: at position 1 000 000, a seek to 4096 reopens it and
    // skips 4096 bytes, while a seek to the current position does nothing.
    if (target < position_ && !rewind().isEmpty()) return AVERROR(EIO);
    std::array<unsigned char, 64 * 1024> skipped;
    while (position_ < target) {
      if (isCancelled()) return AVERROR_EXIT;
      // Each step reads at most 64 KiB or what is left: 100 000 bytes to skip take 65 536 and then
      // 34 464.
      const int got = read(skipped.data(), static_cast<int>(std::min<qint64>(target - position_, skipped.size())));
      // Reaching the member's end before the target fails with AVERROR_EOF, so a seek past the end
      // fails here, unlike on a file.
      if (got <= 0) return got < 0 ? got : AVERROR_EOF;
    }
    return position_;
  }
  qint64 position() const override { return position_; }

 private:
  // Opens the zip and stops at the member's data; a reason when it cannot.
  QString rewind() {
    // Each rewind starts with a fresh archive; reset frees the old one.
    zip_.reset(archive_read_new());
    position_ = 0;
    // A null archive while the library loads is put down to memory; otherwise the library's own
    // error is given.
    if (!zip_)
      return loadArchiveLibrary() ? QStringLiteral("out of memory")
                                  : QStringLiteral("zips cannot be read: %1").arg(archiveLibraryError());
    // libarchive opens by name and would wait forever on a FIFO.
    struct stat info{};
    // libarchive opens by name, so the zip is checked by name as well.
    if (::stat(member_.zipPath.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
      zip_.reset();
      return QStringLiteral("the zip is missing or not a regular file");
    }
    archive_read_support_format_zip(zip_.get());
    if (archive_read_open_filename(zip_.get(), member_.zipPath.constData(), kBufferSize) != ARCHIVE_OK) {
      const int error = archive_errno(zip_.get());
      zip_.reset();
      // A positive archive_errno is a system error with its own text.
      return error > 0 ? systemReason(error) : QStringLiteral("not a zip that can be read");
    }
    archive_entry* entry = nullptr;
    for (;;) {
      const int status = archive_read_next_header(zip_.get(), &entry);
      // Warnings go on; anything worse than ARCHIVE_WARN, or the end, stops the search. The first
      // regular entry whose name matches exactly is used.
      if (status == ARCHIVE_EOF || status < ARCHIVE_WARN) break;
      const char* name = archive_entry_pathname(entry);
      if (archive_entry_filetype(entry) == AE_IFREG && name && member_.member == name) {
        // With no size in the header this stays -1, so AVSEEK_SIZE and SEEK_END answer ENOSYS.
        size_ = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
        return QString();
      }
    }
    zip_.reset();
    return QStringLiteral("the zip no longer holds the song");
  }

  struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
  };
  ArchiveMember member_;
  std::unique_ptr<archive, ArchiveFree> zip_;
  qint64 position_ = 0;
  qint64 size_ = -1;
};

}  // namespace

SoundInput::SoundInput(const std::atomic_bool& cancelled, QByteArray nameHint)
    : cancelled_(cancelled), nameHint_(std::move(nameHint)) {}

SoundInput::~SoundInput() {
  if (io_) {
    // FFmpeg may replace the context's buffer, so the one it holds now is freed, and before the
    // context itself, since avio_context_free does not free it.
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
}

std::unique_ptr<SoundInput> SoundInput::open(const QByteArray& source, const std::atomic_bool& cancelled,
                                             QString& whyNot) {
  std::unique_ptr<SoundInput> input;
  if (std::optional<ArchiveMember> member = parseArchiveMemberUrl(source))
    input = ZipMemberInput::open(std::move(*member), cancelled, whyNot);
  else
    input = FileInput::open(source, cancelled, whyNot);
  // A failed attach drops the input and reports memory, as open's caller gets no reader without a
  // context.
  if (input && !input->attach()) {
    whyNot = QStringLiteral("out of memory");
    input.reset();
  }
  return input;
}

bool SoundInput::attach() {
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
  if (!buffer) return false;
  // Read-only (write flag 0), with this object as the opaque pointer the callbacks cast back.
  io_ = avio_alloc_context(buffer, kBufferSize, 0, this, &SoundInput::readPacket, nullptr, &SoundInput::seek);
  if (!io_) {
    av_free(buffer);
    return false;
  }
  return true;
}

int SoundInput::readPacket(void* opaque, unsigned char* buffer, int size) {
  auto* self = static_cast<SoundInput*>(opaque);
  // A set flag fails the read with AVERROR_EXIT before any bytes are read.
  if (self->isCancelled()) return AVERROR_EXIT;
  const int got = self->read(buffer, size);
  // FFmpeg expects the end as AVERROR_EOF, not as 0.
  return got == 0 ? AVERROR_EOF : got;
}

int64_t SoundInput::seek(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<SoundInput*>(opaque);
  // AVSEEK_FORCE is only a hint and is removed before `whence` is compared.
  whence &= ~AVSEEK_FORCE;
  // A size query is answered even when cancelled; an unknown size answers ENOSYS.
  if (whence == AVSEEK_SIZE) return self->size() >= 0 ? int64_t{self->size()} : int64_t{AVERROR(ENOSYS)};
  if (self->isCancelled()) return AVERROR_EXIT;
  // Offsets come from the file being read: never trusted not to overflow.
  int64_t target = offset;
  if (whence == SEEK_CUR) {
    // A position near INT64_MAX plus a positive offset would overflow: that gives EINVAL instead
    // of a wrapped target.
    if (__builtin_add_overflow(self->position(), offset, &target)) return AVERROR(EINVAL);
  } else if (whence == SEEK_END) {
    if (self->size() < 0) return AVERROR(ENOSYS);
    if (__builtin_add_overflow(self->size(), offset, &target)) return AVERROR(EINVAL);
  } else if (whence != SEEK_SET) {
    return AVERROR(EINVAL);
  }
  // A negative target, such as SEEK_END with an offset larger than the size, is refused.
  if (target < 0) return AVERROR(EINVAL);
  return self->seekTo(target);
}

namespace {

int interrupted(void* flag) {
  // Returning 1 makes FFmpeg abort a blocking operation.
  return static_cast<const std::atomic_bool*>(flag)->load(std::memory_order_relaxed) ? 1 : 0;
}

// Any playlist or reference the demuxer tries to follow is refused with EPERM.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

}  // namespace

AVFormatContext* SoundInput::openFormat(const std::atomic_bool& cancelled, int& status) {
  AVFormatContext* opening = avformat_alloc_context();
  if (!opening) {
    status = AVERROR(ENOMEM);
    return nullptr;
  }
  opening->pb = io_;
  // With this flag FFmpeg leaves pb to the caller, so closing the demuxer does not free this
  // input's context.
  opening->flags |= AVFMT_FLAG_CUSTOM_IO;
  opening->interrupt_callback = {&interrupted, const_cast<std::atomic_bool*>(&cancelled)};
  opening->io_open = &refuseNestedOpen;
  // On failure FFmpeg frees the context (not the input).
  status = avformat_open_input(&opening, nameHint_.constData(), nullptr, nullptr);
  return status < 0 ? nullptr : opening;
}

}  // namespace melvora
