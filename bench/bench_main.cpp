#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "bench/bench.h"

namespace kv::bench {

namespace {

std::map<std::string, Command>& Commands() {
  static std::map<std::string, Command> commands;
  return commands;
}

Measured Wait(pid_t pid, std::chrono::steady_clock::time_point start) {
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0) throw std::runtime_error("wait4 failed");
  Measured m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("benchmark child failed");
  return m;
}

// Writes out what earlier steps left dirty (generated data, the previous
// case's output), so that no measurement waits on the writeback of another.
void Settle() {
  std::fflush(nullptr);
  sync();
}

}  // namespace

bool Register(const std::string& name, Command command) {
  Commands()[name] = std::move(command);
  return true;
}

Measured RunInChild(const std::function<void()>& work) {
  Settle();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    try {
      work();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "benchmark case failed: %s\n", e.what());
      _exit(1);
    }
    std::fflush(nullptr);
    _exit(0);
  }
  return Wait(pid, start);
}

Measured RunCommand(const std::string& command_line) {
  Settle();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command_line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return Wait(pid, start);
}

std::string MakeScratchDir(const std::string& tag) {
  const char* base = std::getenv("KORVALT_BENCH_DIR");
  std::string tmpl = (std::filesystem::path(base ? base : std::filesystem::temp_directory_path().string()) /
                      ("korvalt-bench-" + tag + "-XXXXXX"))
                         .string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

void RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

void PrintRatio(const std::string& name, double ratio) { std::printf("%s ratio=%.3f\n", name.c_str(), ratio); }

void PrintValue(const std::string& name, double value, const std::string& unit) {
  std::printf("%s %.1f %s\n", name.c_str(), value, unit.c_str());
}

}  // namespace kv::bench

int main(int argc, char** argv) {
  auto& commands = kv::bench::Commands();
  if (argc < 2 || !commands.count(argv[1])) {
    std::fprintf(stderr, "usage: korvalt-bench <subcommand> [options]\nsubcommands:");
    for (const auto& [name, _] : commands) std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }
  try {
    return commands[argv[1]](argc - 1, argv + 1);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvalt-bench %s: %s\n", argv[1], e.what());
    return 1;
  }
}
