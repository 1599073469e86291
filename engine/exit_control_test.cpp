#include "engine/exit_control.h"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include <gtest/gtest.h>


namespace kv {
namespace {

// The handler ends the child with a code that tells where the end came from.
int g_stage = 0;

TEST(ExitControl, ACloseOutsideATableInHandEndsAtOnce) {
  EXPECT_EXIT(
      {
        SetExitHandler([] { _exit(10 + g_stage); });
        g_stage = 1;
        RequestExit();
        _exit(1);
      },
      ::testing::ExitedWithCode(11), "");
}

TEST(ExitControl, ACloseInsideNestedStretchesWaitsForTheOutermostEnd) {
  EXPECT_EXIT(
      {
        SetExitHandler([] { _exit(10 + g_stage); });
        {
          TableInHand outer;
          {
            TableInHand inner;
            g_stage = 1;
            RequestExit();
            if (!ExitPending()) _exit(2);
            g_stage = 2;
          }
          g_stage = 3;  // the inner end runs nothing
        }
        _exit(1);
      },
      ::testing::ExitedWithCode(13), "");
}

TEST(ExitControl, AReleaseThatReturnsOrThrowsStillEndsTheProcessWithCodeZero) {
  EXPECT_EXIT(
      {
        SetExitHandler([] { std::fputs("released\n", stderr); });
        RequestExit();
        _exit(1);
      },
      ::testing::ExitedWithCode(0), "released");
  EXPECT_EXIT(
      {
        SetExitHandler([] { throw std::runtime_error("closing failed"); });
        RequestExit();
        _exit(1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ExitControl, WithoutACloseAStretchEndsQuietly) {
  {
    TableInHand hand;
  }
  EXPECT_FALSE(ExitPending());
}

}  // namespace
}  // namespace kv
