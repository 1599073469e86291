#include "platform/base/kept_threads.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/base/os_process.h"

namespace kv::base {

namespace {

// Enough for the fsyncs of a large commit batch to wait on the disk at once;
// the cores are shared by all of them anyway.
constexpr unsigned kMaxThreads = 32;

struct Call {
  const std::function<void(unsigned)>* work = nullptr;
  unsigned parts = 0;
  unsigned next = 1;     // the first part nobody has claimed
  unsigned running = 0;  // parts kept threads are running
  std::exception_ptr first;
};

class Pool {
 public:
  void Run(unsigned parts, const std::function<void(unsigned)>& work);

 private:
  void Serve();
  void RunPart(Call& c, unsigned part);

  std::mutex mu_;
  std::condition_variable work_cv_;  // kept threads wait for calls here
  std::condition_variable done_cv_;  // callers wait for their parts here
  std::deque<Call*> calls_;          // calls with parts to claim
  unsigned threads_ = 0;
  unsigned idle_ = 0;
};

void Pool::RunPart(Call& c, unsigned part) {
  try {
    (*c.work)(part);
  } catch (...) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!c.first) c.first = std::current_exception();
  }
}

void Pool::Serve() {
  std::unique_lock<std::mutex> lock(mu_);
  while (true) {
    work_cv_.wait(lock, [&] { return !calls_.empty(); });
    Call* c = calls_.front();
    if (c->next >= c->parts) {
      calls_.pop_front();
      continue;
    }
    const unsigned part = c->next++;
    if (c->next >= c->parts) calls_.pop_front();
    ++c->running;
    --idle_;
    lock.unlock();
    RunPart(*c, part);
    lock.lock();
    ++idle_;
    if (--c->running == 0) done_cv_.notify_all();
  }
}

void Pool::Run(unsigned parts, const std::function<void(unsigned)>& work) {
  Call c;
  c.work = &work;
  c.parts = parts;
  {
    std::lock_guard<std::mutex> lock(mu_);
    calls_.push_back(&c);
    // A new thread counts as idle from the start: it takes a part as soon
    // as it runs.
    while (idle_ < parts - 1 && threads_ < kMaxThreads) {
      try {
        std::thread([this] { Serve(); }).detach();
      } catch (...) {
        break;  // the calling thread does what no thread takes
      }
      ++threads_;
      ++idle_;
    }
    work_cv_.notify_all();
  }
  RunPart(c, 0);
  while (true) {
    unsigned part;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (c.next >= c.parts) break;
      part = c.next++;
    }
    RunPart(c, part);
  }
  std::unique_lock<std::mutex> lock(mu_);
  for (auto it = calls_.begin(); it != calls_.end(); ++it) {
    if (*it == &c) {
      calls_.erase(it);
      break;
    }
  }
  done_cv_.wait(lock, [&] { return c.running == 0; });
  if (c.first) std::rethrow_exception(c.first);
}

// The pool of this process. A child made by fork() has none of its parent's
// threads (and maybe a lock one of them held), so it starts a pool of its
// own; the parent's is left as it is.
Pool& ThisProcessPool() {
  static std::mutex mu;
  static Pool* pool = nullptr;
  static int owner = 0;
  std::lock_guard<std::mutex> lock(mu);
  if (pool == nullptr || owner != os::ProcessId()) {
    pool = new Pool();  // kept for the life of the process, as its threads are
    owner = os::ProcessId();
  }
  return *pool;
}

}  // namespace

void RunParts(unsigned parts, const std::function<void(unsigned part)>& work) {
  if (parts == 0) return;
  if (parts == 1) {
    work(0);
    return;
  }
  ThisProcessPool().Run(parts, work);
}

}  // namespace kv::base
