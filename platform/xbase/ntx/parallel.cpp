#include "platform/xbase/ntx/parallel.h"

#include <algorithm>
#include <thread>

#include "platform/base/kept_threads.h"

namespace kv::xb::ntx {

unsigned WorkerCount() {
  // Asked once: the system reads a file for it.
  static const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  return count;
}

void RunParallel(unsigned parts, const std::function<void(unsigned part)>& work) { base::RunParts(parts, work); }

}  // namespace kv::xb::ntx
