// The registry stand-ins: buffer rules, result codes, key paths and access,
// and the machine tree the program sees on Linux.
#include "platform/registry.h"
#include "tests/about/scripts.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace melvora {
namespace {

const QString kKey = QStringLiteral("SOFTWARE\\Vendor\\Tool");

// Each test starts with the text "abc" stored as Name under kKey in the machine tree.
class MemoryRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { reg.setString(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Name"), QStringLiteral("abc")); }

  // Uses EXPECT because ASSERT cannot return a value. A failed open marks the test failed and
  // returns the handle left by RegOpenKeyExA, which OpenResults shows is 0.
  HKEY open(const QString& path, std::uint32_t access = KEY_READ) {
    HKEY key = 0;
    EXPECT_EQ(reg.RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, access, &key), ERROR_SUCCESS) << path.toStdString();
    return key;
  }

  MemoryRegistry reg;
};

// "abc" needs 4 bytes with its NUL. The returned size is always 4 and the type always REG_SZ. Data
// is copied only when the buffer holds all 4 bytes; 3 bytes or none gives ERROR_MORE_DATA, and a
// null buffer is a plain size query.
TEST_F(MemoryRegistryTest, QueryFollowsTheBufferRules) {
  struct Case {
    const char* what;
    bool withBuffer;
    std::uint32_t sizeIn;
    LONG result;
    std::uint32_t sizeOut;
    bool copied;
  };
  const Case cases[] = {
      {"exact fit, NUL included", true, 4, ERROR_SUCCESS, 4, true},
      {"roomy buffer", true, 64, ERROR_SUCCESS, 4, true},
      {"one byte short", true, 3, ERROR_MORE_DATA, 4, false},
      {"no room at all", true, 0, ERROR_MORE_DATA, 4, false},
      {"size query without buffer", false, 0, ERROR_SUCCESS, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HKEY key = open(kKey);
    char buffer[64];
    // The buffer is filled with 'x' so any byte written by a refused query shows up.
    std::memset(buffer, 'x', sizeof buffer);
    std::uint32_t type = 0;
    std::uint32_t size = c.sizeIn;
    EXPECT_EQ(reg.RegQueryValueExA(key, QStringLiteral("Name"), 0, &type, c.withBuffer ? buffer : nullptr, &size),
              c.result);
    EXPECT_EQ(size, c.sizeOut);
    EXPECT_EQ(type, REG_SZ);
    if (c.copied)
      EXPECT_EQ(std::memcmp(buffer, "abc\0", 4), 0);
    else
      EXPECT_EQ(buffer[0], 'x') << "nothing may be written when the data does not fit";
    EXPECT_EQ(reg.RegCloseKey(key), ERROR_SUCCESS);
  }
  // Every case closes the key it opened, so no handle may remain open after the loop.
  EXPECT_EQ(reg.openHandleCount(), 0);
}

// Write access to the machine tree is refused, while the user tree holds its own value. The cases
// show that a missing key is reported before access is judged, and that an empty path part or
// non-zero options are errors.
TEST_F(MemoryRegistryTest, OpenResults) {
  reg.refuseWriteAccess(HKEY_LOCAL_MACHINE);
  reg.setString(HKEY_CURRENT_USER, kKey, QStringLiteral("Name"), QStringLiteral("mine"));
  struct Case {
    const char* what;
    HKEY root;
    QString path;
    std::uint32_t options;
    std::uint32_t access;
    LONG result;
  };
  const Case cases[] = {
      {"the key", HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, ERROR_SUCCESS},
      {"letter case ignored", HKEY_LOCAL_MACHINE, QStringLiteral("software\\VENDOR\\tool"), 0, KEY_READ, ERROR_SUCCESS},
      {"a key on the way", HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE"), 0, KEY_READ, ERROR_SUCCESS},
      {"the root itself", HKEY_LOCAL_MACHINE, QString(), 0, KEY_READ, ERROR_SUCCESS},
      {"missing key", HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Nobody"), 0, KEY_READ, ERROR_FILE_NOT_FOUND},
      {"empty part", HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\\\Vendor"), 0, KEY_READ, ERROR_FILE_NOT_FOUND},
      {"other tree", HKEY_USERS, kKey, 0, KEY_READ, ERROR_FILE_NOT_FOUND},
      {"write rights, machine tree", HKEY_LOCAL_MACHINE, kKey, 0, 0x2003F, ERROR_ACCESS_DENIED},
      {"set value alone, machine tree", HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
       ERROR_ACCESS_DENIED},
      {"missing key before access", HKEY_LOCAL_MACHINE, QStringLiteral("X"), 0, 0x2003F, ERROR_FILE_NOT_FOUND},
      {"write rights, user tree", HKEY_CURRENT_USER, kKey, 0, 0x2003F, ERROR_SUCCESS},
      {"options not 0", HKEY_LOCAL_MACHINE, kKey, 1, KEY_READ, ERROR_INVALID_PARAMETER},
      {"not a root nor an open key", 0x1234, kKey, 0, KEY_READ, ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The starting value 0xDEAD makes sure a failed open actively writes 0, rather than leaving
    // the handle untouched.
    HKEY key = 0xDEAD;
    EXPECT_EQ(reg.RegOpenKeyExA(c.root, c.path, c.options, c.access, &key), c.result);
    if (c.result == ERROR_SUCCESS) {
      EXPECT_NE(key, 0u);
      EXPECT_EQ(reg.RegCloseKey(key), ERROR_SUCCESS);
    } else {
      EXPECT_EQ(key, 0u);
    }
  }
  EXPECT_EQ(reg.openHandleCount(), 0);
}

// An open key works as a root for a relative path, and value names ignore letter case. A handle
// closes only once, after which queries on it fail. Closing the parent key leaves the child open.
TEST_F(MemoryRegistryTest, OpenKeyServesAsRootAndHandlesCloseOnce) {
  const HKEY software = open(QStringLiteral("SOFTWARE"));
  HKEY tool = 0;
  ASSERT_EQ(reg.RegOpenKeyExA(software, QStringLiteral("Vendor\\Tool"), 0, KEY_READ, &tool), ERROR_SUCCESS);
  std::uint32_t size = 0;
  EXPECT_EQ(reg.RegQueryValueExA(tool, QStringLiteral("NAME"), 0, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(reg.RegQueryValueExA(tool, QStringLiteral("Other"), 0, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);

  EXPECT_EQ(reg.RegCloseKey(software), ERROR_SUCCESS);
  EXPECT_EQ(reg.RegCloseKey(software), ERROR_INVALID_HANDLE);
  EXPECT_EQ(reg.RegCloseKey(0), ERROR_INVALID_HANDLE);
  EXPECT_EQ(reg.RegQueryValueExA(software, QStringLiteral("Name"), 0, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(reg.RegCloseKey(tool), ERROR_SUCCESS);
  EXPECT_EQ(reg.openHandleCount(), 0);
}

// A key opened only to enumerate subkeys may not be queried. A reserved argument other than 0, or
// a null size pointer next to a buffer, is an invalid parameter.
TEST_F(MemoryRegistryTest, QueryNeedsTheQueryRight) {
  const HKEY key = open(kKey, KEY_ENUMERATE_SUB_KEYS);
  std::uint32_t size = 0;
  EXPECT_EQ(reg.RegQueryValueExA(key, QStringLiteral("Name"), 0, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
  char buffer[8];
  size = sizeof buffer;
  const HKEY readable = open(kKey);
  EXPECT_EQ(reg.RegQueryValueExA(readable, QStringLiteral("Name"), 1, nullptr, buffer, &size),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(reg.RegQueryValueExA(readable, QStringLiteral("Name"), 0, nullptr, buffer, nullptr),
            ERROR_INVALID_PARAMETER);
  reg.RegCloseKey(key);
  reg.RegCloseKey(readable);
}

// 0x0102A0FF is stored lowest byte first, as FF A0 02 01. The text "é" takes 2 UTF-8 bytes plus
// its NUL, so 3 in all.
TEST(RegistryValues, DwordIsLittleEndianAndTextCarriesItsNul) {
  MemoryRegistry reg;
  reg.setDword(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("N"), 0x0102A0FFu);
  reg.setString(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("T"), QStringLiteral("\u00e9"));
  HKEY key = 0;
  ASSERT_EQ(reg.RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  unsigned char buffer[8] = {};
  std::uint32_t size = sizeof buffer;
  std::uint32_t type = 0;
  ASSERT_EQ(reg.RegQueryValueExA(key, QStringLiteral("N"), 0, &type, reinterpret_cast<char*>(buffer), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  ASSERT_EQ(size, 4u);
  EXPECT_EQ(buffer[0], 0xFF);
  EXPECT_EQ(buffer[1], 0xA0);
  EXPECT_EQ(buffer[2], 0x02);
  EXPECT_EQ(buffer[3], 0x01);
  size = sizeof buffer;
  ASSERT_EQ(reg.RegQueryValueExA(key, QStringLiteral("T"), 0, &type, reinterpret_cast<char*>(buffer), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, 3u) << "two UTF-8 bytes and the NUL";
  reg.RegCloseKey(key);
}

// --- The machine tree on Linux ---------------------------------------------

QString readMachineValue(IRegistry& reg, const QString& keyPath, const QString& name, LONG* result) {
  // Opens with read rights only and queries into a 1024-byte buffer. The key is closed before the
  // result is checked, so no handle is left whichever way the query goes.
  HKEY key = 0;
  *result = reg.RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key);
  if (*result != ERROR_SUCCESS) return QString();
  char buffer[1024];
  std::uint32_t size = sizeof buffer;
  std::uint32_t type = 0;
  *result = reg.RegQueryValueExA(key, name, 0, &type, buffer, &size);
  reg.RegCloseKey(key);
  if (*result != ERROR_SUCCESS) return QString();
  EXPECT_EQ(type, REG_SZ);
  EXPECT_GT(size, 0u);
  // A string value must end in its NUL; the returned text drops that last byte.
  EXPECT_EQ(buffer[size - 1], '\0');
  return QString::fromUtf8(buffer, size - 1);
}

const QString kPathKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
const QString kLocationKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");

// Four scripts: the first is not executable and the other three are. The PATH must name the
// last-written script, so it stands ahead of the other two in the registry's list. MSINFO must
// give the folder's absolute path.
TEST(SystemRegistryTest, NamesTheFirstInstalledProgramOfTheList) {
  QTemporaryDir bin;
  ASSERT_TRUE(bin.isValid());
  const QString marker = bin.filePath(QStringLiteral("marker"));
  // Not executable: does not count as installed.
  ASSERT_TRUE(test::writeMarkerScript(bin.filePath(QStringLiteral("hardinfo2")), marker, false));
  ASSERT_TRUE(test::writeMarkerScript(bin.filePath(QStringLiteral("gnome-system-monitor")), marker));
  ASSERT_TRUE(test::writeMarkerScript(bin.filePath(QStringLiteral("kinfocenter")), marker));
  ASSERT_TRUE(test::writeMarkerScript(bin.filePath(QStringLiteral("hardinfo")), marker));

  SystemRegistry reg({bin.path()});
  LONG result = -1;
  EXPECT_EQ(readMachineValue(reg, kPathKey, QStringLiteral("PATH"), &result), bin.filePath(QStringLiteral("hardinfo")));
  EXPECT_EQ(result, ERROR_SUCCESS);
  EXPECT_EQ(readMachineValue(reg, kLocationKey, QStringLiteral("MSINFO"), &result), QDir(bin.path()).absolutePath());
  EXPECT_EQ(result, ERROR_SUCCESS);

  HKEY key = 0;
  // The access mask the cases call "write rights" is refused on this tree, and the handle comes
  // back 0.
  EXPECT_EQ(reg.RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPathKey, 0, 0x2003F, &key), ERROR_ACCESS_DENIED);
  EXPECT_EQ(key, 0u);
}

// The same registry object follows the folder as it changes: nothing is found at first, the script
// is found once written, and it is gone again once removed. So it looks at each query, not once at
// construction.
TEST(SystemRegistryTest, AbsentWithoutAProgramAndFoundOnceInstalled) {
  QTemporaryDir bin;
  ASSERT_TRUE(bin.isValid());
  SystemRegistry reg({bin.path()});
  LONG result = -1;
  EXPECT_EQ(readMachineValue(reg, kPathKey, QStringLiteral("PATH"), &result), QString());
  EXPECT_EQ(result, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(readMachineValue(reg, kLocationKey, QStringLiteral("MSINFO"), &result), QString());
  EXPECT_EQ(result, ERROR_FILE_NOT_FOUND);

  ASSERT_TRUE(test::writeMarkerScript(bin.filePath(QStringLiteral("cpu-x")), bin.filePath(QStringLiteral("m"))));
  EXPECT_EQ(readMachineValue(reg, kPathKey, QStringLiteral("PATH"), &result), bin.filePath(QStringLiteral("cpu-x")));
  EXPECT_EQ(result, ERROR_SUCCESS);

  ASSERT_TRUE(QFile::remove(bin.filePath(QStringLiteral("cpu-x"))));
  EXPECT_EQ(readMachineValue(reg, kPathKey, QStringLiteral("PATH"), &result), QString());
  EXPECT_EQ(result, ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace melvora
