#include "platform/base/kept_threads.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace kv::base {
namespace {

TEST(KeptThreadsTest, RunsEveryPartOnceWhateverTheirNumber) {
  // Fewer parts than kept threads, and many more (the caller then runs those
  // no thread took).
  for (unsigned parts : {0u, 1u, 2u, 7u, 33u, 200u}) {
    SCOPED_TRACE(parts);
    std::vector<std::atomic<int>> runs(parts);
    RunParts(parts, [&](unsigned p) { runs[p]++; });
    for (unsigned p = 0; p < parts; ++p) EXPECT_EQ(runs[p].load(), 1) << p;
  }
}

TEST(KeptThreadsTest, PartZeroRunsOnTheCallingThread) {
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id zero;
  RunParts(4, [&](unsigned p) {
    if (p == 0) zero = std::this_thread::get_id();
  });
  EXPECT_EQ(zero, caller);
}

TEST(KeptThreadsTest, PartsOverlapSoThatTheirWaitsDo) {
  // Each part waits for all of them to have started: it ends only if they
  // really run at once.
  constexpr unsigned kParts = 8;
  std::atomic<unsigned> started{0};
  RunParts(kParts, [&](unsigned) {
    ++started;
    while (started.load() < kParts) std::this_thread::yield();
  });
  EXPECT_EQ(started.load(), kParts);
}

TEST(KeptThreadsTest, TheFirstFailureIsThrownAfterEveryPartEnded) {
  std::atomic<int> ended{0};
  EXPECT_THROW(RunParts(16,
                        [&](unsigned p) {
                          if (p % 5 == 3) throw std::runtime_error("part failed");
                          ++ended;
                        }),
               std::runtime_error);
  EXPECT_EQ(ended.load(), 16 - 3);  // parts 3, 8 and 13 threw
  // The threads are still good for the next call.
  std::atomic<int> next{0};
  RunParts(16, [&](unsigned) { ++next; });
  EXPECT_EQ(next.load(), 16);
}

TEST(KeptThreadsTest, CallsFromInsidePartsDoNotWaitForEachOther) {
  // Every kept thread busy with an outer part that itself asks for parts.
  std::atomic<int> inner{0};
  RunParts(64, [&](unsigned) { RunParts(8, [&](unsigned) { ++inner; }); });
  EXPECT_EQ(inner.load(), 64 * 8);
}

#ifndef _WIN32
// fork() copies one thread of a process: POSIX only.
TEST(KeptThreadsTest, AChildMadeByForkHasThreadsOfItsOwn) {
  RunParts(4, [](unsigned) {});  // the parent's threads exist
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::atomic<int> n{0};
    RunParts(6, [&](unsigned) { ++n; });
    _exit(n.load() == 6 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
}  // namespace kv::base
