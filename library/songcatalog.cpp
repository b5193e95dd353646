/*
 * Gives each song file an id made as a keyed hash of its path, and builds the read-only catalog
 * that search and lookup use. SongCollector gathers song file names folder by folder, pairing
 * "cdg" pictures with their "mp3" sounds. finish then names each file through the patterns, sorts
 * the files by their folded display words, and packs folders, names and texts into the catalog's
 * byte buffers, with an index by id and a word index built in entry order. The id key is
 * process-wide and set once: either by useSongIdKey, or drawn at random when the first id is made.
 * songIdKeyIn reads or creates a key kept in a file.
 */
#include "library/songcatalog.h"

#include "common/pathcodec.h"
#include "songfile/songsource.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <numeric>
#include <utility>

namespace melvora {

namespace {

// Extensions taken as a song on their own. "mp3" is caught before this list is consulted, so that
// it can be paired with a "cdg" picture.
constexpr std::array<std::string_view, 22> kSongExtensions = {
    "avi", "mpg", "mpeg", "dat", "mp4", "m4v",  "mkv", "webm", "wmv", "mov",  "vob",
    "ogv", "flv", "mp3",  "ogg", "wav", "flac", "m4a", "aac",  "wma", "opus", "zip"};

// The extension of a name, lower-cased when it is plain ASCII ("" for
// none, or for one too long to be a song's).
std::string_view lowerExtension(std::string_view name, std::array<char, 8>& buffer) {
  // "Song.MP3" gives "mp3". ".hidden", a name without a dot, and an extension longer than eight
  // characters all give "". Only A to Z are lowered; other bytes are copied as they are. The
  // result points into buffer, so it holds only until buffer is reused.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot - 1 > buffer.size()) return {};
  const std::string_view ext = name.substr(dot + 1);
  for (std::size_t i = 0; i < ext.size(); ++i) {
    const char c = ext[i];
    buffer[i] = c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
  }
  return std::string_view(buffer.data(), ext.size());
}

// The once_flag makes whichever of useSongIdKey and idKey comes first the only writer of the key;
// later attempts find the flag set and change nothing.
struct IdKey {
  std::once_flag set;
  std::array<char, 16> bytes{};
};

QByteArray drawnKey() {
  // Four 32-bit words from the system generator give the 16 key bytes.
  std::array<quint32, 4> bits{};
  QRandomGenerator::system()->fillRange(bits.data(), bits.size());
  return QByteArray(reinterpret_cast<const char*>(bits.data()), qsizetype(sizeof bits));
}

IdKey& idKeyState() {
  static IdKey key;
  return key;
}

// The key every id is made with: the one set first, or one drawn at the
// first id.
const std::array<char, 16>& idKey() {
  IdKey& key = idKeyState();
  // Runs only if useSongIdKey has not already set the key; after that, every thread sees the same
  // bytes.
  std::call_once(key.set, [&] {
    const QByteArray drawn = drawnKey();
    std::copy_n(drawn.constData(), key.bytes.size(), key.bytes.begin());
  });
  return key.bytes;
}

constexpr const char* kIdKeyFile = "song-ids.key";

std::uint64_t readBigEndian(const char* bytes) {
  std::uint64_t value = 0;
  // The first byte becomes the most significant, so the digest's first eight bytes form high in
  // order.
  for (int i = 0; i < 8; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

QString decodedName(std::string_view name) {
  const QByteArrayView bytes(name.data(), qsizetype(name.size()));
  const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Plain ASCII names are read directly; any other byte goes through the path codec, so the name
  // reads as it does on the screen.
  return ascii ? QString::fromLatin1(bytes) : displayPath(pathFromBytes(bytes));
}

}  // namespace

QByteArray SongId::text() const {
  char digits[33];
  static constexpr char kHex[] = "0123456789abcdef";
  // high is written first, and each half is written from its most significant nibble down in lower
  // case: high equal to 1 gives fifteen "0" and then "1".
  for (int i = 0; i < 16; ++i) {
    digits[i] = kHex[(high >> (60 - 4 * i)) & 0xF];
    digits[16 + i] = kHex[(low >> (60 - 4 * i)) & 0xF];
  }
  return QByteArray(digits, 32);
}

std::optional<SongId> SongId::fromText(QByteArrayView text) {
  // Exactly 32 hex digits are required. Upper and lower case are both read, so text()'s output
  // round-trips.
  if (text.size() != 32) return std::nullopt;
  SongId id;
  for (qsizetype i = 0; i < 32; ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    // The first 16 digits fill high and the next 16 fill low, each digit shifted in from the
    // right.
    std::uint64_t& half = i < 16 ? id.high : id.low;
    half = (half << 4) | std::uint64_t(digit);
  }
  return id;
}

SongId songIdForPath(QByteArrayView path) {
  // BLAKE2 has no length extension, so hashing the secret key followed by
  // the path is a keyed hash no one without the key can compute or invert.
  thread_local QCryptographicHash hash(QCryptographicHash::Blake2s_128);
  hash.reset();
  const std::array<char, 16>& key = idKey();
  hash.addData(QByteArrayView(key.data(), qsizetype(key.size())));
  hash.addData(path);
  const QByteArrayView digest = hash.resultView();
  // The 128-bit digest is split into two big-endian 64-bit halves.
  return SongId{readBigEndian(digest.data()), readBigEndian(digest.data() + 8)};
}

bool useSongIdKey(QByteArrayView key) {
  // Keys under 16 bytes are refused. The result is also false when the key was already set or
  // drawn, because call_once runs its body only once.
  if (key.size() < 16) return false;
  bool taken = false;
  IdKey& state = idKeyState();
  std::call_once(state.set, [&] {
    // A longer key is folded to the 16 bytes the hash is keyed with.
    const QByteArray folded = QCryptographicHash::hash(key.toByteArray(), QCryptographicHash::Blake2s_128);
    std::copy_n(folded.constData(), state.bytes.size(), state.bytes.begin());
    taken = true;
  });
  return taken;
}

QByteArray songIdKeyIn(const QString& folder, QString* error) {
  // Every failure still returns a usable key, a freshly drawn one, with the reason in error; ids
  // made with it will not match those made in another run.
  const auto failed = [error](const QString& why) {
    if (error) *error = why;
    return drawnKey();
  };
  if (error) error->clear();
  if (folder.isEmpty()) return failed(QStringLiteral("There is no data folder to keep the songs' ids in."));
  const QString file = QDir(folder).filePath(QString::fromLatin1(kIdKeyFile));
  QFile kept(file);
  if (kept.open(QIODevice::ReadOnly)) {
    // The file holds the key as hex. At most 64 characters are read, with spaces and the newline
    // trimmed, and anything that decodes to fewer than 16 bytes counts as no key.
    const QByteArray key = QByteArray::fromHex(kept.read(64).trimmed());
    if (key.size() >= 16) return key;
  }
  // None yet (or one damaged, which is replaced: the ids change once).
  const QByteArray key = drawnKey();
  QSaveFile save(file);
  // The folder is created if needed, the file is readable only by its owner, and QSaveFile's
  // commit replaces the file only after the whole key has been written.
  if (!QDir().mkpath(folder) || !save.open(QIODevice::WriteOnly) ||
      !save.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || save.write(key.toHex() + '\n') < 0 ||
      !save.commit()) {
    return failed(
        QStringLiteral("The songs' ids cannot be kept in \"%1\": %2").arg(displayPath(file), save.errorString()));
  }
  return key;
}

Song SongCatalog::song(std::size_t index) const {
  const Entry& entry = entries_[index];
  Song song;
  song.id = entry.id;
  song.artist = QString::fromUtf8(texts_.data() + entry.text, entry.artistBytes);
  // An entry's texts are its artist bytes followed by its title bytes, back to back at entry.text,
  // in UTF-8.
  song.title = QString::fromUtf8(texts_.data() + entry.text + entry.artistBytes, entry.titleBytes);
  song.display = songDisplayText(SongName{song.artist, song.title, QString()});
  song.path = path(index);
  return song;
}

QString SongCatalog::displayText(std::size_t index) const {
  const Entry& entry = entries_[index];
  return songDisplayText(SongName{QString::fromUtf8(texts_.data() + entry.text, entry.artistBytes),
                                  QString::fromUtf8(texts_.data() + entry.text + entry.artistBytes, entry.titleBytes),
                                  QString()});
}

QByteArray SongCatalog::pathBytes(std::size_t index) const {
  const Entry& entry = entries_[index];
  // The path is the folder's bytes followed directly by the name's, with nothing added between
  // them.
  QByteArray path = folders_[entry.folder];
  return path.append(names_.data() + entry.name, qsizetype(entry.nameEnd - entry.name));
}

QString SongCatalog::path(std::size_t index) const { return pathFromBytes(pathBytes(index)); }

std::optional<std::size_t> SongCatalog::find(SongId id) const {
  // byId_ holds entry positions sorted by id, so a binary search finds an id; a miss gives
  // nullopt.
  const auto at = std::lower_bound(byId_.begin(), byId_.end(), id, [&](std::uint32_t entry, const SongId& wanted) {
    return entries_[entry].id < wanted;
  });
  if (at == byId_.end() || entries_[*at].id != id) return std::nullopt;
  return *at;
}

std::vector<std::size_t> SongCatalog::search(QStringView query, std::size_t cap) const {
  // The word index numbers songs in the order the entries were added, so its results are entry
  // positions.
  const std::vector<std::uint32_t> found = index_.search(query, cap);
  return std::vector<std::size_t>(found.begin(), found.end());
}

std::size_t SongCatalog::bytes() const {
  // An estimate from capacities, counting each folder byte array's own buffer and the word index.
  std::size_t folders = folders_.capacity() * sizeof(QByteArray);
  for (const QByteArray& folder : folders_) folders += std::size_t(folder.capacity());
  return folders + names_.capacity() + texts_.capacity() + entries_.capacity() * sizeof(Entry) +
         byId_.capacity() * sizeof(std::uint32_t) + index_.bytes();
}

void SongCollector::addFolder(QByteArrayView folder, std::span<const std::string_view> names) {
  // A folder is stored only when its first song is added, so a folder without songs takes no slot,
  // and every Found refers to the folder pushed last.
  bool added = false;
  const auto add = [&](std::string_view name) {
    if (!added) {
      folders_.push_back(folder.toByteArray());
      added = true;
    }
    const std::uint32_t start = std::uint32_t(names_.size());
    names_.append(name);
    found_.push_back(Found{std::uint32_t(folders_.size() - 1), start, std::uint32_t(names_.size())});
  };
  std::vector<std::string_view> pictures;
  std::vector<std::string_view> sounds;
  std::array<char, 8> buffer;
  for (const std::string_view name : names) {
    if (name.starts_with('.')) continue;  // hidden, or macOS's "._" companion of a song
    // Three kinds of file: "cdg" pictures, "mp3" sounds that may partner a picture, and other song
    // extensions, which are taken at once.
    const std::string_view ext = lowerExtension(name, buffer);
    if (ext == "cdg")
      pictures.push_back(name);
    else if (ext == "mp3")
      sounds.push_back(name);
    else if (std::find(kSongExtensions.begin(), kSongExtensions.end(), ext) != kSongExtensions.end())
      add(name);
  }
  // With no pictures in the folder, every mp3 stands alone.
  if (pictures.empty()) {
    for (const std::string_view sound : sounds) add(sound);
    return;
  }
  const auto key = [](std::string_view name) {
    return songPartnerKey(QByteArrayView(name.data(), qsizetype(name.size())));
  };
  QSet<QString> soundKeys;
  for (const std::string_view sound : sounds) soundKeys.insert(key(sound));
  QSet<QString> paired;
  for (const std::string_view picture : pictures) {
    QString pictureKey = key(picture);
    // A picture whose partner key matches a sound is added for both files, and that sound is
    // skipped later. A picture without a partner is only counted in lonePictures_.
    if (soundKeys.contains(pictureKey)) {
      add(picture);
      paired.insert(std::move(pictureKey));
    } else {
      ++lonePictures_;
    }
  }
  // Sounds whose key no picture claimed are added on their own.
  for (const std::string_view sound : sounds)
    if (!paired.contains(key(sound))) add(sound);
}

std::shared_ptr<const SongCatalog> SongCollector::finish(std::span<const NamingPattern> patterns,
                                                         const std::atomic<bool>* stop) {
  // The stop flag is read only at every 4096th item; once it is set, finish returns nullptr.
  const auto stopped = [stop](std::size_t i) { return stop && i % 4096 == 0 && stop->load(); };
  auto catalog = std::make_shared<SongCatalog>();
  const std::size_t count = found_.size();
  struct Named {
    SongName name;
    SearchText artist;
    SearchText title;
    std::string order;  // the display text's folded words
  };
  std::vector<Named> named(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (stopped(i)) return nullptr;
    const Found& f = found_[i];
    const QString shown = decodedName(std::string_view(names_).substr(f.name, f.nameEnd - f.name));
    Named& here = named[i];
    here.name = parseSongName(withoutExtension(shown), patterns);
    here.artist = searchText(here.name.artist);
    here.title = searchText(here.name.title);
    // Songs are ordered by the folded words of artist then title, or of the title alone when there
    // is no artist.
    here.order = here.artist.words.empty() ? here.title.words : here.artist.words + ' ' + here.title.words;
  }
  const auto pathOf = [&](std::uint32_t i) {
    return std::pair{QByteArrayView(folders_[found_[i].folder]),
                     std::string_view(names_).substr(found_[i].name, found_[i].nameEnd - found_[i].name)};
  };
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    // Equal words fall back to the folder bytes and then the name bytes, which fixes the order for
    // any input.
    if (const int byWords = named[a].order.compare(named[b].order)) return byWords < 0;
    const auto [folderA, nameA] = pathOf(a);
    const auto [folderB, nameB] = pathOf(b);
    if (folderA != folderB) return folderA < folderB;
    return nameA < nameB;
  });

  // The buffers are moved into the catalog; found_'s offsets stay valid because they index the
  // same bytes.
  catalog->folders_ = std::move(folders_);
  catalog->names_ = std::move(names_);
  catalog->entries_.reserve(count);
  QByteArray path;
  for (const std::uint32_t i : order) {
    if (stopped(catalog->entries_.size())) return nullptr;
    const Found& f = found_[i];
    const QByteArray artist = named[i].name.artist.toUtf8();
    const QByteArray title = named[i].name.title.toUtf8();
    // path is reused across songs to build each song's full path for its id.
    path = catalog->folders_[f.folder];
    path.append(catalog->names_.data() + f.name, qsizetype(f.nameEnd - f.name));
    SongCatalog::Entry entry{songIdForPath(path),
                             f.folder,
                             f.name,
                             f.nameEnd,
                             std::uint32_t(catalog->texts_.size()),
                             std::uint16_t(artist.size()),
                             std::uint16_t(title.size())};
    catalog->texts_.append(artist.constData(), std::size_t(artist.size()));
    catalog->texts_.append(title.constData(), std::size_t(title.size()));
    catalog->entries_.push_back(entry);
    // The index receives songs in entry order, which search relies on to return entry positions.
    catalog->index_.add(named[i].artist, named[i].title);
  }
  catalog->index_.finish();
  // byId_ lists entry positions sorted by id, as find's binary search expects.
  catalog->byId_.resize(count);
  std::iota(catalog->byId_.begin(), catalog->byId_.end(), 0u);
  std::sort(catalog->byId_.begin(), catalog->byId_.end(),
            [&](std::uint32_t a, std::uint32_t b) { return catalog->entries_[a].id < catalog->entries_[b].id; });
  catalog->texts_.shrink_to_fit();
  // The collector is emptied so it can gather a new set of folders.
  folders_.clear();
  names_.clear();
  found_.clear();
  lonePictures_ = 0;
  return catalog;
}

}  // namespace melvora
