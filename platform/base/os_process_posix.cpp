/*
 * Answers the kv::base::os process questions on POSIX with the usual system calls. It uses
 * /proc/self/exe and getcwd with growing buffers, open-file limits capped to an int, fork and exec
 * of the program itself over two pipes, and anonymous mappings for large memory. The calls share
 * no state; a Child carries the pid and pipe ends from StartThisProgram to WaitForChild, which
 * closes the pipes before waiting.
 */
#ifndef _WIN32

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/base/os_process.h"

namespace kv::base::os {

std::string ProgramPath() {
  // readlink() does not say how long the target is; grow until it fits.
  std::vector<char> buf(256);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::string();
    // A result equal to the buffer size may be a cut-off name, so only a shorter result is taken;
    // an empty or relative result counts as unknown.
    if (static_cast<size_t>(n) < buf.size()) {
      std::string exe(buf.data(), static_cast<size_t>(n));
      return !exe.empty() && exe[0] == '/' ? exe : std::string();
    }
    buf.resize(buf.size() * 2);
  }
}

std::string CurrentFolder() {
  std::vector<char> buf(256);
  for (;;) {
    if (getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
    if (errno != ERANGE) return std::string();  // the folder is gone or unreadable
    buf.resize(buf.size() * 2);
  }
}

bool ChangeCurrentFolder(const std::string& path) { return chdir(path.c_str()) == 0; }

std::string TempFolder() {
  struct stat st {};
  // TMPDIR is used only when it is absolute and names an existing folder. Trailing slashes are
  // removed but a lone root stays, so /tmp// gives /tmp.
  if (const char* t = std::getenv("TMPDIR"); t != nullptr && *t == '/' && stat(t, &st) == 0 && S_ISDIR(st.st_mode)) {
    std::string dir = t;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
  }
  return "/tmp";
}

int ProcessId() { return static_cast<int>(getpid()); }

namespace {

// 1 << 22 is 4,194,304, used in place of an unlimited or larger limit so the result fits an int.
constexpr rlim_t kOpenFileCap = 1 << 22;

int Capped(rlim_t n) { return static_cast<int>(n == RLIM_INFINITY || n > kOpenFileCap ? kOpenFileCap : n); }

}  // namespace

int OpenFileLimit() {
  rlimit lim {};
  // 1024 is assumed when the limit cannot be read.
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return 1024;
  return Capped(lim.rlim_cur);
}

int RaiseOpenFileLimit() {
  rlimit lim {};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return 1024;
  // The soft limit is raised to the hard one; if setrlimit refuses, the old soft limit is
  // reported.
  if (lim.rlim_cur != lim.rlim_max) {
    rlimit raised = lim;
    raised.rlim_cur = lim.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
  }
  return Capped(lim.rlim_cur);
}

uint32_t EffectiveUser() { return geteuid(); }

void KillNow() {
  kill(getpid(), SIGKILL);
  // SIGKILL sent to itself cannot be caught, and pause keeps the call from returning before it
  // lands.
  for (;;) pause();
}

void ExitNow(int code) { _exit(code); }

bool StartThisProgram(const std::vector<std::string>& args, Child& child) {
  const std::string exe = ProgramPath();
  int to[2];
  int from[2];
  // O_CLOEXEC keeps the pipes out of any executed program. In the child, dup2 makes copies on 0
  // and 1 without that flag, so only those survive execv.
  if (exe.empty() || pipe2(to, O_CLOEXEC) != 0) return false;
  if (pipe2(from, O_CLOEXEC) != 0) {
    close(to[0]);
    close(to[1]);
    return false;
  }
  // argv is built before fork, so the child only calls dup2, execv and _exit.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(to[0], 0);
    dup2(from[1], 1);
    execv(exe.c_str(), argv.data());
    // Reached only when execv fails, and the parent then sees exit code 127.
    _exit(127);
  }
  // Our copies of the child's ends are closed, so when the child closes its output we read end of
  // file.
  close(to[0]);
  close(from[1]);
  if (pid < 0) {
    close(to[1]);
    close(from[0]);
    return false;
  }
  child.id = pid;
  child.to = to[1];
  child.from = from[0];
  return true;
}

int WaitForChild(Child& child) {
  // The pipes are closed first, so a child waiting for the end of its input can finish.
  if (child.to >= 0) close(child.to);
  if (child.from >= 0) close(child.from);
  child.to = child.from = -1;
  if (child.id <= 0) return -1;
  int status = 0;
  // EINTR restarts the wait, and any other failure gives -1.
  while (waitpid(static_cast<pid_t>(child.id), &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  child.id = -1;
  // Example: a child killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunForked(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    // _exit skips exit handlers and stdio flushes, so the child does not write out buffers copied
    // from the parent.
    _exit(0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return status;
}

std::tm LocalTime(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

void* MapPages(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void UnmapPages(void* p, size_t bytes) {
  if (p != nullptr) munmap(p, bytes);
}

void DropPages(void* p, size_t bytes) { madvise(p, bytes, MADV_DONTNEED); }

void* GrowPages(void* p, size_t old_bytes, size_t new_bytes) {
  // MREMAP_MAYMOVE lets the system move the mapping when it cannot grow in place, and the old
  // address is then no longer valid.
  void* q = mremap(p, old_bytes, new_bytes, MREMAP_MAYMOVE);
  return q == MAP_FAILED ? nullptr : q;
}

void PreferHugePages(void* p, size_t bytes) { madvise(p, bytes, MADV_HUGEPAGE); }

}  // namespace kv::base::os

#endif  // !_WIN32
