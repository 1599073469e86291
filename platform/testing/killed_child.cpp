#include "platform/testing/killed_child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/base/file_io.h"

namespace kv::testing {

int KilledAtCall(uint64_t n, const std::function<void()>& work) {
  const pid_t pid = fork();
  if (pid == 0) {
    base::InjectFault(n, base::Fault::kKill);
    work();
    _exit(0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) ADD_FAILURE() << "no child to run in";
  return status;
}

}  // namespace kv::testing
