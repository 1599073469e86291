#include "platform/xbase/ntx/parallel.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kv::xb::ntx {

unsigned WorkerCount() {
  // Asked once: the system reads a file for it.
  static const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  return count;
}

void RunParallel(unsigned parts, const std::function<void(unsigned part)>& work) {
  if (parts <= 1) {
    if (parts == 1) work(0);
    return;
  }
  std::mutex mu;
  std::exception_ptr first_error;
  auto run = [&](unsigned part) {
    try {
      work(part);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mu);
      if (!first_error) first_error = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(parts - 1);
  try {
    for (unsigned p = 1; p < parts; ++p) threads.emplace_back(run, p);
  } catch (...) {
    // No thread to be had: the parts not started run here.
    for (unsigned p = unsigned(threads.size()) + 1; p < parts; ++p) run(p);
  }
  run(0);
  for (std::thread& t : threads) t.join();
  if (first_error) std::rethrow_exception(first_error);
}

}  // namespace kv::xb::ntx
