#include "about/sysinfo.h"

#include "common/appinfo.h"
#include "common/textrules.h"

#include <QByteArray>

#include <algorithm>

namespace melvora {

namespace {

QString decimalOfDword(const QByteArray& bytes) {
  // Little-endian, as stored; a value shorter than four bytes reads as if
  // padded with zero bytes, a longer one by its first four.
  std::uint32_t number = 0;
  const qsizetype count = std::min<qsizetype>(bytes.size(), 4);
  for (qsizetype i = 0; i < count; ++i)
    number |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return decimalText(number);
}

}  // namespace

KeyRead readKeyValue(IRegistry& registry, HKEY root, const QString& keyName, const QString& valueName,
                     QString& keyVal) {
  HKEY key = 0;
  KeyRead outcome = KeyRead::Missing;
  if (registry.RegOpenKeyExA(root, keyName, 0, kSysInfoKeyAccess, &key) == ERROR_SUCCESS) {
    QByteArray buffer(kKeyValueBufferSize, '\0');
    std::uint32_t size = kKeyValueBufferSize;
    std::uint32_t type = REG_NONE;
    const LONG result = registry.RegQueryValueExA(key, valueName, 0, &type, buffer.data(), &size);
    if (result == ERROR_SUCCESS && size > kKeyValueBufferSize) {
      outcome = KeyRead::Missing;  // a registry that claims more than it may have written
    } else if (result == ERROR_SUCCESS && size == 0) {
      outcome = KeyRead::Broken;
    } else if (result == ERROR_SUCCESS) {
      // Only the bytes the query says it wrote count. A text ends at its first
      // NUL: what follows would be cut off silently on the way to exec anyway.
      QByteArray kept = buffer.left(size);
      if (type == REG_SZ) {
        const qsizetype nul = kept.indexOf('\0');
        if (nul >= 0) kept.truncate(nul);
        keyVal = QString::fromUtf8(kept);
      } else if (type == REG_DWORD) {
        keyVal = decimalOfDword(kept);
      }
      outcome = KeyRead::Read;
    }
  }
  if (outcome != KeyRead::Read) keyVal.clear();
  if (key != 0) registry.RegCloseKey(key);
  return outcome;
}

bool GetKeyValue(IRegistry& registry, HKEY KeyRoot, const QString& KeyName, const QString& SubKeyRef,
                 QString& KeyVal) {
  return readKeyValue(registry, KeyRoot, KeyName, SubKeyRef, KeyVal) == KeyRead::Read;
}

QString locateSysInfo(IRegistry& registry, IProcessServices& processes) {
  QString path;
  switch (readKeyValue(registry, HKEY_LOCAL_MACHINE, QString::fromUtf16(kMsinfoKey),
                       QString::fromUtf16(kMsinfoPathValue), path)) {
    case KeyRead::Read: return path;
    case KeyRead::Broken: return QString();
    case KeyRead::Missing: break;
  }
  if (readKeyValue(registry, HKEY_LOCAL_MACHINE, QString::fromUtf16(kMsinfoLocationKey),
                   QString::fromUtf16(kMsinfoLocationValue), path) != KeyRead::Read)
    return QString();
  const QString program = path + QString::fromUtf16(kMsinfoProgram);
  return processes.normalFileExists(program) ? program : QString();
}

bool StartSysInfo(IRegistry& registry, IProcessServices& processes, IDialogs& dialogs) {
  const QString program = locateSysInfo(registry, processes);
  if (!program.isEmpty() && processes.startDetached(program)) return true;
  dialogs.messageBox(QString::fromUtf16(kSysInfoUnavailable), IDialogs::Icon::None, appTitle());
  return false;
}

}  // namespace melvora
