// GetKeyValue over an in-memory registry, and StartSysInfo's road from the
// registry to a started program or the one message.
#include "about/sysinfo.h"
#include "common/appinfo.h"
#include "tests/about/scripts.h"
#include "tests/support/fakedialogs.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace melvora {
namespace {

const QString kKey = QStringLiteral("SOFTWARE\\Vendor\\Tool");
const QString kValue = QStringLiteral("Value");

// Each case fills a fresh registry that refuses write access, then reads starting from "entry".
// Text stops at its first NUL. Numbers come out in decimal, and a short number is read from the
// bytes it has. Expandable or binary values return true but leave "entry" as it was. Missing
// values and zero sizes return false with an empty result.
TEST(GetKeyValue, ReadsByTypeAndSize) {
  struct Case {
    const char* what;
    std::function<void(MemoryRegistry&)> fill;
    bool read;
    QString keyVal;  // with "entry" held on entry
  };
  // 1023 'a' plus the NUL is exactly 1024 bytes and reads in full. Appending 'b' makes 1025 bytes,
  // which fails and clears keyVal.
  const QString exactly1024 = QString(1023, u'a');  // + NUL = 1024 bytes
  // raw stores its bytes exactly as given, with no NUL added. This is needed for the cases that
  // setString cannot make.
  const auto raw = [](std::uint32_t type, QByteArray bytes) {
    return [type, bytes](MemoryRegistry& r) { r.setValue(HKEY_LOCAL_MACHINE, kKey, kValue, type, bytes); };
  };
  const Case cases[] = {
      {"text", [](MemoryRegistry& r) { r.setString(HKEY_LOCAL_MACHINE, kKey, kValue, QStringLiteral("/usr/bin/x")); },
       true, QStringLiteral("/usr/bin/x")},
      {"empty text (only its NUL)", raw(REG_SZ, QByteArray(1, '\0')), true, QString()},
      {"text of exactly 1024 bytes",
       [&](MemoryRegistry& r) { r.setString(HKEY_LOCAL_MACHINE, kKey, kValue, exactly1024); }, true, exactly1024},
      {"text one byte longer",
       [&](MemoryRegistry& r) { r.setString(HKEY_LOCAL_MACHINE, kKey, kValue, exactly1024 + u'b'); }, false,
       QString()},
      {"text without its NUL", raw(REG_SZ, QByteArrayLiteral("abc")), true, QStringLiteral("abc")},
      {"text with a NUL inside", raw(REG_SZ, QByteArray("abc\0def\0", 8)), true, QStringLiteral("abc")},
      {"UTF-8 text: bytes are not characters",
       [](MemoryRegistry& r) { r.setString(HKEY_LOCAL_MACHINE, kKey, kValue, QStringLiteral("caf\u00e9 \u266b")); },
       true, QStringLiteral("caf\u00e9 \u266b")},
      {"32-bit number", [](MemoryRegistry& r) { r.setDword(HKEY_LOCAL_MACHINE, kKey, kValue, 0x050A); }, true,
       QStringLiteral("1290")},
      {"32-bit number 256", [](MemoryRegistry& r) { r.setDword(HKEY_LOCAL_MACHINE, kKey, kValue, 0x100); }, true,
       QStringLiteral("256")},
      {"32-bit number 0", [](MemoryRegistry& r) { r.setDword(HKEY_LOCAL_MACHINE, kKey, kValue, 0); }, true,
       QStringLiteral("0")},
      {"largest 32-bit number",
       [](MemoryRegistry& r) { r.setDword(HKEY_LOCAL_MACHINE, kKey, kValue, 0xFFFFFFFFu); }, true,
       QStringLiteral("4294967295")},
      {"short number", raw(REG_DWORD, QByteArray(1, '\x07')), true, QStringLiteral("7")},
      {"expandable text keeps KeyVal", raw(REG_EXPAND_SZ, QByteArray("%HOME%\0", 7)), true,
       QStringLiteral("entry")},
      {"binary keeps KeyVal", raw(REG_BINARY, QByteArray("\x01\x02", 2)), true, QStringLiteral("entry")},
      {"missing key", [](MemoryRegistry&) {}, false, QString()},
      {"missing value",
       [](MemoryRegistry& r) { r.setString(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Other"), QStringLiteral("x")); },
       false, QString()},
      {"size 0", raw(REG_SZ, QByteArray()), false, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryRegistry reg;
    reg.refuseWriteAccess(HKEY_LOCAL_MACHINE);  // read-only opening must suffice
    c.fill(reg);
    QString keyVal = QStringLiteral("entry");
    EXPECT_EQ(GetKeyValue(reg, HKEY_LOCAL_MACHINE, kKey, kValue, keyVal), c.read);
    EXPECT_EQ(keyVal, c.keyVal);
    // The handle count must be zero after every case, whether the read succeeded or failed.
    EXPECT_EQ(reg.openHandleCount(), 0) << "the key must be closed on every road";
  }
}

// readKeyValue tells a zero-sized value (Broken) from an absent one (Missing). GetKeyValue returns
// false for both.
TEST(GetKeyValue, SizeZeroIsBrokenNotMissing) {
  MemoryRegistry reg;
  reg.setValue(HKEY_LOCAL_MACHINE, kKey, kValue, REG_SZ, QByteArray());
  QString keyVal;
  EXPECT_EQ(readKeyValue(reg, HKEY_LOCAL_MACHINE, kKey, kValue, keyVal), KeyRead::Broken);
  EXPECT_EQ(readKeyValue(reg, HKEY_LOCAL_MACHINE, kKey, QStringLiteral("nope"), keyVal), KeyRead::Missing);
}

// A registry that claims more bytes than the buffer it was given.
class OverclaimingRegistry final : public IRegistry {
 public:
  // Every open succeeds and yields the handle 0x42, whatever path is asked for.
  LONG RegOpenKeyExA(HKEY, const QString&, std::uint32_t, std::uint32_t, HKEY* result) override {
    *result = 0x42;
    return ERROR_SUCCESS;
  }
  // Writes one byte and then claims 5000, far more than the 1024 bytes the longest readable text
  // takes.
  LONG RegQueryValueExA(HKEY, const QString&, std::uint32_t, std::uint32_t* type, char* data,
                        std::uint32_t* dataSize) override {
    *type = REG_SZ;
    data[0] = 'a';
    *dataSize = 5000;
    return ERROR_SUCCESS;
  }
  LONG RegCloseKey(HKEY) override {
    ++closed;
    return ERROR_SUCCESS;
  }
  int closed = 0;
};

// An overstated size must make the read fail and empty keyVal rather than be trusted, and the key
// must still be closed exactly once.
TEST(GetKeyValue, NeverReadsPastTheBuffer) {
  OverclaimingRegistry reg;
  QString keyVal = QStringLiteral("entry");
  EXPECT_FALSE(GetKeyValue(reg, HKEY_LOCAL_MACHINE, kKey, kValue, keyVal));
  EXPECT_EQ(keyVal, QString());
  EXPECT_EQ(reg.closed, 1);
}

// The real program start and file test, with every start attempt noted.
class RecordingProcesses final : public IProcessServices {
 public:
  // Each path is noted before the real start is tried, and only a start that succeeds is added to
  // started.
  bool startDetached(const QString& path) override {
    attempts.push_back(path);
    const bool ok = real.startDetached(path);
    if (ok) started.push_back(path);
    return ok;
  }
  bool normalFileExists(const QString& path) override { return real.normalFileExists(path); }

  SystemProcessServices real;
  QStringList attempts;
  QStringList started;
};

class StartSysInfoTest : public ::testing::Test {
 protected:
  // Prepares an executable "sysinfo" script, a "msinfo" folder holding an executable MSINFO32.EXE,
  // and an empty folder. All of them write the same marker.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    reg.refuseWriteAccess(HKEY_LOCAL_MACHINE);
    marker = dir.filePath(QStringLiteral("ran"));
    program = dir.filePath(QStringLiteral("sysinfo"));
    ASSERT_TRUE(test::writeMarkerScript(program, marker));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("msinfo")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("empty")));
    msinfoFolder = dir.filePath(QStringLiteral("msinfo"));
    ASSERT_TRUE(test::writeMarkerScript(msinfoFolder + QStringLiteral("/MSINFO32.EXE"), marker));
  }

  void setPath(const QString& path) {
    reg.setString(HKEY_LOCAL_MACHINE, QString::fromUtf16(kMsinfoKey), QStringLiteral("PATH"), path);
  }
  void setLocation(const QString& folder) {
    reg.setString(HKEY_LOCAL_MACHINE, QString::fromUtf16(kMsinfoLocationKey), QStringLiteral("MSINFO"), folder);
  }

  QTemporaryDir dir;
  QString marker, program, msinfoFolder;
  MemoryRegistry reg;
  RecordingProcesses processes;
  test::FakeDialogs dialogs;
};

// PATH is tried alone whenever it reads as text, even when starting it fails. The MSINFO folder is
// used only without PATH, and only when MSINFO32.EXE is there. A zero-sized PATH stops the search;
// a PATH of another type is never started.
TEST_F(StartSysInfoTest, StartsTheProgramOrTellsNeverBoth) {
  struct Case {
    const char* what;
    std::function<void()> fill;
    QStringList attempts;  // start attempts expected
    bool started;
  };
  const QString fromFolder = msinfoFolder + QStringLiteral("/MSINFO32.EXE");
  const Case cases[] = {
      {"PATH names the program", [&] { setPath(program); }, {program}, true},
      {"PATH wins over MSINFO", [&] { setPath(program); setLocation(msinfoFolder); }, {program}, true},
      {"PATH names no file: start fails", [&] { setPath(dir.filePath(QStringLiteral("gone"))); },
       {dir.filePath(QStringLiteral("gone"))}, false},
      {"only MSINFO, program in it", [&] { setLocation(msinfoFolder); }, {fromFolder}, true},
      {"only MSINFO, no program in it", [&] { setLocation(dir.filePath(QStringLiteral("empty"))); }, {}, false},
      {"neither value", [] {}, {}, false},
      {"PATH of size 0 ends the search",
       [&] {
         reg.setValue(HKEY_LOCAL_MACHINE, QString::fromUtf16(kMsinfoKey), QStringLiteral("PATH"), REG_SZ, {});
         setLocation(msinfoFolder);
       },
       {}, false},
      {"PATH of another type leaves the path empty",
       [&] {
         reg.setValue(HKEY_LOCAL_MACHINE, QString::fromUtf16(kMsinfoKey), QStringLiteral("PATH"), REG_EXPAND_SZ,
                      program.toUtf8() + '\0');
       },
       {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new registry, which loses the refusal, so write access is refused again
    // right after.
    reg = MemoryRegistry();
    reg.refuseWriteAccess(HKEY_LOCAL_MACHINE);
    processes.attempts.clear();
    processes.started.clear();
    dialogs.messages.clear();
    // The marker is removed so that a start from one case cannot satisfy the next case's wait.
    QFile::remove(marker);
    c.fill();

    EXPECT_EQ(StartSysInfo(reg, processes, dialogs), c.started);
    EXPECT_EQ(processes.attempts, c.attempts);
    // A case ends either with a program started and no message, or with exactly one plain message
    // titled with the program's title and nothing started, never both.
    if (c.started) {
      EXPECT_TRUE(dialogs.messages.empty());
      EXPECT_TRUE(test::waitForFile(marker)) << "the started program leaves its mark";
    } else {
      ASSERT_EQ(dialogs.messages.size(), 1u);
      EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("System Information Is Unavailable At This Time"));
      EXPECT_EQ(dialogs.messages[0].icon, IDialogs::Icon::None);
      EXPECT_EQ(dialogs.messages[0].title, appTitle());
      EXPECT_TRUE(processes.started.isEmpty());
    }
    EXPECT_EQ(reg.openHandleCount(), 0);
  }
}

}  // namespace
}  // namespace melvora
