// How many files the process may hold open, and a budget of them shared by
// threads that each hold a few.
#pragma once

#include <condition_variable>
#include <mutex>

namespace kv::base {

// Raises the soft limit of open descriptors to the hard one (called once at
// start); the soft limit then in force.
int RaiseOpenFileLimit();
// The soft limit of open descriptors now (capped at a few million when unlimited).
int OpenFileLimit();

// Descriptors handed out to the works that hold them. A taker that asks for
// more than is left waits until enough comes back; one that asks for more
// than the whole is given it when nothing else is out, so a single large
// taker is never refused what it would need alone.
class DescriptorBudget {
 public:
  explicit DescriptorBudget(int total) : total_(total < 1 ? 1 : total) {}
  int total() const { return total_; }
  // Waits for `n`; false (nothing taken) once Close ran.
  bool Take(int n);
  // Whether `n` could be taken now without waiting; takes them if so.
  bool TryTake(int n);
  void Give(int n);
  // Every waiting Take returns false.
  void Close();

 private:
  bool Fits(int n) const { return out_ == 0 || out_ + n <= total_; }
  const int total_;
  std::mutex mu_;
  std::condition_variable cv_;
  int out_ = 0;
  bool closed_ = false;
};

}  // namespace kv::base
