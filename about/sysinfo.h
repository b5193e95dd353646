// Finding and starting the system-information program for the About box,
// through the registry stand-ins, without widgets.
//
// StartSysInfo's road:
//   1. kMsinfoKey value kMsinfoPathValue read (platform/registry.h): start
//      it as read (not tested for existence first).
//   2. Otherwise kMsinfoLocationKey value kMsinfoLocationValue (a folder):
//      start folder + kMsinfoProgram when a normal file is there.
//   3. Anything else - a value that cannot be read, a failed start - ends
//      in the one message kSysInfoUnavailable. Started or told, never both.
#pragma once

#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/registry.h"

#include <QString>

namespace melvora {

inline constexpr char16_t kSysInfoUnavailable[] = u"System Information Is Unavailable At This Time";
// The program's file in the folder kMsinfoLocationKey names
// (platform/registry.h holds the key names).
inline constexpr char16_t kMsinfoProgram[] = u"/MSINFO32.EXE";

// Keys are opened for reading only: asking for write rights as well gets
// the open refused for an ordinary user, although reading would be allowed.
inline constexpr std::uint32_t kSysInfoKeyAccess = KEY_READ;
// The largest value read, in bytes, a text's NUL included.
inline constexpr std::uint32_t kKeyValueBufferSize = 1024;

enum class KeyRead {
  Read,     // keyVal holds the value (or is unchanged for a type not handled)
  Missing,  // no such key or value, the open refused, or the value too long
  Broken,   // the value is there but holds no bytes at all
};

// Reads value valueName of key keyName under root into keyVal:
//  - REG_SZ: the text, up to its first NUL if it has one;
//  - REG_DWORD: the number in plain decimal ("1290" for 0x50A);
//  - any other type: keyVal keeps what it held.
// On anything but Read, keyVal becomes "". The key is always closed again.
KeyRead readKeyValue(IRegistry& registry, HKEY root, const QString& keyName, const QString& valueName,
                     QString& keyVal);

// True when the value was read (readKeyValue gave Read).
bool GetKeyValue(IRegistry& registry, HKEY KeyRoot, const QString& KeyName, const QString& SubKeyRef,
                 QString& KeyVal);

// The program the registry names, or "" when it names none usable.
QString locateSysInfo(IRegistry& registry, IProcessServices& processes);

// Starts the system-information program, or shows kSysInfoUnavailable (OK
// only, application title). True when a program was started.
bool StartSysInfo(IRegistry& registry, IProcessServices& processes, IDialogs& dialogs);

}  // namespace melvora
