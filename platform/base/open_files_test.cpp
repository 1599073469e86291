#include "platform/base/open_files.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <thread>

#include <gtest/gtest.h>

namespace kv::base {
namespace {

#ifndef _WIN32
// POSIX only: Windows has no soft and hard limit of descriptors.
TEST(OpenFilesTest, TheSoftLimitIsRaisedToTheHardOne) {
  rlimit lim{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lim), 0);
  if (lim.rlim_max < 64) GTEST_SKIP() << "hard limit too low";
  rlimit lowered = lim;
  lowered.rlim_cur = 32;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  ASSERT_EQ(OpenFileLimit(), 32);
  const int raised = RaiseOpenFileLimit();
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lowered), 0);
  EXPECT_EQ(lowered.rlim_cur, lim.rlim_max);
  EXPECT_EQ(raised, OpenFileLimit());
}
#endif

// A taker waits while what is out and what it asks for exceed the whole; one
// that asks for more than the whole gets it once nothing else is out.
TEST(OpenFilesTest, TakersWaitForRoomAndALargeOneForAnEmptyBudget) {
  DescriptorBudget budget(10);
  ASSERT_TRUE(budget.TryTake(6));
  EXPECT_FALSE(budget.TryTake(5));
  EXPECT_FALSE(budget.TryTake(25));
  std::thread large([&] { EXPECT_TRUE(budget.Take(25)); });
  budget.Give(6);
  large.join();
  EXPECT_FALSE(budget.TryTake(1));
  budget.Give(25);
  EXPECT_TRUE(budget.TryTake(10));
  budget.Close();
  EXPECT_FALSE(budget.Take(1));
}

}  // namespace
}  // namespace kv::base
