// A library opened at its first use: found functions are the library's
// own, across several files; a missing file or function fails whole, with
// the loader's reason, and never half-loaded; threads asking at once all
// wait for the one load.
#include "platform/runtimelibrary.h"

#include <zlib.h>

#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace melvora {
namespace {

using Cosine = double (*)(double);
using ZlibVersion = const char* (*)();

// Functions are named by index in the order listed, and each is looked up across all the files:
// cos comes from libm, zlibVersion from libz.
TEST(RuntimeLibrary, FindsEachFunctionInTheFileThatHasIt) {
  RuntimeLibrary library({"libm.so.6", "libz.so.1"}, {"cos", "zlibVersion"});
  EXPECT_FALSE(library.loaded()) << "nothing is opened before the first use";
  ASSERT_TRUE(library.load()) << library.error().toStdString();
  EXPECT_TRUE(library.loaded());
  EXPECT_EQ(library.error(), QString());
  EXPECT_EQ(library.loadedFunction<Cosine>(0)(0.0), 1.0);
  // The strings match because the library opened at run time is the one the test links against.
  EXPECT_STREQ(library.loadedFunction<ZlibVersion>(1)(), ::zlibVersion()) << "the very library the program links";
}

TEST(RuntimeLibrary, FailsWholeWithTheReason) {
  struct Case {
    const char* what;
    std::vector<const char*> files;
    const char* replacement;  // for the first file, or null
    const char* expected;     // in the error
  };
  // The last case expects the error to list every file, joined by ", ", before the missing name.
  const Case cases[] = {
      {"a file that is not there", {"libmelvora-not-there.so.1"}, nullptr,
       "libmelvora-not-there.so.1: cannot open shared object file"},
      {"a second file that is not there", {"libm.so.6", "libmelvora-not-there.so.1"}, nullptr,
       "libmelvora-not-there.so.1"},
      {"a file replaced for a test", {"libm.so.6"}, "libmelvora-not-there.so.2", "libmelvora-not-there.so.2"},
      {"a function no file has", {"libm.so.6", "libz.so.1"}, nullptr,
       "libm.so.6, libz.so.1 has no melvora_no_such_function"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The missing function sits between two that libm has, so a failure must also drop cos, which
    // was found before it.
    RuntimeLibrary library(c.files, {"cos", "melvora_no_such_function", "sin"});
    // The replacement takes the place of the first file before any load is tried.
    if (c.replacement) library.replaceFileForTesting(c.replacement);
    EXPECT_FALSE(library.load());
    // The second call returns the kept failure and does not open anything again.
    EXPECT_FALSE(library.load()) << "a failure is kept, not tried again";
    EXPECT_FALSE(library.loaded());
    EXPECT_TRUE(library.error().contains(QString::fromLatin1(c.expected))) << library.error().toStdString();
    // function(i) gives each raw pointer, and every one stays null after a failure.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(library.function(i), nullptr) << "none half-loaded: " << i;
    // loadedFunction loads on first use, as the thread test shows, yet after a kept failure it
    // gives null.
    EXPECT_EQ(library.loadedFunction<Cosine>(0), nullptr);
  }
}

TEST(RuntimeLibrary, ThreadsAskingAtOnceShareOneLoad) {
  RuntimeLibrary library({"libm.so.6"}, {"cos"});
  std::vector<std::thread> threads;
  std::vector<Cosine> seen(8, nullptr);
  // Eight threads call loadedFunction without any earlier load, so they all race for the first
  // one.
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&library, &seen, i] { seen[i] = library.loadedFunction<Cosine>(0); });
  for (std::thread& thread : threads) thread.join();
  for (Cosine cosine : seen) {
    ASSERT_NE(cosine, nullptr);
    // Every thread sees the same pointer, from a single load.
    EXPECT_EQ(cosine, seen.front());
  }
  // cos(pi) is -1, so the shared pointer is the real cosine.
  EXPECT_DOUBLE_EQ(seen.front()(M_PI), -1.0);
}

}  // namespace
}  // namespace melvora
