// Read-only registry stand-ins: open a key, read one value, close the key,
// with the result codes, value types and buffer rules the About box
// expects of a Windows registry.
//
// Keys are named by paths whose parts are separated by "\" (they are key
// names, not file paths), matched without regard to letter case. Values are
// bytes with a type; text is UTF-8 and carries its terminating NUL, as a
// value written by a Windows program usually does.
//
// Buffer rules of RegQueryValueExA:
//   - in: *dataSize is the size of the buffer at data;
//   - the data fits: it is copied, *dataSize becomes its byte count, 0;
//   - it does not fit: nothing is copied, *dataSize becomes the byte count
//     needed, ERROR_MORE_DATA (234);
//   - data null: only *dataSize (and *type) are filled, 0.
//
// MemoryRegistry is a tree in memory (tests fill it); SystemRegistry is the
// one the program uses on Linux: its machine tree names the desktop's
// system-information program, see below.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <set>

namespace melvora {

using HKEY = std::uint32_t;
using LONG = std::int32_t;

inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;

inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_KEY_DELETED = 1018;

inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;

// Access rights of a key.
inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr std::uint32_t KEY_NOTIFY = 0x0010;
inline constexpr std::uint32_t KEY_CREATE_LINK = 0x0020;
inline constexpr std::uint32_t READ_CONTROL = 0x00020000;
inline constexpr std::uint32_t KEY_READ = 0x00020019;
// Every right that changes a key, its values or its security.
inline constexpr std::uint32_t kKeyWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK |
                                                 0x00010000u /* DELETE */ | 0x00040000u /* WRITE_DAC */ |
                                                 0x00080000u /* WRITE_OWNER */ | 0x10000000u /* GENERIC_ALL */ |
                                                 0x40000000u /* GENERIC_WRITE */;

class IRegistry {
 public:
  virtual ~IRegistry() = default;

  // Opens subKey under root (a predefined root or an open key); an empty
  // subKey opens root itself. options must be 0. On success *result is a
  // new handle to close with RegCloseKey; on failure it is 0.
  virtual LONG RegOpenKeyExA(HKEY root, const QString& subKey, std::uint32_t options, std::uint32_t access,
                             HKEY* result) = 0;
  // Reads the value valueName of an open key by the buffer rules above;
  // type, data and dataSize may each be null. reserved must be 0.
  virtual LONG RegQueryValueExA(HKEY key, const QString& valueName, std::uint32_t reserved, std::uint32_t* type,
                                char* data, std::uint32_t* dataSize) = 0;
  virtual LONG RegCloseKey(HKEY key) = 0;
};

class MemoryRegistry final : public IRegistry {
 public:
  // Filling the tree; missing keys on the way are created.
  void createKey(HKEY root, const QString& keyPath);
  void setValue(HKEY root, const QString& keyPath, const QString& name, std::uint32_t type, const QByteArray& data);
  void setString(HKEY root, const QString& keyPath, const QString& name, const QString& text);  // REG_SZ + NUL
  void setDword(HKEY root, const QString& keyPath, const QString& name, std::uint32_t number);  // little-endian
  void removeValue(HKEY root, const QString& keyPath, const QString& name);

  // Refuses opening keys of root with any write right, as Windows does for
  // an ordinary user under the machine tree.
  void refuseWriteAccess(HKEY root, bool refuse = true);

  int openHandleCount() const { return static_cast<int>(handles_.size()); }

  LONG RegOpenKeyExA(HKEY root, const QString& subKey, std::uint32_t options, std::uint32_t access,
                     HKEY* result) override;
  LONG RegQueryValueExA(HKEY key, const QString& valueName, std::uint32_t reserved, std::uint32_t* type, char* data,
                        std::uint32_t* dataSize) override;
  LONG RegCloseKey(HKEY key) override;

 private:
  struct Value {
    std::uint32_t type = REG_NONE;
    QByteArray data;
  };
  struct Key {
    std::map<QString, Value> values;  // by case-folded name
  };
  struct Handle {
    HKEY root = 0;
    QString path;  // case-folded, parts joined by "\"
    std::uint32_t access = 0;
  };

  static bool isPredefined(HKEY key);
  // The case-folded path of keyPath below parent ("" for the root itself);
  // false when the path has an empty part.
  static bool joinPath(const QString& parent, const QString& keyPath, QString& joined);
  Key& makeKey(HKEY root, const QString& keyPath);
  const Key* findKey(HKEY root, const QString& foldedPath) const;

  std::map<std::pair<HKEY, QString>, Key> keys_;
  std::set<HKEY> writeRefused_;
  std::map<HKEY, Handle> handles_;
  HKEY nextHandle_ = 0x100;
};

// Where the machine tree names the system-information program: the program
// itself, and the folder that holds it.
inline constexpr char16_t kMsinfoKey[] = u"SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
inline constexpr char16_t kMsinfoPathValue[] = u"PATH";
inline constexpr char16_t kMsinfoLocationKey[] = u"SOFTWARE\\Microsoft\\Shared Tools Location";
inline constexpr char16_t kMsinfoLocationValue[] = u"MSINFO";

// The programs looked for, in this order, to stand for the system-information
// program: hardinfo2, hardinfo, kinfocenter, cpu-x, gnome-system-monitor,
// mate-system-monitor.
QStringList systemInfoProgramNames();

// The full path of the first of those found as an executable file in
// searchPaths (the folders on PATH when empty); "" when none is.
QString findSystemInfoProgram(const QStringList& searchPaths = {});

// The registry as the program sees it on Linux. The machine tree
// (HKEY_LOCAL_MACHINE) holds kMsinfoKey value kMsinfoPathValue (the
// program's full path) and kMsinfoLocationKey value kMsinfoLocationValue
// (the folder holding it) when a system-information program is installed,
// and neither otherwise. They are looked up afresh at
// every open, so a program installed meanwhile is found. Keys of the machine
// tree are never opened with write rights.
class SystemRegistry final : public IRegistry {
 public:
  explicit SystemRegistry(QStringList searchPaths = {});

  LONG RegOpenKeyExA(HKEY root, const QString& subKey, std::uint32_t options, std::uint32_t access,
                     HKEY* result) override;
  LONG RegQueryValueExA(HKEY key, const QString& valueName, std::uint32_t reserved, std::uint32_t* type, char* data,
                        std::uint32_t* dataSize) override;
  LONG RegCloseKey(HKEY key) override;

 private:
  void refreshMachineTree();

  QStringList searchPaths_;
  MemoryRegistry tree_;
};

}  // namespace melvora
