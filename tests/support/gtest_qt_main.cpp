// Test entry: a QApplication for the widgets and the player, then GoogleTest.
#include <QApplication>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace {

// Mesa unloads its GL driver when the X display closes at program end, so
// the leak checker, which reports after that, cannot name the driver's own
// leftovers and its "swrast_dri.so" suppression does not match. After the
// tests, while the display is still open, every loaded GL driver is marked
// never to be unloaded; its leftovers then carry its name.
class KeepGlDriversLoaded final : public ::testing::Environment {
 public:
  void TearDown() override {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
          const char* name = info->dlpi_name;
          if (name && std::strstr(name, "_dri.so")) dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
          return 0;
        },
        nullptr);
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new KeepGlDriversLoaded);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
