/*
 * Keeps LibrarySettings in an INI file through QSettings, starting from defaults() and holding
 * folder paths as bytes with pathToBytes and pathFromBytes. load() and save() each handle the
 * whole file at once. usedPatterns() turns the ticked texts into parsed patterns for the builder.
 */
#include "library/librarysettings.h"

#include "common/pathcodec.h"

#include <QSettings>

namespace melvora {

std::vector<NamingPattern> LibrarySettings::usedPatterns() const {
  std::vector<NamingPattern> used;
  for (const PatternChoice& choice : patterns) {
    if (!choice.used) continue;
    // A text that fails to parse is dropped here, so the result can hold fewer patterns than are
    // ticked.
    if (auto parsed = NamingPattern::parse(choice.text); parsed.pattern) used.push_back(std::move(*parsed.pattern));
  }
  return used;
}

LibrarySettings LibrarySettings::defaults() {
  LibrarySettings settings;
  // Every default text starts ticked; the extra pattern is added after them, unticked.
  for (const QString& text : defaultNamingPatternTexts()) settings.patterns.push_back({text, true});
  settings.patterns.push_back({QStringLiteral("{title} - {artist}"), false});
  return settings;
}

LibrarySettings LibrarySettings::load(const QString& file) {
  LibrarySettings settings = defaults();
  if (file.isEmpty()) return settings;
  QSettings s(file, QSettings::IniFormat);
  // With no folders array, beginReadArray gives 0 and the list stays empty.
  const int folders = s.beginReadArray(QStringLiteral("folders"));
  for (int i = 0; i < folders; ++i) {
    s.setArrayIndex(i);
    const QByteArray path = s.value(QStringLiteral("path")).toByteArray();
    if (!path.isEmpty()) settings.folders.push_back(pathFromBytes(path));
  }
  s.endArray();
  // The defaults stay unless the file has a patterns group; when it has one, its entries replace
  // them wholly.
  if (s.childGroups().contains(QStringLiteral("patterns"))) {
    settings.patterns.clear();
    const int patterns = s.beginReadArray(QStringLiteral("patterns"));
    for (int i = 0; i < patterns; ++i) {
      s.setArrayIndex(i);
      PatternChoice choice{s.value(QStringLiteral("text")).toString(), s.value(QStringLiteral("used")).toBool()};
      if (choice.text.isEmpty()) continue;
      // Kept but unticked, so the host can still see and edit it.
      if (!NamingPattern::parse(choice.text).pattern) choice.used = false;
      settings.patterns.push_back(std::move(choice));
    }
    s.endArray();
  }
  return settings;
}

void LibrarySettings::save(const QString& file) const {
  if (file.isEmpty()) return;
  QSettings s(file, QSettings::IniFormat);
  // Removed before writing so that a shorter list leaves no old entries past its new size.
  s.remove(QStringLiteral("folders"));
  s.beginWriteArray(QStringLiteral("folders"), int(folders.size()));
  for (int i = 0; i < folders.size(); ++i) {
    s.setArrayIndex(i);
    s.setValue(QStringLiteral("path"), pathToBytes(folders[i]));
  }
  s.endArray();
  s.remove(QStringLiteral("patterns"));
  s.beginWriteArray(QStringLiteral("patterns"), int(patterns.size()));
  for (int i = 0; i < int(patterns.size()); ++i) {
    s.setArrayIndex(i);
    s.setValue(QStringLiteral("text"), patterns[std::size_t(i)].text);
    s.setValue(QStringLiteral("used"), patterns[std::size_t(i)].used);
  }
  s.endArray();
  s.sync();
}

}  // namespace melvora
