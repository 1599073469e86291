/*
 * Runs work in a forked child armed to die at a counted file call, then tells whether a signal
 * ended it.
 */
#include "platform/testing/killed_child.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <gtest/gtest.h>

#include "platform/base/file_io.h"
#include "platform/base/os_process.h"

namespace kv::testing {

int KilledAtCall(uint64_t n, const std::function<void()>& work) {
  const int status = base::os::RunForked([&] {
    base::InjectFault(n, base::Fault::kKill);
    work();
  });
  if (status < 0) ADD_FAILURE() << "no child to run in";
  return status;
}

bool Killed(int status) {
#ifdef _WIN32
  (void)status;
  return false;
#else
  // This is true for a signal, false for a normal exit.
  return WIFSIGNALED(status);
#endif
}

}  // namespace kv::testing
