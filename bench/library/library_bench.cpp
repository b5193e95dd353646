// The song library: building it from a generated karaoke collection of
// 200,000 files in 20,000 folders (MP3+G pairs, zips, videos; disc codes,
// "Artist - Title" and bare titles), and searching 200,000 songs as
// someone types. The tree is made in a temporary folder and removed.
//
//   library_tree_files / library_tree_folders: what was generated
//   library_songs: entries of the built catalog (a pair is one)
//   library_build_s: setSources or refresh until the built signal, warm
//     (median of 3 after one build to warm up), with the real builder:
//     its walk, the catalog, the index and the inotify watches. At normal
//     priority: the program builds at idle priority, on what the processor
//     has left over, which on a shared machine measures the others' load
//   library_build_find_s / library_build_ratio_vs_find: `find TREE -type f`
//     in the same run, and ours divided by it
//   library_build_cold_s / library_build_cold_find_s: the same with the page
//     cache dropped before every run (median of 3; needs root, otherwise a
//     line says so and the cold figures are skipped)
//   library_bytes_per_song: memory the catalog holds, per song
//   library_search_songs: songs of the catalog searched (200,000, made
//     without the disk from the same kind of names)
//   library_search_ms: p95 over every keystroke of a few queries typed one
//     letter at a time (50 results asked for); library_search_p50_ms the
//     median
//   library_search_scan_ms: p95 of a plain scan of every song's folded
//     words for the same keystrokes (no index), in the same run;
//     library_search_speedup_vs_scan the two divided. The matches of both
//     must be the same, or the program fails.
#include "bench/support/measure.h"
#include "bench/support/pagecache.h"
#include "library/librarybuilder.h"
#include "library/songcatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

struct Rng {
  std::uint64_t state;
  std::uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return std::uint32_t(state >> 33);
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }
};

const char* const kWords[] = {
    "Love",   "My",      "Heart",   "Night",  "Baby",   "Dance",  "Forever", "Blue",   "Sky",    "Dream",
    "Tonight", "Girl",   "Boy",     "Rain",   "Fire",   "Summer", "Lonely",  "Sweet",  "Crazy",  "Time",
    "Moon",   "Angel",   "Wild",    "Home",   "Kiss",   "Golden", "River",   "Shadow", "Stars",  "Road",
    "Lover",  "Hello",   "The",     "In",     "Of",     "You",    "Me",      "On",     "Go",     "Way",
    "Dancing", "Child",  "Rock",    "Roll",   "Queen",  "King",   "Halo",    "Dark",   "Light",  "Wonderful",
    "Yesterday", "Tomorrow", "Caf\xc3\xa9", "Se\xc3\xb1orita", "D\xc3\xa9j\xc3\xa0", "Vu", "Always", "Never",
    "Rhapsody", "Bohemian"};
const char* const kSyllables[] = {"ka", "ro", "mi", "lin", "den", "sa", "tor", "vel", "an", "be", "cho", "du",
                                  "el", "fa", "gu", "ha", "jo", "ke", "lu", "ma", "no", "pi", "qua", "ri"};
const char* const kArtists[] = {"Queen", "Beyonc\xc3\xa9", "ABBA", "Bon Jovi", "Adele", "Bruce Springsteen",
                                "Guns N Roses", "ZZ Top", "Celine Dion", "Sin\xc3\xa9" "ad O Connor"};

std::string title(Rng& rng) {
  std::string t = kWords[rng.below(std::size(kWords))];
  for (int i = 0, n = 1 + int(rng.below(3)); i < n; ++i) t.append(" ").append(kWords[rng.below(std::size(kWords))]);
  return t;
}

std::string artist(Rng& rng) {
  if (rng.below(20) == 0) return kArtists[rng.below(std::size(kArtists))];
  std::string a;
  for (int i = 0, n = 2 + int(rng.below(2)); i < n; ++i) a.append(kSyllables[rng.below(std::size(kSyllables))]);
  a[0] = char(a[0] - 32);
  a.append(" ");
  std::string b = kSyllables[rng.below(std::size(kSyllables))];
  b.append(kSyllables[rng.below(std::size(kSyllables))]);
  b[0] = char(b[0] - 32);
  return a + b;
}

// A song's file name without extension, in one of the common shapes.
std::string songName(Rng& rng, const std::string& by, int number) {
  switch (rng.below(4)) {
    case 0:
    case 1: {
      char disc[32];
      std::snprintf(disc, sizeof disc, "SC%04d-%02d", number / 100 % 10000, number % 100);
      return std::string(disc) + " - " + by + " - " + title(rng);
    }
    case 2: return by + " - " + title(rng);
    default: return title(rng);
  }
}

struct TreeStats {
  int files = 0;
  int folders = 0;
};

void touch(const std::string& path, TreeStats& stats) {
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd >= 0) {
    close(fd);
    ++stats.files;
  }
}

// root/<Genre n>/<Artist>/: 20 top folders of 999 artists, 10 files each,
// and 10 loose files in each top folder.
TreeStats makeTree(const std::string& root) {
  Rng rng{20261201};
  TreeStats stats;
  int number = 0;
  for (int genre = 0; genre < 20; ++genre) {
    const std::string top = root + "/Genre " + std::to_string(genre);
    mkdir(top.c_str(), 0755);
    ++stats.folders;
    for (int f = 0; f < 10; ++f) touch(top + "/" + songName(rng, artist(rng), ++number) + ".mp4", stats);
    for (int a = 0; a < 999; ++a) {
      const std::string by = artist(rng);
      const std::string folder = top + "/" + by + " " + std::to_string(a);
      mkdir(folder.c_str(), 0755);
      ++stats.folders;
      // Two MP3+G pairs, a zip, four videos and a cover.
      for (int p = 0; p < 2; ++p) {
        const std::string name = folder + "/" + songName(rng, by, ++number);
        touch(name + ".cdg", stats);
        touch(name + ".mp3", stats);
      }
      touch(folder + "/" + songName(rng, by, ++number) + ".zip", stats);
      const char* const videos[] = {".mp4", ".avi", ".mkv", ".MP4"};
      for (const char* ext : videos) touch(folder + "/" + songName(rng, by, ++number) + ext, stats);
      touch(folder + "/cover.jpg", stats);
    }
  }
  return stats;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "FAILED: %s\n", what);
  std::exit(1);
}

double elapsedMs(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

double percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t at = std::size_t(std::ceil(share * double(values.size()))) - 1;
  return values[std::min(at, values.size() - 1)];
}

double runFindMs(const QString& root) {
  QProcess find;
  find.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer timer;
  timer.start();
  find.start(QStringLiteral("find"), {root, QStringLiteral("-type"), QStringLiteral("f")});
  if (!find.waitForFinished(600000) || find.exitCode() != 0) fail("find did not run");
  return elapsedMs(timer);
}

// Every song's folded words, for the plain scan.
struct Scan {
  std::vector<std::vector<std::string>> words;

  explicit Scan(const melvora::SongCatalog& catalog) {
    words.resize(catalog.size());
    for (std::size_t i = 0; i < catalog.size(); ++i) {
      const melvora::Song song = catalog.song(i);
      for (const QString& field : {song.artist, song.title})
        for (const QString& word : melvora::searchWords(field)) words[i].push_back(word.toStdString());
    }
  }
  std::vector<std::size_t> matches(const QString& query) const {
    std::vector<std::string> wanted;
    for (const QString& word : melvora::searchWords(query)) wanted.push_back(word.toStdString());
    std::vector<std::size_t> out;
    if (wanted.empty()) return out;
    for (std::size_t i = 0; i < words.size(); ++i) {
      const bool all = std::all_of(wanted.begin(), wanted.end(), [&](const std::string& w) {
        return std::any_of(words[i].begin(), words[i].end(),
                           [&](const std::string& have) { return have.starts_with(w); });
      });
      if (all) out.push_back(i);
    }
    return out;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) fail("no temporary folder");
  const QString root = dir.path() + QStringLiteral("/karaoke");
  QDir().mkpath(root);
  const TreeStats stats = makeTree(root.toStdString());
  std::printf("library_tree_files: %d\nlibrary_tree_folders: %d\n", stats.files, stats.folders);
  std::fflush(stdout);

  // Building, warm and cold.
  {
    melvora::LibraryBuilder::Options options = melvora::LibraryBuilder::Options::defaults();
    options.idlePriority = false;
    melvora::LibraryBuilder builder(options);
    int builds = 0;
    QObject::connect(&builder, &melvora::LibraryBuilder::built, [&] { ++builds; });
    const auto build = [&](bool first) {
      const int before = builds;
      QElapsedTimer timer;
      timer.start();
      if (first)
        builder.setSources({root}, melvora::defaultNamingPatterns());
      else
        builder.refresh();
      if (!melvora::bench::waitFor([&] { return builds > before; }, 600000)) fail("the library was not built");
      return elapsedMs(timer) / 1000;
    };
    build(true);
    std::vector<double> warm;
    for (int run = 0; run < 3; ++run) warm.push_back(build(false));
    std::vector<double> find;
    for (int run = 0; run < 3; ++run) find.push_back(runFindMs(root) / 1000);
    const auto catalog = builder.catalog();
    const double warmS = melvora::bench::median(warm);
    const double findS = melvora::bench::median(find);
    std::printf("library_songs: %zu\nlibrary_build_s: %.3f\nlibrary_build_find_s: %.3f\n"
                "library_build_ratio_vs_find: %.2f\nlibrary_bytes_per_song: %.0f\n",
                catalog->size(), warmS, findS, warmS / findS, double(catalog->bytes()) / double(catalog->size()));
    std::fprintf(stderr, "# following changes: %s; build thread %lld ms\n",
                 builder.lastReport().followingChanges ? "by inotify" : "by rescans",
                 static_cast<long long>(builder.lastReport().buildMs));
    std::fflush(stdout);
    QByteArray why;
    if (!melvora::bench::dropPageCache(why)) {
      std::printf("# library_build_cold: could not drop the page cache (%s); the cold figures are skipped\n",
                  why.constData());
    } else {
      std::vector<double> cold, coldFind;
      for (int run = 0; run < 3; ++run) {
        melvora::bench::dropPageCache(why);
        cold.push_back(build(false));
        melvora::bench::dropPageCache(why);
        coldFind.push_back(runFindMs(root) / 1000);
      }
      std::printf("library_build_cold_s: %.3f\nlibrary_build_cold_find_s: %.3f\n", melvora::bench::median(cold),
                  melvora::bench::median(coldFind));
    }
    std::fflush(stdout);
  }
  if (!QDir(root).removeRecursively()) std::fprintf(stderr, "could not remove %s\n", qPrintable(root));

  // Searching 200,000 songs as someone types.
  Rng rng{424242};
  melvora::SongCollector collector;
  for (int folder = 0; folder < 2000; ++folder) {
    std::vector<std::string> names;
    const std::string by = artist(rng);
    for (int i = 0; i < 100; ++i) names.push_back(songName(rng, i % 3 ? by : artist(rng), folder * 100 + i) + ".mp4");
    if (folder == 0) names[0] = "SC8123-05 - Queen - Bohemian Rhapsody.zip";
    const std::vector<std::string_view> views(names.begin(), names.end());
    collector.addFolder(QByteArray("/karaoke/") + QByteArray::number(folder) + '/', views);
  }
  const auto catalog = collector.finish(melvora::defaultNamingPatterns());
  std::printf("library_search_songs: %zu\n", catalog->size());
  const Scan scan(*catalog);
  const QStringList queries = {QStringLiteral("queen bohemian"), QStringLiteral("beyonce halo"),
                               QStringLiteral("love"),           QStringLiteral("dancing in the dark"),
                               QStringLiteral("my heart"),       QStringLiteral("zz top"),
                               QStringLiteral("sweet child")};
  std::vector<double> indexed, scanned;
  for (const QString& query : queries) {
    for (qsizetype typed = 1; typed <= query.size(); ++typed) {
      const QString text = query.left(typed);
      QElapsedTimer timer;
      timer.start();
      const std::vector<std::size_t> found = catalog->search(text, 50);
      indexed.push_back(elapsedMs(timer));
      timer.start();
      std::vector<std::size_t> plain = scan.matches(text);
      scanned.push_back(elapsedMs(timer));
      std::vector<std::size_t> all = catalog->search(text, catalog->size());
      std::sort(all.begin(), all.end());
      if (all != plain) fail("the index and the plain scan found different songs");
      if (found.size() != std::min<std::size_t>(50, plain.size())) fail("the capped search gave another count");
    }
    std::fprintf(stderr, "# \"%s\": %zu matches\n", qPrintable(query), scan.matches(query).size());
  }
  if (catalog->search(QStringLiteral("queen bohem"), 1).empty()) fail("\"queen bohem\" found nothing");
  const double p95 = percentile(indexed, 0.95);
  const double scanP95 = percentile(scanned, 0.95);
  std::printf("library_search_ms: %.3f\nlibrary_search_p50_ms: %.3f\nlibrary_search_scan_ms: %.2f\n"
              "library_search_speedup_vs_scan: %.0f\n",
              p95, percentile(indexed, 0.5), scanP95, scanP95 / p95);
  return 0;
}
