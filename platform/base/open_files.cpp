/*
 * The limit calls hand over to the os backend. DescriptorBudget keeps its count under one mutex:
 * Take waits on the condition variable, Give and Close wake every waiter, and TryTake never waits.
 */
#include "platform/base/open_files.h"

#include <algorithm>

#include "platform/base/os_process.h"

namespace kv::base {

int RaiseOpenFileLimit() { return os::RaiseOpenFileLimit(); }

int OpenFileLimit() { return os::OpenFileLimit(); }

bool DescriptorBudget::Take(int n) {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return closed_ || Fits(n); });
  if (closed_) return false;
  out_ += n;
  return true;
}

bool DescriptorBudget::TryTake(int n) {
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_ || !Fits(n)) return false;
  out_ += n;
  return true;
}

void DescriptorBudget::Give(int n) {
  std::lock_guard<std::mutex> lock(mu_);
  // Clamped at zero, so giving back more than was taken never leaves a negative count.
  out_ = std::max(0, out_ - n);
  cv_.notify_all();
}

void DescriptorBudget::Close() {
  std::lock_guard<std::mutex> lock(mu_);
  closed_ = true;
  cv_.notify_all();
}

}  // namespace kv::base
