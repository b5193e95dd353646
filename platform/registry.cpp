/*
 * MemoryRegistry stores keys in one map keyed by root and case-folded path, each holding values by
 * case-folded name, and hands out numbered handles that remember a key's root, path and the access
 * it was opened with. Opening resolves a subkey below a predefined root or an open handle,
 * querying looks the key up again through the handle, closing drops the handle. SystemRegistry
 * wraps a MemoryRegistry whose machine root refuses write access, rewriting the two
 * system-information values before each open from HKEY_LOCAL_MACHINE.
 */
#include "platform/registry.h"

#include <utility>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstring>

namespace melvora {

// Handles start at 0x100 and grow by 4, below this range, so a handle is not taken for a root.
bool MemoryRegistry::isPredefined(HKEY key) { return key >= HKEY_CLASSES_ROOT && key <= HKEY_USERS; }

// For parent "software" and keyPath "Shared Tools\MSINFO" the result is "software\shared
// tools\msinfo"; "A\\B" or a trailing "\" has an empty part and gives false.
bool MemoryRegistry::joinPath(const QString& parent, const QString& keyPath, QString& joined) {
  joined = parent;
  if (keyPath.isEmpty()) return true;
  const QStringList parts = keyPath.split(u'\\');
  for (const QString& part : parts) {
    if (part.isEmpty()) return false;
    if (!joined.isEmpty()) joined += u'\\';
    joined += part.toCaseFolded();
  }
  return true;
}

MemoryRegistry::Key& MemoryRegistry::makeKey(HKEY root, const QString& keyPath) {
  QString folded;
  joinPath(QString(), keyPath, folded);
  // Every key on the way exists too, so each can be opened on its own.
  keys_[{root, QString()}];
  qsizetype from = 0;
  while (true) {
    const qsizetype cut = folded.indexOf(u'\\', from);
    if (cut < 0) break;
    // For "a\b\c" this loop adds "a" and "a\b", and the return adds "a\b\c"; operator[] makes each
    // entry only when it is missing.
    keys_[{root, folded.left(cut)}];
    from = cut + 1;
  }
  return keys_[{root, folded}];
}

const MemoryRegistry::Key* MemoryRegistry::findKey(HKEY root, const QString& foldedPath) const {
  static const Key kEmptyRoot;
  auto it = keys_.find({root, foldedPath});
  if (it != keys_.end()) return &it->second;
  // The root itself is always found, through one shared empty Key when nothing was stored under
  // it; any other path not in keys_ gives null.
  return foldedPath.isEmpty() ? &kEmptyRoot : nullptr;
}

void MemoryRegistry::createKey(HKEY root, const QString& keyPath) { makeKey(root, keyPath); }

void MemoryRegistry::setValue(HKEY root, const QString& keyPath, const QString& name, std::uint32_t type,
                              const QByteArray& data) {
  makeKey(root, keyPath).values[name.toCaseFolded()] = Value{type, data};
}

void MemoryRegistry::setString(HKEY root, const QString& keyPath, const QString& name, const QString& text) {
  // "ab" is stored as the three bytes a, b, NUL.
  QByteArray bytes = text.toUtf8();
  bytes.append('\0');
  setValue(root, keyPath, name, REG_SZ, bytes);
}

void MemoryRegistry::setDword(HKEY root, const QString& keyPath, const QString& name, std::uint32_t number) {
  QByteArray bytes(4, '\0');
  // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((number >> (8 * i)) & 0xFFu);
  setValue(root, keyPath, name, REG_DWORD, bytes);
}

void MemoryRegistry::removeValue(HKEY root, const QString& keyPath, const QString& name) {
  QString folded;
  // A path with an empty part, or a key never made, leaves everything as it is.
  if (!joinPath(QString(), keyPath, folded)) return;
  auto it = keys_.find({root, folded});
  if (it != keys_.end()) it->second.values.erase(name.toCaseFolded());
}

void MemoryRegistry::refuseWriteAccess(HKEY root, bool refuse) {
  if (refuse)
    writeRefused_.insert(root);
  else
    writeRefused_.erase(root);
}

LONG MemoryRegistry::RegOpenKeyExA(HKEY root, const QString& subKey, std::uint32_t options, std::uint32_t access,
                                   HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = 0;
  if (options != 0) return ERROR_INVALID_PARAMETER;

  HKEY tree = root;
  QString parent;
  // Any other root must be an open handle; its tree and path become the base the subkey is joined
  // to.
  if (!isPredefined(root)) {
    auto it = handles_.find(root);
    if (it == handles_.end()) return ERROR_INVALID_HANDLE;
    tree = it->second.root;
    parent = it->second.path;
  }
  QString path;
  if (!joinPath(parent, subKey, path) || findKey(tree, path) == nullptr) return ERROR_FILE_NOT_FOUND;
  // Only the tree's write refusal is checked; KEY_READ shares no bit with kKeyWriteRights, so
  // read-only opens pass.
  if ((access & kKeyWriteRights) != 0 && writeRefused_.count(tree) != 0) return ERROR_ACCESS_DENIED;

  // nextHandle_ only grows, so a closed handle's number is not handed out again.
  const HKEY handle = nextHandle_;
  nextHandle_ += 4;
  handles_[handle] = Handle{tree, path, access};
  *result = handle;
  return ERROR_SUCCESS;
}

LONG MemoryRegistry::RegQueryValueExA(HKEY key, const QString& valueName, std::uint32_t reserved, std::uint32_t* type,
                                      char* data, std::uint32_t* dataSize) {
  // A buffer without its size is refused; a size without a buffer asks only for the byte count.
  if (reserved != 0 || (data != nullptr && dataSize == nullptr)) return ERROR_INVALID_PARAMETER;
  const Key* found = nullptr;
  if (isPredefined(key)) {
    found = findKey(key, QString());
  } else {
    auto it = handles_.find(key);
    if (it == handles_.end()) return ERROR_INVALID_HANDLE;
    if ((it->second.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    found = findKey(it->second.root, it->second.path);
    if (found == nullptr) return ERROR_KEY_DELETED;
  }
  auto value = found->values.find(valueName.toCaseFolded());
  if (value == found->values.end()) return ERROR_FILE_NOT_FOUND;

  // With REG_SZ "abc" (four bytes) and *dataSize 3, nothing is copied, *dataSize becomes 4 and
  // ERROR_MORE_DATA is returned; *type is filled before this check, so it is set then too.
  const auto needed = static_cast<std::uint32_t>(value->second.data.size());
  if (type != nullptr) *type = value->second.type;
  if (dataSize == nullptr) return ERROR_SUCCESS;
  if (data != nullptr) {
    if (*dataSize < needed) {
      *dataSize = needed;
      return ERROR_MORE_DATA;
    }
    if (needed > 0) std::memcpy(data, value->second.data.constData(), needed);
  }
  *dataSize = needed;
  return ERROR_SUCCESS;
}

LONG MemoryRegistry::RegCloseKey(HKEY key) {
  if (isPredefined(key)) return ERROR_SUCCESS;
  // Closing a root always succeeds; closing a handle a second time finds nothing and gives
  // ERROR_INVALID_HANDLE.
  return handles_.erase(key) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

QStringList systemInfoProgramNames() {
  // Hardware/system profilers first; the system monitors of the big desktops
  // as a fallback, since they at least show the machine's resources.
  return {QStringLiteral("hardinfo2"),  QStringLiteral("hardinfo"),
          QStringLiteral("kinfocenter"), QStringLiteral("cpu-x"),
          QStringLiteral("gnome-system-monitor"), QStringLiteral("mate-system-monitor")};
}

QString findSystemInfoProgram(const QStringList& searchPaths) {
  for (const QString& name : systemInfoProgramNames()) {
    const QString found = QStandardPaths::findExecutable(name, searchPaths);
    if (!found.isEmpty()) return found;
  }
  return QString();
}

SystemRegistry::SystemRegistry(QStringList searchPaths) : searchPaths_(std::move(searchPaths)) {
  // The machine's part is filled each time it is opened, not here: looking
  // for the system-information program walks the whole search path, at
  // every start otherwise.
  tree_.refuseWriteAccess(HKEY_LOCAL_MACHINE);
}

void SystemRegistry::refreshMachineTree() {
  const QString key = QString::fromUtf16(kMsinfoKey), pathValue = QString::fromUtf16(kMsinfoPathValue);
  const QString locationKey = QString::fromUtf16(kMsinfoLocationKey);
  const QString locationValue = QString::fromUtf16(kMsinfoLocationValue);
  const QString program = findSystemInfoProgram(searchPaths_);
  // With no program found both values are removed, so one uninstalled since the last open
  // disappears; the keys themselves stay.
  if (program.isEmpty()) {
    tree_.removeValue(HKEY_LOCAL_MACHINE, key, pathValue);
    tree_.removeValue(HKEY_LOCAL_MACHINE, locationKey, locationValue);
    return;
  }
  tree_.setString(HKEY_LOCAL_MACHINE, key, pathValue, program);
  // For "/usr/bin/hardinfo2" the location value is "/usr/bin".
  tree_.setString(HKEY_LOCAL_MACHINE, locationKey, locationValue, QFileInfo(program).absolutePath());
}

LONG SystemRegistry::RegOpenKeyExA(HKEY root, const QString& subKey, std::uint32_t options, std::uint32_t access,
                                   HKEY* result) {
  // Only opens from HKEY_LOCAL_MACHINE itself refresh; opening below an already open machine
  // handle, and queries, read the values as last refreshed.
  if (root == HKEY_LOCAL_MACHINE) refreshMachineTree();
  return tree_.RegOpenKeyExA(root, subKey, options, access, result);
}

LONG SystemRegistry::RegQueryValueExA(HKEY key, const QString& valueName, std::uint32_t reserved, std::uint32_t* type,
                                      char* data, std::uint32_t* dataSize) {
  return tree_.RegQueryValueExA(key, valueName, reserved, type, data, dataSize);
}

LONG SystemRegistry::RegCloseKey(HKEY key) { return tree_.RegCloseKey(key); }

}  // namespace melvora
