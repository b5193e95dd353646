// Test entry: a QApplication for the widgets and the player, then GoogleTest.
#include "sanitize/gldrivers.h"

#include <QApplication>

#include <clocale>

#include <gtest/gtest.h>

namespace {

// After the tests, while the display is still open (see gldrivers.h).
class KeepGlDriversLoaded final : public ::testing::Environment {
 public:
  void TearDown() override { melvora::keepGlDriversLoaded(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new KeepGlDriversLoaded);
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");  // as the program does, for libmpv
  return RUN_ALL_TESTS();
}
