// The main of every GoogleTest program. It takes the environment's locale, as
// the program does once Qt's application object exists, so that a run under a
// decimal-comma LC_ALL tests the engine as a Croatian desktop runs it.
#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
