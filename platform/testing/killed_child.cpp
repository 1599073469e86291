#include "platform/testing/killed_child.h"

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

}  // namespace kv::testing
