// Finding and opening one of the program's modules: beside the program's
// folder first, then in the package's library folder relative to it; a
// module nowhere names both places; a file the loader refuses is named with
// the loader's reason. The modules here are links to a library the test has
// loaded already, so opening one maps nothing new.
#include "platform/modulefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <gtest/gtest.h>

namespace melvora {
namespace {

// The file of a library this process has loaded.
std::string loadedLibrary() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&qVersion), &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

bool linkTo(const std::string& target, const std::string& link) {
  QDir().mkpath(QFileInfo(QString::fromStdString(link)).absolutePath());
  return QFile::link(QString::fromStdString(target), QString::fromStdString(link));
}

TEST(ModuleFile, FoundBesideTheProgramThenInTheLibraryFolder) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const std::string program = root.filePath(QStringLiteral("bin")).toStdString();
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(program)));
  const std::string library = loadedLibrary();
  ASSERT_FALSE(library.empty());
  const std::vector<std::string> places = moduleCandidates(program, "melvora-probe.so");
  ASSERT_EQ(places.size(), 2u);
  EXPECT_EQ(places[0], program + "/melvora-probe.so");

  // Nowhere: both places named, nothing opened.
  const ModuleLoad none = loadModule(program, "melvora-probe.so");
  EXPECT_EQ(none.handle, nullptr);
  EXPECT_TRUE(none.file.empty());
  EXPECT_EQ(none.searched, places);
  EXPECT_EQ(notFoundText(none.searched), "neither " + places[0] + " nor " + places[1] + " exists");

  // Installed: in the library folder.
  ASSERT_TRUE(linkTo(library, places[1]));
  const ModuleLoad installed = loadModule(program, "melvora-probe.so");
  EXPECT_NE(installed.handle, nullptr) << installed.error;
  EXPECT_EQ(installed.file, places[1]);

  // In the build: beside the program, before the library folder.
  ASSERT_TRUE(linkTo(library, places[0]));
  const ModuleLoad built = loadModule(program, "melvora-probe.so");
  EXPECT_NE(built.handle, nullptr) << built.error;
  EXPECT_EQ(built.file, places[0]);
}

TEST(ModuleFile, TheLoadersRefusalIsNamed) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const std::string broken = root.filePath(QStringLiteral("melvora-probe.so")).toStdString();
  QFile file(QString::fromStdString(broken));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a library\n");
  file.close();

  const ModuleLoad refused = loadModule(root.path().toStdString(), "melvora-probe.so");
  EXPECT_EQ(refused.handle, nullptr);
  EXPECT_EQ(refused.file, broken);
  EXPECT_NE(refused.error.find(broken), std::string::npos) << refused.error;

  const ModuleLoad missing = loadModuleFile(root.filePath(QStringLiteral("gone.so")).toStdString());
  EXPECT_EQ(missing.handle, nullptr);
  EXPECT_NE(missing.error.find("gone.so"), std::string::npos) << missing.error;
}

}  // namespace
}  // namespace melvora
