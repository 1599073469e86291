#include "platform/base/open_files.h"

#include <sys/resource.h>

#include <algorithm>

namespace kv::base {

namespace {

constexpr rlim_t kCap = 1 << 22;

int Capped(rlim_t n) { return static_cast<int>(n == RLIM_INFINITY ? kCap : std::min(n, kCap)); }

}  // namespace

int RaiseOpenFileLimit() {
  rlimit lim {};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return 1024;
  if (lim.rlim_cur != lim.rlim_max) {
    rlimit raised = lim;
    raised.rlim_cur = lim.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
  }
  return Capped(lim.rlim_cur);
}

int OpenFileLimit() {
  rlimit lim {};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return 1024;
  return Capped(lim.rlim_cur);
}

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
  out_ = std::max(0, out_ - n);
  cv_.notify_all();
}

void DescriptorBudget::Close() {
  std::lock_guard<std::mutex> lock(mu_);
  closed_ = true;
  cv_.notify_all();
}

}  // namespace kv::base
