// The main of every GoogleTest program. It takes the environment's locale, as
// the program does once Qt's application object exists, so that a run under a
// decimal-comma locale tests the engine as a Croatian desktop runs it. Started
// with the lock holder's switch, it is another program holding a file.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

#include "platform/testing/temp_dir.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], kv::testing::kHoldSwitch) == 0) return kv::testing::HoldMain(argc, argv);
  std::setlocale(LC_ALL, "");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
