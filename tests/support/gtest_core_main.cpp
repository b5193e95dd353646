// Test entry for code that builds without widgets: a QCoreApplication (event
// loop, timers, queued signals), then GoogleTest. No display is needed.
#include <QCoreApplication>

#include <clocale>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  // Numbers are read and written with a '.' whatever the user's locale, as
  // in the program (the application object adopts the environment's).
  std::setlocale(LC_NUMERIC, "C");
  return RUN_ALL_TESTS();
}
